// Writing all of a text to a handle, in as many writes as the system needs.
// Private to the layer.
#pragma once

#include <span>

#include "system.h"

// A write that takes nothing ends it with a short write. `written` counts
// the bytes that the system took, also when it ends with a failure.
Status write_all(sys::Handle handle, std::span<const std::byte> bytes, std::size_t& written);
