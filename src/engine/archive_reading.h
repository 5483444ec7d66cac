// The one reader of an archive for every velarc command: opened for reading
// through the byte files, its count read and its directory known to fit in
// the file (anything else is no archive, or a cut one: one verdict for every
// command), the directory walked in pieces, so that memory stays the same
// whatever the count claims.
#pragma once

#include <cstdint>
#include <string>

#include "archive/directory_entry.h"
#include "archive/directory_walker.h"
#include "engine/outcome.h"
#include "engine/progress.h"
#include "platform/byte_file.h"

struct ArchiveFile {
    std::string name;         // as given, for messages
    ByteFile file;            // open for reading
    std::uint64_t length = 0; // of the whole archive, in bytes
    std::uint32_t count = 0;  // as the archive's first four bytes claim
};

// Opens `name` for reading alone and reads its count; `path`, when given,
// is the file to open (the file that a link `name` reaches) and `name` only
// what messages show. Reports in one line and returns false (the command
// then lists, checks or writes nothing and exits with 2) when it is no file,
// cannot be read, is too short to hold a count, or its count claims a
// directory that runs past its end: no archive, or one cut inside its directory.
bool open_archive(Events& events, const std::string& name, ArchiveFile& archive,
                  const std::string& path = {});

// A walker over the archive's directory; walk it with advance(). Walkers may
// walk the same archive one after the other.
DirectoryWalker<ByteFile> directory_of(ArchiveFile& archive);

// Reports that a walk of the directory stopped with `status`.
void report_unread_directory(Events& events, const ArchiveFile& archive, Status status);

// Walks the whole directory, calling `visit(index, entry)` for each entry,
// counted from 0, until it returns false. False, reported, when a read fails.
template <typename Visit> bool walk_entries(Events& events, ArchiveFile& archive, Visit visit)
{
    DirectoryWalker walker = directory_of(archive);
    while (walker.advance())
        if (!visit(walker.index(), walker.entry()))
            return true;
    if (walker.status() != Status::ok) {
        report_unread_directory(events, archive, walker.status());
        return false;
    }
    return true;
}

// Reports each problem of the entry's offset and size, the entry counted
// from 0; true when its data lie inside the archive.
bool data_sound(Events& events, const ArchiveFile& archive, std::uint32_t index, const DirectoryEntry& entry);

// Copies the entry's data from the archive to where `to` stands, counted by
// `count` (ok but cut short when the caller cancels).
CopyResult copy_entry(ProgressCount& count, ArchiveFile& archive, const DirectoryEntry& entry, ByteFile& to);
