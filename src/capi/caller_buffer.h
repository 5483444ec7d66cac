// Text handed to the C API's caller in the caller's own buffer.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "velarc.h"

// Copies `text` with its closing zero byte into `buffer` of `capacity`
// bytes, and tells in `needed` the bytes that takes; VELARC_SHORT_BUFFER,
// nothing written, when that is more than the capacity (a NULL buffer has none).
inline velarc_status copied_text(const std::string& text, char* buffer, std::size_t capacity,
                                 std::size_t* needed)
{
    *needed = text.size() + 1;
    if ((buffer == nullptr ? 0 : capacity) < *needed)
        return VELARC_SHORT_BUFFER;
    std::memcpy(buffer, text.c_str(), *needed);
    return VELARC_OK;
}
