// An archive opened for reading through the byte files: its length, the count
// its first four bytes claim, and its directory walked in pieces, so that
// memory stays the same whatever the count claims.
#pragma once

#include <cstdint>
#include <string>

#include "archive/directory_entry.h"
#include "archive/directory_walker.h"
#include "platform/byte_file.h"

struct ArchiveFile {
    std::string name;         // as given, for messages
    ByteFile file;            // open for reading
    std::uint64_t length = 0; // of the whole archive, in bytes
    std::uint32_t count = 0;  // as the archive's first four bytes claim
};

// Opens `name` for reading alone and reads its count; `path`, when given,
// is the file to open (the file that a link `name` reaches) and `name` only
// what messages show. Reports and returns false when it is no file, cannot
// be read, or is too short to hold a count.
bool open_archive(const std::string& name, ArchiveFile& archive, const std::string& path = {});

// A walker over the archive's directory; walk it with advance(). Walkers may
// walk the same archive one after the other.
DirectoryWalker directory_of(ArchiveFile& archive);

// "directory: ..." for a directory that does not fit in the archive.
std::string cut_directory(const ArchiveFile& archive);

// Reports that a walk of the directory stopped with `status`.
void report_unread_directory(const ArchiveFile& archive, Status status);

// Reports each problem of the entry's offset and size, the entry counted
// from 0; true when its data lie inside the archive.
bool data_sound(const ArchiveFile& archive, std::uint32_t index, const DirectoryEntry& entry);

// Copies the entry's data from the archive to where `to` stands.
CopyResult copy_entry(ArchiveFile& archive, const DirectoryEntry& entry, ByteFile& to);
