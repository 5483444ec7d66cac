// The writing of velarc mod's new GAME: the plan's directory first, then
// the entries' bytes in its order, so that the SHA-256 of the new archive
// is taken as its bytes go out (through the process, not inside the
// kernel); the mods' copies opened one at a time, as their bytes are
// copied; and, where asked, the base's SHA-256 taken from the bytes that
// the copy reads, only what it skips read besides.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "engine/mods/source.h"
#include "engine/mods/state.h"
#include "engine/overlay_plan.h"

struct GameWrite {
    ByteFile& out;      // open at position 0
    std::string target; // names the new archive in messages
    ArchiveFile& base;
    std::span<const DirectoryEntry> base_entries;
    std::span<ModSource* const> mods; // each an archive, closed
    const OverlayPlan& plan;          // none of `mods`: the base's bytes as they are
    bool quiet = false;
};

// Writes the new archive; its size and SHA-256 in `written`, with
// `base_sum` the base's. problems, reported, when a source cannot be read or
// the new archive cannot be written (then also "TARGET: nothing was
// changed"); cancelled, untold, when the caller cancels.
Outcome write_game(Events& events, const GameWrite& write, FileSum& written,
                   std::optional<FileSum>* base_sum);

// Writes the kept copy of a mod read by read_mod into `out` (open at 0,
// `target` in messages): an archive of its entries in its order, laid end to
// end; its size and SHA-256 in `sum`, and each entry's offset now that in
// the copy. A source that no longer holds the bytes that were planned is
// refused.
bool write_mod_copy(Events& events, ModSource& mod, ByteFile& out, const std::string& target, FileSum& sum);
