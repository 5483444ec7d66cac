// The writing of a new archive in the place of an old one (or where none is
// yet): a directory in the order given, each entry's bytes from the old
// archive or from a file, laid out end to end. It goes through the safe
// writer: a lock beside the archive keeps a second velarc out, the bytes go
// to a temporary file that is flushed to disk and renamed over the archive,
// so a failure or a crash leaves the old archive as it was.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "archive/directory_entry.h"
#include "velarc/archive_reading.h"

// Where a new entry's bytes come from.
struct EntrySource {
    enum class Kind : std::uint8_t {
        archive, // the bytes of the old archive's entry at `offset`, `size` long
        file,    // all the bytes of the file `file`
    };
    Kind kind = Kind::archive;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::string file;
};

struct NewEntry {
    NameField name{}; // kept byte for byte, bytes after a zero byte too
    EntrySource source;
};

// The new entry for an old entry, bytes and name field as they are.
NewEntry kept_entry(const DirectoryEntry& entry);
// A new entry of `name` (as encode_name_field gives it) with the bytes of `file`.
NewEntry file_entry(const NameField& name, const std::string& file);

// Opens and measures every file source, as write_archive does first, and
// reports each one that cannot be read; true when all can.
bool sources_readable(std::span<const NewEntry> entries);

namespace CLI {
class App;
}

struct WriteOptions {
    bool backup = false; // the old archive stays as ARCHIVE.bak
    bool quiet = false;  // no progress line on a terminal
};

// The options of every command that changes an archive: --backup and --quiet.
void add_write_options(CLI::App& command, WriteOptions& options);

// Writes `entries` as the archive `target`. The old archive, open in
// `old_archive` (null when no entry comes from one), is read while the new
// one is written, and closed before the new one takes its place (Windows
// renames nothing over an open file). Before anything is written, every file
// source is opened and measured (each one that cannot be read is reported),
// and the layout is checked against the length limit; a file that changes
// its length meanwhile fails the write.
// Reports every failure as "velarc: SUBJECT: ..." (a second writer:
// "ARCHIVE: another velarc is changing it (ARCHIVE.lock exists; ...)"), and
// a note when the archive has other names (hard links), which keep the old
// archive. True when the new archive stands in the old one's place.
bool write_archive(const std::string& target, ArchiveFile* old_archive, std::span<const NewEntry> entries,
                   const WriteOptions& options = {});

// Writes the archive anew with entry `index` (counted from 0) named by
// `name`: every other byte, the data's places included, as they are.
bool write_renamed(ArchiveFile& archive, std::uint32_t index, const NameField& name,
                   const WriteOptions& options = {});
