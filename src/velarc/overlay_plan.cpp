/*
 * Works out where each directory entry takes its bytes from, matching names through a hash table
 * of directory positions. The base's entries must go in first; then add_mod opens each mod before
 * its entries are added, and a later mod overwrites the origin that an earlier one left. Names
 * that two mods supply are noted on the way, but their bytes are compared only in finish, which
 * moves the plan out, so one planner serves for one plan.
 */
#include "velarc/overlay_plan.h"

#include <algorithm>
#include <bit>
#include <string>

#include "archive/verdict.h"

namespace {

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
    // The size must be a power of two for the mask in cell_of: 5 names and 4 entries to come ask
    // for 18 cells, rounded up to 32.
    if (wanted > table_.size())
        grow(wanted);
}

void OverlayPlanner::grow(std::size_t cells)
{
    std::vector<std::uint32_t> old(cells, 0);
    // The new table must be in place before cell_of refills it. Keys are not stored, so each is
    // decoded again from its directory entry.
    old.swap(table_);
    for (const std::uint32_t taken : old)
        if (taken != 0)
            cell_of(key_of(plan_.directory[taken - 1].field)) = taken;
}

std::uint32_t& OverlayPlanner::cell_of(const std::string& key)
{
    const std::size_t mask = table_.size() - 1;
    // The probe ends because a free cell is left: callers grow the table before more than half is
    // taken. Growing invalidates the returned reference, so add_base and add grow first and look
    // up afterwards.
    for (std::size_t cell = std::hash<std::string>{}(key)&mask;; cell = (cell + 1) & mask) {
        std::uint32_t& taken = table_[cell];
        if (taken == 0 || key_of(plan_.directory[taken - 1].field) == key)
            return taken;
    }
}

void OverlayPlanner::add_base(const NameField& field)
{
    if (2 * (names_ + 1) > table_.size())
        grow(std::max<std::size_t>(16, 2 * table_.size()));
    const auto k = static_cast<std::uint32_t>(plan_.directory.size());
    std::uint32_t& cell = cell_of(key_of(field));
    // If entries 0 and 2 share a key, (2, 0) is noted and the cell keeps pointing at entry 0.
    if (cell != 0) {
        base_repeats_.emplace_back(k, cell - 1);
    } else {
        cell = k + 1;
        ++names_;
    }
    plan_.directory.push_back({field, {from_base, k}});
    plan_.first_added = plan_.directory.size();
}

std::uint32_t OverlayPlanner::add_mod()
{
    plan_.counts.emplace_back();
    return static_cast<std::uint32_t>(plan_.counts.size() - 1);
}

std::optional<std::uint32_t> OverlayPlanner::add(std::uint32_t entry, const NameField& field)
{
    if (2 * (names_ + 1) > table_.size())
        grow(std::max<std::size_t>(16, 2 * table_.size()));
    const auto mod = static_cast<std::uint32_t>(plan_.counts.size() - 1);
    const EntryOrigin origin{mod, entry};
    std::uint32_t& cell = cell_of(key_of(field));
    if (cell == 0) {
        cell = static_cast<std::uint32_t>(plan_.directory.size()) + 1;
        ++names_;
        plan_.directory.push_back({field, origin});
        ++plan_.counts[mod].supplies;
        return std::nullopt;
    }
    PlannedEntry& planned = plan_.directory[cell - 1];
    if (planned.bytes.mod == mod)
        return planned.bytes.entry;
    if (planned.bytes.mod != from_base) {
        // The record opens at the second supplier, taking the first from the origin about to be
        // overwritten. Mods 0, 1 and 2 leave the suppliers {0, 1, 2} and two meetings, 0 with 1
        // and 1 with 2.
        const auto [shared, fresh] = shared_of_.try_emplace(cell - 1, plan_.shared.size());
        if (fresh)
            plan_.shared.push_back({cell - 1, {planned.bytes.mod}, true});
        plan_.shared[shared->second].suppliers.push_back(mod);
        meetings_.push_back({planned.bytes, origin, shared->second});
    }
    planned.bytes = origin;
    ++plan_.counts[mod].supplies;
    return std::nullopt;
}

OverlayPlan OverlayPlanner::finish(const std::function<bool(EntryOrigin, EntryOrigin)>& same)
{
    table_ = {};
    // Comparing neighbours is enough, since equality carries along the chain. One differing pair
    // settles the name and spares it further calls.
    for (const Meeting& meeting : meetings_)
        if (plan_.shared[meeting.shared].same_bytes && !same(meeting.earlier, meeting.later))
            plan_.shared[meeting.shared].same_bytes = false;
    for (const auto& [repeat, first] : base_repeats_)
        if (plan_.directory[first].bytes.mod != from_base)
            plan_.directory[repeat].bytes = plan_.directory[first].bytes;
    std::size_t repeat = 0;
    // base_repeats_ rises by entry, as add_base filled it in directory order, so one cursor is
    // enough to skip the repeats.
    for (std::size_t k = 0; k < plan_.directory.size(); ++k) {
        // A repeated base name wins once, at its first entry.
        if (repeat < base_repeats_.size() && base_repeats_[repeat].first == k) {
            ++repeat;
            continue;
        }
        if (plan_.directory[k].bytes.mod != from_base)
            ++plan_.counts[plan_.directory[k].bytes.mod].wins;
    }
    // Records were opened in the order of second supply. Sorting makes the places held in
    // meetings_ stale, so it must follow the comparisons.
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
    return planner.finish([&mods](EntryOrigin a, EntryOrigin b) {
        const SourceEntry& first = mods[a.mod][a.entry];
        const SourceEntry& second = mods[b.mod][b.entry];
        // A missing hash counts as different bytes, even when the sizes agree.
        return first.size == second.size && first.sha256 && second.sha256 && *first.sha256 == *second.sha256;
    });
}

bool has_conflict(const OverlayPlan& plan)
{
    return std::any_of(plan.shared.begin(), plan.shared.end(),
                       [](const SharedEntry& shared) { return !shared.same_bytes; });
}
