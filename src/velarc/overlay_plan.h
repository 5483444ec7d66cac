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

struct ModCounts {
    std::size_t supplies = 0; // entries it has
    std::size_t wins = 0;     // names whose bytes come from it
    friend bool operator==(const ModCounts&, const ModCounts&) = default;
};

// A name that two or more mods supply.
struct SharedEntry {
    std::size_t entry = 0;              // the first new entry of the name
    std::vector<std::size_t> suppliers; // the mods, in load order; the last wins
    bool same_bytes = false;            // all supply the same bytes: no conflict
};

struct OverlayPlan {
    // The base's entries in place, each keeping its name field, with the
    // bytes of the last mod that supplies its name; then the names that the
    // base lacks, in the order they first appear, each with its first
    // supplier's name field and its last supplier's bytes.
    std::vector<PlannedEntry> directory;
    std::size_t first_added = 0;     // where the added entries begin
    std::vector<ModCounts> counts;   // one per mod
    std::vector<SharedEntry> shared; // in the order of their entries
};

// Names are matched by the file they give on Windows (file_key); a base name
// that several entries share gives its mod bytes to each. Bytes are the same
// when their sizes are and every one's hash is known and equal. No two
// entries of one mod may give the same file (the mods' readers refuse that).
OverlayPlan plan_overlay(std::span<const SourceEntry> base, std::span<const std::vector<SourceEntry>> mods);

// Whether two or more mods supply different bytes for one name.
bool has_conflict(const OverlayPlan& plan);
