// The writing of a new archive, one entry after another: the caller plans
// which bytes go where (NewEntry: a name field and the source of its bytes,
// an entry of any of several open archives or a whole file), the writer
// copies each entry's bytes where the format's directory writer
// (archive/directory_writer.h) lays them, the data before the directory, so
// that each entry's size is the one copied.
//
//     ArchiveWriter writer(events, change_file(change), change.archive, sources, count);
//     writer.read_ahead(the new entries that copy files, jobs);
//     for (each entry of the new archive)
//         writer.add(entry);
//     if (writer.finish() && change_commit(events, change, sources, options)) ...
//
// The count must be known first: the data begin after the directory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "archive/directory_entry.h"
#include "archive/directory_writer.h"
#include "engine/archive_reading.h"
#include "engine/progress.h"
#include "platform/byte_file.h"

// Where a new entry's bytes come from.
struct EntrySource {
    enum class Kind : std::uint8_t {
        archive, // `size` bytes at `offset` of the writer's source archive `archive`
        file,    // all the bytes of the file `file`
        bytes,   // `bytes`, held in memory by the caller until the writer is done
    };
    Kind kind = Kind::archive;
    std::uint32_t archive = 0; // counted from 0 in the writer's `sources`
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::string file;
    std::span<const std::byte> bytes;
};

class ReadersAhead;

struct NewEntry {
    NameField name{}; // kept byte for byte, bytes after a zero byte too
    EntrySource source;
};

// The new entry for an entry of source archive `archive`, its bytes and its
// name field as they are.
NewEntry kept_entry(const DirectoryEntry& entry, std::uint32_t archive = 0);
// A new entry named by `name` (as encode_name_field gives it) with the bytes of `file`.
NewEntry file_entry(const NameField& name, const std::string& file);
// A new entry named by `name` with `bytes`, which the caller keeps.
NewEntry bytes_entry(const NameField& name, std::span<const std::byte> bytes);

// Opens each file source and reports each one that cannot be read; true
// when all can. For a command that refuses already, so that one run tells
// every problem: the writer itself opens each file once, when it copies it.
bool sources_readable(Events& events, std::span<const NewEntry> entries);

class ArchiveWriter {
  public:
    // A new archive of `count` entries into `out`, open at position 0, with
    // entries' bytes from `sources` (open for reading); `target` names the
    // new archive in messages. The progress counts `total` bytes.
    ArchiveWriter(Events& events, ByteFile& out, std::string target, std::span<ArchiveFile* const> sources,
                  std::uint32_t count, std::uint64_t total = 0);
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;
    ~ArchiveWriter();

    // With `jobs` above 1, readers on jobs - 1 threads read the files of the
    // file sources among `entries` ahead, in that order, which must be the
    // order that add() meets them in (see readers_ahead.h); add() then copies
    // each from memory. Any other source does add() itself, as on one thread.
    void read_ahead(std::span<const NewEntry> entries, unsigned jobs);

    // Copies the entry's bytes (a file is opened once: opened, measured,
    // copied, closed) and its directory entry. After a source that cannot be
    // read, later files are only opened, so that every unreadable one is
    // told; after any other failure, or once the caller cancels, nothing
    // more is done. False once anything has failed; every failure is reported.
    bool add(const NewEntry& entry);

    // Writes the rest of the directory; true when every entry is in place
    // and exactly `count` were added. `out` then holds the whole new archive.
    bool finish();

    // Whether a failure was a write of the new archive (after which the
    // command says that nothing was changed), not a source refused.
    bool write_failed() const { return write_failed_; }
    // Whether the caller cancelled the writing.
    bool cancelled() const { return progress_.cancelled(); }

  private:
    bool fail_write(Status status);

    Events& events_;
    ProgressCount progress_;
    ByteFile& out_;
    std::string target_;
    std::span<ArchiveFile* const> sources_;
    std::uint32_t count_;
    std::uint32_t added_ = 0; // the entries given to add(), failed ones too
    DirectoryWriter<ByteFile> directory_;
    bool failed_ = false;
    bool write_failed_ = false;
    std::unique_ptr<ReadersAhead> readers_; // none once anything has failed
};

struct Change;
struct WriteOptions;

// The whole change in one call: a writer of `count` entries into the
// change's lock, with bytes from `sources`, to which `fill` adds them (as
// the old directory is walked, for one), then the commit. Reports every
// failure; after a failed write or commit, ends with "ARCHIVE: nothing was
// changed". ok when the new archive is in place, problems after a failure,
// cancelled (the lock gone, the archive as it was) when the caller cancels.
// `total`: the bytes that the progress counts, unless `options.quiet`.
Outcome write_change(Events& events, Change& change, std::span<ArchiveFile* const> sources,
                     std::uint32_t count, std::uint64_t total, const WriteOptions& options,
                     const std::function<void(ArchiveWriter& writer)>& fill);

// The same for a plan held in memory: the entries in their order.
Outcome write_change(Events& events, Change& change, std::span<ArchiveFile* const> sources,
                     std::span<const NewEntry> entries, const WriteOptions& options);

// The bytes that `entries` copy, for the progress: a file's length is
// looked up only when someone asked for the total (not `quiet`).
std::uint64_t bytes_to_copy(std::span<const NewEntry> entries, bool quiet);
