// Which bytes each entry of a game's archive takes when mods are laid over
// it in a load order: the plan that velarc overlay and velarc mod build by,
// with what the conflict report tells. It reads no file: it works on the
// entries' names, and on whether two of them have the same bytes. It holds
// 24 bytes for each entry of the new archive and, while it is built, 4 to 8
// for each name and 4 for each entry of a mod, so that a mod of millions of
// entries fits.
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
#include "engine/sha256.h"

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

// What an entry of a mod does to the base. Bytes are the base's only when
// the base's entry was hashed.
enum class EntryUse : std::uint8_t {
    replaces,     // a name that the base has, with other bytes
    adds,         // a name that the base lacks
    same_as_base, // a name that the base has, with its bytes
};

struct ModEntryPlan {
    NameField field{};         // its own
    std::uint32_t planned = 0; // the first entry of its name in the directory
    std::uint32_t winner = 0;  // the mod whose bytes its name takes
    EntryUse use = EntryUse::adds;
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
    std::size_t first_added = 0;     // where the added entries begin
    std::vector<ModCounts> counts;   // one per mod
    std::vector<SharedEntry> shared; // in the order of their entries
    // Per mod, one per entry in its order; only from a planner asked for them.
    std::vector<std::vector<ModEntryPlan>> entries;
};

// Builds the plan entry by entry: the base's entries, then each mod's in
// load order, so that a mod's entries need not be held to be planned.
// Names are matched by the file they give on Windows (file_key); a base name
// that several entries share gives its mod bytes to each, and is compared
// as its first.
class OverlayPlanner {
  public:
    // With `each_entry`, the plan tells what each entry of each mod does
    // (OverlayPlan::entries), 28 bytes for each.
    explicit OverlayPlanner(bool each_entry = false) : each_entry_(each_entry) {}
    // Room for `entries` more entries, so that the plan grows at most once per mod.
    void reserve(std::size_t entries);
    void add_base(const NameField& field);
    // The next mod in load order: its number.
    std::uint32_t add_mod();
    // Entry `entry` of the last mod added. No two entries of one mod may
    // give the same file: when the name gives the file of an earlier entry
    // of this mod, that entry's number, and the entry is left out.
    std::optional<std::uint32_t> add(std::uint32_t entry, const NameField& field);
    // The plan, `same(a, b)` telling whether two entries have the same
    // bytes: `a` of a mod or of the base, `b` of a mod.
    OverlayPlan finish(const std::function<bool(EntryOrigin, EntryOrigin)>& same);

  private:
    std::uint32_t& cell_of(const std::string& key);
    void grow(std::size_t cells);

    bool each_entry_ = false;
    OverlayPlan plan_;
    // Open addressing: each name's first entry in the directory, plus 1 (0: free).
    std::vector<std::uint32_t> table_;
    std::size_t names_ = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> base_repeats_; // a base entry, its name's first
    std::unordered_map<std::uint32_t, std::size_t> shared_of_; // a first entry, its place in `shared`
    // Each supplier of a shared name but its last, and the name's place in `shared`.
    struct Meeting {
        EntryOrigin earlier;
        std::size_t shared;
    };
    std::vector<Meeting> meetings_;
    // Per mod, the first entry of each entry's name in the directory (left_out: none).
    std::vector<std::vector<std::uint32_t>> planned_;
    std::vector<std::vector<NameField>> fields_; // per mod, each entry's, with `each_entry`
};

// The plan of entries held in memory. Bytes are the same when their sizes
// are and every one's hash is known and equal. No two entries of one mod
// may give the same file (the mods' readers refuse that).
OverlayPlan plan_overlay(std::span<const SourceEntry> base, std::span<const std::vector<SourceEntry>> mods);

// Whether two or more mods supply different bytes for one name.
bool has_conflict(const OverlayPlan& plan);
