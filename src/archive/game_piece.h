// 276,004 bytes: the transfer buffer of the game's own tools, which bounds
// every entry of the archives they write. The tools move bytes in pieces of
// this size, so that each such entry goes in one read and one write, and
// hold at most one such piece of a file in memory ahead of its turn.
// A header of its own, with the constant alone: the platform layer sizes its
// copy buffer by it and includes nothing else of the format.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t game_piece_size = 276004;
