// SHA-256's compression by the x86 SHA extensions, where the processor has
// them: about eight times the speed of the portable code, so that hashing a
// game's archive costs little beside writing it.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether this processor has the SHA extensions (and SSSE3 and SSE4.1).
bool sha_extensions_available();

// `count` 64-byte blocks into `state`, the eight words of the hash.
void sha_extensions_compress(std::uint32_t* state, const std::byte* blocks, std::size_t count);
