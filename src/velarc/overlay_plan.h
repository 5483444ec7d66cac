// Which bytes each entry of a game's archive takes when mods are laid over
// it in a load order: the plan that velarc overlay and velarc mod build by,
// with what the conflict report tells. It reads no file: it works on the
// entries' names, and on whether two of them have the same bytes. It holds
// 24 bytes for each entry of the new archive and, while it is built, 4 to 8
// for each name, so that a mod of millions of entries fits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "archive/directory_entry.h"
#include "velarc/sha256.h"

// An entry of the base archive or of a mod, in its own order.
struct SourceEntry {
    NameField field{};
    std::uint32_t size = 0;
    std::optional<Sha256Digest> sha256; // of its bytes, where the caller hashed them
};

inline constexpr std::uint32_t from_base = std::numeric_limits<std::uint32_t>::max();

// Where an entry's bytes come from: entry `entry` of mod `mod` (counted from
// 0 in load order), or of the base archive.
struct EntryOrigin {
    std::uint32_t mod = from_base;
    std::uint32_t entry = 0;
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

// Builds the plan entry by entry: the base's entries, then each mod's in
// load order, so that a mod's entries need not be held to be planned.
// Names are matched by the file they give on Windows (file_key); a base name
// that several entries share gives its mod bytes to each.
class OverlayPlanner {
  public:
    // Room for `entries` more entries, so that the plan grows at most once per mod.
    void reserve(std::size_t entries);
    void add_base(const NameField& field);
    // The next mod in load order: its number.
    std::uint32_t add_mod();
    // Entry `entry` of the last mod added. No two entries of one mod may
    // give the same file: when the name gives the file of an earlier entry
    // of this mod, that entry's number, and the entry is left out.
    std::optional<std::uint32_t> add(std::uint32_t entry, const NameField& field);
    // The plan, `same(a, b)` telling whether the bytes of two entries of
    // mods are the same, for each name that several supply.
    OverlayPlan finish(const std::function<bool(EntryOrigin, EntryOrigin)>& same);

  private:
    std::uint32_t& cell_of(const std::string& key);
    void grow(std::size_t cells);

    OverlayPlan plan_;
    // Open addressing: each name's first entry in the directory, plus 1 (0: free).
    std::vector<std::uint32_t> table_;
    std::size_t names_ = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> base_repeats_; // a base entry, its name's first
    std::unordered_map<std::uint32_t, std::size_t> shared_of_; // a first entry, its place in `shared`
    // Each supplier of a shared name with the one before it, and the name's place in `shared`.
    struct Meeting {
        EntryOrigin earlier, later;
        std::size_t shared;
    };
    std::vector<Meeting> meetings_;
};

// The plan of entries held in memory. Bytes are the same when their sizes
// are and every one's hash is known and equal. No two entries of one mod
// may give the same file (the mods' readers refuse that).
OverlayPlan plan_overlay(std::span<const SourceEntry> base, std::span<const std::vector<SourceEntry>> mods);

// Whether two or more mods supply different bytes for one name.
bool has_conflict(const OverlayPlan& plan);
