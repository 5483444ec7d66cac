// Writing all of a text to a handle, in as many writes as the system needs.
// Private to the layer.
#pragma once

#include <span>

#include "system.h"

// A write that takes nothing ends it with a short write.
Status write_all(sys::Handle handle, std::span<const std::byte> bytes);
