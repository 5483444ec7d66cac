// A mod as velarc overlay and velarc mod read it: a folder, whose plain
// files give the entries of their names in the order bindle packs them, or
// an ARC archive, whose entries count in their order. Its entries are
// checked by the rules of create (names that unpacking writes into one file
// each, and no two of them the same file) and hashed, so that two mods with
// the same bytes are no conflict. It is read once, into the plan, and
// closed: a mod holds no open file and 24 bytes for each entry.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/archive_reading.h"
#include "engine/overlay_plan.h"
#include "engine/progress.h"

// The first 16 bytes of an entry's SHA-256: two entries whose bytes differ
// share them only by a search of 2^64 hashes.
using EntryHash = std::array<std::uint8_t, 16>;
EntryHash entry_hash(const Sha256Digest& sha256);

struct ModEntry {
    std::uint32_t offset = 0; // in the archive, for an archive mod
    std::uint32_t size = 0;
    EntryHash hash{};
};

struct ModSource {
    std::string path;               // as given; for velarc mod, in the end its copy in GAME.mods
    std::string name;               // mod_name_of(path)
    bool folder = false;            // otherwise an archive
    std::vector<ModEntry> entries;  // in the mod's order
    std::vector<std::string> files; // a folder's: each entry's file
};

// Whether two entries of mods have the same bytes.
bool same_bytes(const ModEntry& a, const ModEntry& b);

// The name of the mod at `path`: its last part's mod_name, a separator at
// its end left out; for "." and "..", the name of the folder they reach.
std::string mod_name_of(const std::string& path);

// Reads the mod at `path` into `mod` and its entries into the plan, as the
// next mod in load order, every problem reported under the mod's path:
// Outcome::ok, Outcome::refused for an archive that cannot be read at all (as every
// command tells it, a zip or 7z archive with a hint to unpack it),
// Outcome::problems for a file that cannot be read or an entry refused. A
// folder's symbolic links are left out, each noted.
Outcome read_mod(Events& events, const std::string& path, ModSource& mod, OverlayPlanner& planner);

// The SHA-256 of `size` bytes from `offset` of `file`; false, with the
// status, when they cannot be read; `also` takes them too. `count`, when
// given, counts them: false, the status ok, once the caller cancels.
bool hash_piece(ByteFile& file, std::uint64_t offset, std::uint64_t size, Sha256& hash, Status& status,
                Sha256* also = nullptr, ProgressCount* count = nullptr);
