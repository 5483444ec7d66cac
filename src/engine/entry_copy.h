// The copying of one new entry's bytes into a new archive, from an entry of
// an open archive or from a whole file, each failure reported under the
// file it concerns.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/archive_reading.h"
#include "platform/byte_file.h"

struct CopyOutcome {
    enum class Kind : std::uint8_t {
        copied,
        refused,      // a source that cannot be read, or too long for the archive
        write_failed, // the new archive could not be written
    };
    Kind outcome = Kind::copied;
    std::uint32_t size = 0; // the bytes copied
};

// A source file open for reading and measured.
struct OpenSource {
    ByteFile file;
    std::int64_t length = -1; // -1 when it cannot be read
};

// Opens `name` for reading and measures it; reports when it is no plain
// file or cannot be read. True when it can.
bool open_source(Events& events, OpenSource& source, const std::string& name);

// Copies `size` bytes at `offset` of `archive` to where `to` stands, which
// `target` names; `room` is the most bytes that the new archive can take.
// `count` counts the bytes; a copy that the caller cancels stops short.
CopyOutcome copy_from_archive(Events& events, ProgressCount& count, ArchiveFile& archive,
                              std::uint32_t offset, std::uint32_t size, ByteFile& to,
                              const std::string& target, std::uint64_t room);

// Copies every byte of the file `name` to where `to` stands, the file
// opened once; as copy_from_archive.
CopyOutcome copy_from_file(Events& events, ProgressCount& count, const std::string& name, ByteFile& to,
                           const std::string& target, std::uint64_t room);

// Writes the bytes of a file read whole already to where `to` stands; as
// copy_from_file.
CopyOutcome copy_held(Events& events, ProgressCount& count, std::span<const std::byte> bytes, ByteFile& to,
                      const std::string& target, std::uint64_t room);
