// A file that takes another's place: the new content goes into a temporary
// file beside the target, which is flushed to disk and renamed over the
// target only when complete, under a lock that keeps a second writer out.
// A crash or a power cut then leaves the old target or the new one, never a
// mixture or an empty file. One replacement at a time in a process.
#pragma once

#include <cstdint>
#include <string>

#include "platform/byte_file.h"
#include "platform/status.h"

// The step at which a replacement failed.
enum class ReplacementStep {
    none,
    target, // the target cannot be replaced: the user may not write it, or it is no plain file
    lock,   // TARGET.lock could not be created; Status::file_exists when another writer holds it
    create, // the temporary file
    write,  // not set here: the caller's own writes through replacement_file
    flush,
    backup,
    rename,
};

struct ReplacementFailure {
    ReplacementStep step = ReplacementStep::none;
    Status status = Status::ok;
};

class FileReplacement {
  public:
    FileReplacement() = default;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement(); // abandons a replacement begun and not committed

    // What only the operations below see.
    struct State {
        bool begun = false;   // and holds the lock
        std::string file;     // the file that the target names, through links
        bool existed = false; // whether `file` exists: otherwise it is made anew
        std::uint64_t other_links = 0;
        ByteFile content; // the temporary file beside `file`
    };

  private:
    friend State& state_of(FileReplacement& replacement);
    friend const State& state_of(const FileReplacement& replacement);
    State state;
};

// Locks `target` (TARGET.lock, created exclusively) and creates the temporary
// file beside the file that `target` names (through a symbolic link: the
// link stays and the file it points to is replaced), exclusively, with the
// target's permission bits from the start (never wider) and its owner and
// group where the user may set them. A target that does not exist yet is
// allowed (a new file: the usual mode of a new file). The lock and the
// temporary file are removed by an interrupt (SIGINT, SIGTERM, SIGHUP;
// Ctrl-C, Ctrl-Break, console close on Windows) before the process ends;
// SIGXFSZ is ignored so that a file-size limit fails a write with EFBIG
// (Status::file_too_large) like a full disk.
ReplacementFailure replacement_begin(FileReplacement& replacement, const std::string& target);

// The temporary file, open at position 0, for the new content (file_write, file_copy).
ByteFile& replacement_file(FileReplacement& replacement);

// How many other names (hard links) the old target has: they keep the old content.
std::uint64_t replacement_other_links(const FileReplacement& replacement);

// Flushes the temporary file to disk (fsync; FlushFileBuffers), keeps the old
// target as `backup` when that is not empty (replacing an older backup; the
// old content stays reachable under the target's name until the rename),
// renames the temporary file over the target (rename; MoveFileEx with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), on POSIX flushes the
// folder, and removes the lock. On a failure the target keeps its old bytes,
// and the temporary file and the lock are gone.
ReplacementFailure replacement_commit(FileReplacement& replacement, const std::string& backup = {});

// Removes the temporary file and the lock; the target is untouched.
void replacement_abandon(FileReplacement& replacement);
