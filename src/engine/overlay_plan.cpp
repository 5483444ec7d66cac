/*
 * Lays mods over a base by name alone, and settles which bytes are equal at the end. The base's
 * names go in first, then each mod's after its add_mod(); a hash table of directory positions
 * finds the place that a name already has, and the latest mod takes it over. Places that several
 * mods supply are noted as meetings. finish() compares those with the final winners, counts what
 * each mod did and moves the plan out, which leaves the planner spent.
 */
#include "engine/overlay_plan.h"

#include <algorithm>
#include <bit>
#include <string>

#include "archive/verdict.h"

namespace {

// Marks an entry number without a place in the directory: a repeat within its mod, or a number
// that add() was not given.
constexpr std::uint32_t left_out = std::numeric_limits<std::uint32_t>::max();

std::string key_of(const NameField& field)
{
    return file_key(decode_name_field(field));
}

} // namespace

void OverlayPlanner::reserve(std::size_t entries)
{
    plan_.directory.reserve(plan_.directory.size() + entries);
    // At most half the cells taken keeps the probes short.
    const std::size_t wanted = std::bit_ceil(2 * (names_ + entries));
    if (wanted > table_.size())
        grow(wanted);
    if (!planned_.empty())
        planned_.back().reserve(entries);
}

void OverlayPlanner::grow(std::size_t cells)
{
    std::vector<std::uint32_t> old(cells, 0);
    old.swap(table_);
    for (const std::uint32_t taken : old)
        if (taken != 0)
            cell_of(key_of(plan_.directory[taken - 1].field)) = taken;
}

// Gives the cell that holds `key`, or the empty one where it belongs, for the caller to fill. A
// cell holds a directory position plus 1, 0 being empty. The mask needs a size that is a power of
// two, and the search for a new key ends only at an empty cell.
std::uint32_t& OverlayPlanner::cell_of(const std::string& key)
{
    const std::size_t mask = table_.size() - 1;
    for (std::size_t cell = std::hash<std::string>{}(key)&mask;; cell = (cell + 1) & mask) {
        std::uint32_t& taken = table_[cell];
        if (taken == 0 || key_of(plan_.directory[taken - 1].field) == key)
            return taken;
    }
}

void OverlayPlanner::add_base(const NameField& field)
{
    // Growing comes before the lookup, since it replaces the table and would leave the cell's
    // reference dangling. With 16 cells, the ninth name makes it 32.
    if (2 * (names_ + 1) > table_.size())
        grow(std::max<std::size_t>(16, 2 * table_.size()));
    const auto k = static_cast<std::uint32_t>(plan_.directory.size());
    std::uint32_t& cell = cell_of(key_of(field));
    if (cell != 0) {
        base_repeats_.emplace_back(k, cell - 1);
    } else {
        cell = k + 1;
        ++names_;
    }
    // The place in the directory is also the entry's number in the base, which finish() relies on,
    // so the whole base goes in before the first mod.
    plan_.directory.push_back({field, {from_base, k}});
    plan_.first_added = plan_.directory.size();
}

std::uint32_t OverlayPlanner::add_mod()
{
    plan_.counts.emplace_back();
    planned_.emplace_back();
    if (each_entry_)
        fields_.emplace_back();
    return static_cast<std::uint32_t>(plan_.counts.size() - 1);
}

std::optional<std::uint32_t> OverlayPlanner::add(std::uint32_t entry, const NameField& field)
{
    if (2 * (names_ + 1) > table_.size())
        grow(std::max<std::size_t>(16, 2 * table_.size()));
    const auto mod = static_cast<std::uint32_t>(plan_.counts.size() - 1);
    const EntryOrigin origin{mod, entry};
    std::vector<std::uint32_t>& planned_of = planned_.back();
    if (planned_of.size() <= entry)
        planned_of.resize(entry + 1, left_out);
    if (each_entry_) {
        fields_.back().resize(planned_of.size());
        fields_.back()[entry] = field;
    }
    std::uint32_t& cell = cell_of(key_of(field));
    if (cell == 0) {
        cell = static_cast<std::uint32_t>(plan_.directory.size()) + 1;
        ++names_;
        plan_.directory.push_back({field, origin});
    } else {
        PlannedEntry& planned = plan_.directory[cell - 1];
        // A second entry of one name within a mod is dropped: the earlier one's number is
        // returned, and this one keeps its left_out mark.
        if (planned.bytes.mod == mod)
            return planned.bytes.entry;
        // Mods 0, 1 and 2 supplying one name give three suppliers and two meetings, for the bytes
        // of 0 and of 1. Each is recorded before the origin is overwritten below.
        if (planned.bytes.mod != from_base) {
            const auto [shared, fresh] = shared_of_.try_emplace(cell - 1, plan_.shared.size());
            if (fresh)
                plan_.shared.push_back({cell - 1, {planned.bytes.mod}, true, {}});
            plan_.shared[shared->second].suppliers.push_back(mod);
            meetings_.push_back({planned.bytes, shared->second});
        }
        planned.bytes = origin;
    }
    planned_of[entry] = cell - 1;
    ++plan_.counts[mod].supplies;
    return std::nullopt;
}

OverlayPlan OverlayPlanner::finish(const std::function<bool(EntryOrigin, EntryOrigin)>& same)
{
    table_ = {};
    // A name's later occurrences in the base have no cell, so they take the mod's bytes that the
    // first one ended with.
    for (const auto& [repeat, first] : base_repeats_)
        if (plan_.directory[first].bytes.mod != from_base)
            plan_.directory[repeat].bytes = plan_.directory[first].bytes;
    for (const Meeting& meeting : meetings_) {
        SharedEntry& shared = plan_.shared[meeting.shared];
        if (!same(meeting.earlier, plan_.directory[shared.entry].bytes)) {
            shared.same_bytes = false;
            shared.losers.push_back(meeting.earlier.mod);
        }
    }
    if (each_entry_)
        plan_.entries.resize(planned_.size());
    for (std::uint32_t m = 0; m < planned_.size(); ++m) {
        ModCounts& counts = plan_.counts[m];
        if (each_entry_)
            plan_.entries[m].resize(planned_[m].size());
        for (std::uint32_t k = 0; k < planned_[m].size(); ++k) {
            const std::uint32_t first = planned_[m][k];
            if (first == left_out)
                continue;
            const EntryOrigin origin{m, k};
            const EntryOrigin winner = plan_.directory[first].bytes;
            // Judged against the base alone, whatever other mods supply; an added name has no base
            // entry to compare, so its place is tested first.
            const EntryUse use = first >= plan_.first_added         ? EntryUse::adds
                                 : same({from_base, first}, origin) ? EntryUse::same_as_base
                                                                    : EntryUse::replaces;
            switch (use) {
            case EntryUse::replaces: ++counts.replaces; break;
            case EntryUse::adds: ++counts.adds; break;
            case EntryUse::same_as_base: ++counts.same_as_base; break;
            }
            // If mod 0 replaces an entry and mod 1 brings the base's bytes back, neither counts a
            // win.
            if (origin == winner && use != EntryUse::same_as_base)
                ++counts.wins;
            if (each_entry_)
                plan_.entries[m][k] = {fields_[m][k], first, winner.mod, use,
                                       origin == winner || same(origin, winner)};
        }
    }
    planned_ = {};
    fields_ = {};
    // Sorting waits until the meetings are done, because they refer to `shared` by position.
    std::sort(plan_.shared.begin(), plan_.shared.end(),
              [](const SharedEntry& a, const SharedEntry& b) { return a.entry < b.entry; });
    return std::move(plan_);
}

OverlayPlan plan_overlay(std::span<const SourceEntry> base, std::span<const std::vector<SourceEntry>> mods)
{
    OverlayPlanner planner;
    planner.reserve(base.size());
    for (const SourceEntry& entry : base)
        planner.add_base(entry.field);
    for (const std::vector<SourceEntry>& mod : mods) {
        planner.add_mod();
        planner.reserve(mod.size());
        for (std::size_t k = 0; k < mod.size(); ++k)
            planner.add(static_cast<std::uint32_t>(k), mod[k].field);
    }
    return planner.finish([&](EntryOrigin a, EntryOrigin b) {
        const SourceEntry& first = a.mod == from_base ? base[a.entry] : mods[a.mod][a.entry];
        const SourceEntry& second = mods[b.mod][b.entry];
        // A hash missing on either side counts as different bytes.
        return first.size == second.size && first.sha256 && second.sha256 && *first.sha256 == *second.sha256;
    });
}

bool has_conflict(const OverlayPlan& plan)
{
    return std::any_of(plan.shared.begin(), plan.shared.end(),
                       [](const SharedEntry& shared) { return !shared.same_bytes; });
}
