// velarc mod install's look at MODs that stand where GAME belongs: given the
// wrong way round, a game would be laid over its own mod.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/byte_file.h"

struct SwappedOperand {
    std::string subject; // the path that the message names
    std::string why;     // what makes MOD look like the game
};

// Why the MOD at `path` looks like a game rather than a mod: a game that
// velarc mod manages (MOD.mods/state.json exists), a folder that holds GAME
// (`game` names it and `game_file` is open), or, when `game_count` is given
// (GAME's first install, of that many entries), an archive of more entries.
std::optional<SwappedOperand> swapped_operand(const std::string& path, const std::string& game,
                                              ByteFile& game_file, std::optional<std::uint32_t> game_count);
