// The progress line of a command that copies data: on a terminal, once the
// copy has taken longer than about a second, one line on standard error
// that rewrites itself with the bytes done of the total, the rate and the
// entry at work; cleared at the end. One copy at a time in a run.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/byte_file.h"

// Starts the count of `total` bytes; `quiet` (or standard error that is not
// a terminal) keeps the line away.
void progress_begin(std::uint64_t total, bool quiet);

// The entry whose bytes are copied next.
void progress_entry(std::string_view name);

// As file_copy, counting the bytes as they go.
CopyResult copy_counted(ByteFile& from, ByteFile& to, std::uint64_t size);

// Counts bytes done that no copy_counted did, such as bytes compared.
void progress_advance(std::uint64_t bytes);

// Clears the line, if one was shown.
void progress_end();
