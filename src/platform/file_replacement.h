// A file that takes another's place, in the shape of git's lock files: the
// lock, FILE.lock beside the file that the target names, is created
// exclusively before anything of the target is read, and is itself the new
// content: renamed over the target only when complete, and flushed to disk
// first when it takes an existing file's place. A second writer stops at the
// lock; a crash or a power cut leaves the old target or the new one, never a
// mixture, and at most the lock beside it (a new target may be left empty or
// cut short, as any new file may).
// The writer holds its lock with an operating-system lock from its creation
// until it is renamed or removed, so that a later writer tells a stopped
// writer's lock, which it removes, from a live one's.
// One replacement at a time in a process.
#pragma once

#include <cstdint>
#include <string>

#include "platform/byte_file.h"
#include "platform/status.h"

// The step at which a replacement failed.
enum class ReplacementStep {
    none,
    target,      // the target cannot be replaced: the user may not write it, or it is no plain file
    shared_link, // a link in a sticky shared folder that another user owns: not followed
    lock,        // the lock could not be created; Status::file_exists when another writer holds it (or
                 // when the lock that is there cannot be told from a live writer's)
    write,       // not set here: the caller's own writes through replacement_file
    flush,
    backup,
    rename,
    held, // another program holds the target open (on Windows): its name cannot be replaced now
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
        bool begun = false;              // and holds the lock
        std::string file;                // the file that the target names, through links
        bool existed = false;            // whether `file` exists: otherwise it is made anew
        bool stale_lock_removed = false; // a stopped writer's lock went before this one was made
        std::uint64_t other_links = 0;
        ByteFile content; // the lock, `file` + ".lock": the new content
    };

  private:
    friend State& state_of(FileReplacement& replacement);
    friend const State& state_of(const FileReplacement& replacement);
    State state;
};

// Resolves `target` (through a symbolic link: the link stays and the file it
// points to is replaced; a link that the kernel would refuse to follow, in a
// sticky shared folder, is refused) and creates the lock beside that file,
// exclusively, with the file's permission bits from the start (never wider)
// and its owner and group where the user may set them. A target that does
// not exist yet is allowed (a new file: the usual mode of a new file). The
// lock is removed by an interrupt (SIGINT, SIGTERM, SIGHUP;
// Ctrl-C, Ctrl-Break, console close on Windows) before the process ends; in
// a program started by start_program (run.h) a file-size limit fails a write
// (Status::file_too_large) like a full disk. A target that another program
// holds open is refused (ReplacementStep::held). A lock that a stopped writer
// left is removed first, once: a plain file that nobody holds, reached
// without a link; a link or any other file at the lock's name is left.
ReplacementFailure replacement_begin(FileReplacement& replacement, const std::string& target);

// Whether replacement_begin removed a lock that a stopped writer left, also
// when it then failed.
bool replacement_removed_stale_lock(const FileReplacement& replacement);

// The lock, open at position 0, for the new content (file_write, file_copy).
ByteFile& replacement_file(FileReplacement& replacement);

// The lock's path, set once replacement_begin has resolved the target.
std::string replacement_lock(const FileReplacement& replacement);

// Whether the target existed when it was locked.
bool replacement_existed(const FileReplacement& replacement);

// How many other names (hard links) the old target has: they keep the old content.
std::uint64_t replacement_other_links(const FileReplacement& replacement);

// Where the target existed when it was locked, flushes the lock to disk
// (fsync; FlushFileBuffers) and keeps the old target as `backup` when that is
// not empty (replacing an older backup; the old content stays reachable under
// the target's name until the rename); renames the lock over the target
// (rename; MoveFileEx with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
// and, where it replaced a file, on POSIX flushes the folder. A new target
// is not flushed, nor its folder. On a failure the target keeps its old
// bytes and the lock is gone. A target that another program holds open (ReplacementStep::held,
// asked before any backup is made, and after a failed rename) leaves the
// backup as it was too: nothing is made, nothing stays behind.
ReplacementFailure replacement_commit(FileReplacement& replacement, const std::string& backup = {});

// Removes the lock; the target is untouched.
void replacement_abandon(FileReplacement& replacement);
