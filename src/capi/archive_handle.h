// The archive behind a velarc_archive handle, and the reader through which
// the directory walker and the check read it: each read positions the one
// byte file and reads under the handle's lock, so that readers on several
// threads never move each other's place.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "capi/messages.h"
#include "platform/byte_file.h"
#include "platform/thread_lock.h"
#include "velarc.h"

struct velarc_archive { // NOLINT(readability-identifier-naming): the C API's own name
    std::string path;   // as given, for messages
    bool open = false;  // false after a failed open: the handle only tells why
    std::uint64_t length = 0;
    std::uint32_t count = 0;
    Messages messages;
    ThreadLock reading; // held for one positioning and its read of `file`
    ByteFile file;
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
    const HeldLock held(reader.archive.reading);
    Status status = file_seek(reader.archive.file, reader.position);
    if (status == Status::ok)
        status = file_read(reader.archive.file, bytes);
    if (status == Status::ok)
        reader.position += static_cast<std::int64_t>(bytes.size());
    return status;
}
