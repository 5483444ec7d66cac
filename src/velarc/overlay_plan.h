// Which bytes each entry of a game's archive takes when mods are laid over
// it in a load order: the plan that velarc overlay and velarc mod build by,
// with what the conflict report tells. It reads no file: it works on the
// entries' names, sizes and hashes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "archive/directory_entry.h"
#include "velarc/sha256.h"

// An entry of the base archive or of a mod, in its own order.
struct SourceEntry {
    NameField field{};
    std::uint32_t size = 0;
    std::optional<Sha256Digest> sha256; // of its bytes, where the caller hashed them
};

inline constexpr std::size_t from_base = std::numeric_limits<std::size_t>::max();

// Where an entry's bytes come from: entry `entry` of mod `mod` (counted from
// 0 in load order), or of the base archive.
struct EntryOrigin {
    std::size_t mod = from_base;
    std::size_t entry = 0;
    friend bool operator==(const EntryOrigin&, const EntryOrigin&) = default;
};

struct PlannedEntry {
    NameField field{};
    EntryOrigin bytes;
};

// What an entry of a mod does to the base. Bytes are the base's only when
// the base's entry was hashed.
enum class EntryUse {
    replaces,     // a name that the base has, with other bytes
    adds,         // a name that the base lacks
    same_as_base, // a name that the base has, with its bytes
};

struct ModEntryPlan {
    EntryUse use = EntryUse::adds;
    std::size_t winner = 0;    // the mod whose bytes its name takes
    bool winners_bytes = true; // its bytes are the winner's (the winner's own included)
};

struct ModCounts {
    std::size_t supplies = 0; // entries it has
    // Names whose bytes come from it, but for those it gives the base's own
    // bytes: a mod that ships a copy of the game's file wins nothing by it.
    std::size_t wins = 0;
    std::size_t replaces = 0; // its entries of each use
    std::size_t adds = 0;
    std::size_t same_as_base = 0;
    friend bool operator==(const ModCounts&, const ModCounts&) = default;
};

// A name that two or more mods supply.
struct SharedEntry {
    std::size_t entry = 0;              // the first new entry of the name
    std::vector<std::size_t> suppliers; // the mods, in load order; the last wins
    bool same_bytes = false;            // all supply the same bytes: no conflict
    std::vector<std::size_t> losers;    // the suppliers whose bytes differ from the winner's
};

struct OverlayPlan {
    // The base's entries in place, each keeping its name field, with the
    // bytes of the last mod that supplies its name; then the names that the
    // base lacks, in the order they first appear, each with its first
    // supplier's name field and its last supplier's bytes.
    std::vector<PlannedEntry> directory;
    std::size_t first_added = 0;                    // where the added entries begin
    std::vector<ModCounts> counts;                  // one per mod
    std::vector<SharedEntry> shared;                // in the order of their entries
    std::vector<std::vector<ModEntryPlan>> entries; // per mod, one per entry in its order
};

// Names are matched by the file they give on Windows (file_key); a base name
// that several entries share gives its mod bytes to each, and is compared
// as its first. Bytes are the same when their sizes are and every one's hash
// is known and equal. No two
// entries of one mod may give the same file (the mods' readers refuse that).
OverlayPlan plan_overlay(std::span<const SourceEntry> base, std::span<const std::vector<SourceEntry>> mods);

// Whether two or more mods supply different bytes for one name.
bool has_conflict(const OverlayPlan& plan);
