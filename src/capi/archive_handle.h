// The archive behind a velarc_archive handle, and the reader through which
// the directory walker and the check read it: each read is a positioned
// read of its own, so that readers on several threads read the one file at
// once and never move each other's place.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "capi/messages.h"
#include "platform/byte_file.h"
#include "velarc.h"

struct velarc_archive { // NOLINT(readability-identifier-naming): the C API's own name
    std::string path;   // as given, for messages
    bool open = false;  // false after a failed open: the handle only tells why
    std::uint64_t length = 0;
    std::uint32_t count = 0;
    Messages messages;
    ByteFile file;
    PositionedFile reading; // `file`, read at positions
};

// A position of its own in the handle's archive.
struct SharedReader {
    velarc_archive& archive;
    std::int64_t position = 0;
};

inline Status file_seek(SharedReader& reader, std::int64_t position)
{
    reader.position = position;
    return Status::ok;
}

inline Status file_read(SharedReader& reader, std::span<std::byte> bytes)
{
    const Status status =
        file_read_at(reader.archive.reading, static_cast<std::uint64_t>(reader.position), bytes);
    if (status == Status::ok)
        reader.position += static_cast<std::int64_t>(bytes.size());
    return status;
}
