#include "velarc/overlay_plan.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "archive/verdict.h"

namespace {

// The new entries of one name, and the mods that supply it.
struct NameSlot {
    std::size_t entry = 0; // the first new entry of the name
    std::vector<EntryOrigin> suppliers;
};

bool same_bytes(const SourceEntry& one, const SourceEntry& other)
{
    return one.size == other.size && one.sha256 && other.sha256 && *one.sha256 == *other.sha256;
}

bool same_bytes(const NameSlot& slot, std::span<const std::vector<SourceEntry>> mods)
{
    const SourceEntry& first = mods[slot.suppliers.front().mod][slot.suppliers.front().entry];
    return std::all_of(slot.suppliers.begin(), slot.suppliers.end(), [&](const EntryOrigin& origin) {
        return same_bytes(mods[origin.mod][origin.entry], first);
    });
}

} // namespace

OverlayPlan plan_overlay(std::span<const SourceEntry> base, std::span<const std::vector<SourceEntry>> mods)
{
    OverlayPlan plan;
    std::vector<NameSlot> slots; // in the order of their first entries
    std::unordered_map<std::string, std::size_t> slot_of_key;
    std::vector<std::size_t> slot_of_entry; // one per new entry
    for (std::size_t k = 0; k < base.size(); ++k) {
        const auto [slot, fresh] =
            slot_of_key.try_emplace(file_key(decode_name_field(base[k].field)), slots.size());
        if (fresh)
            slots.push_back({k, {}});
        slot_of_entry.push_back(slot->second);
        plan.directory.push_back({base[k].field, {from_base, k}});
    }
    plan.first_added = base.size();
    for (std::size_t m = 0; m < mods.size(); ++m) {
        for (std::size_t k = 0; k < mods[m].size(); ++k) {
            const NameField& field = mods[m][k].field;
            const auto [slot, fresh] =
                slot_of_key.try_emplace(file_key(decode_name_field(field)), slots.size());
            if (fresh) {
                slots.push_back({plan.directory.size(), {}});
                slot_of_entry.push_back(slot->second);
                plan.directory.push_back({field, {}});
            }
            slots[slot->second].suppliers.push_back({m, k});
        }
    }

    for (std::size_t k = 0; k < plan.directory.size(); ++k) {
        const NameSlot& slot = slots[slot_of_entry[k]];
        if (!slot.suppliers.empty())
            plan.directory[k].bytes = slot.suppliers.back();
    }
    plan.counts.resize(mods.size());
    for (std::size_t m = 0; m < mods.size(); ++m)
        plan.entries.emplace_back(mods[m].size());
    for (const NameSlot& slot : slots) {
        if (slot.suppliers.empty())
            continue;
        const EntryOrigin winner = slot.suppliers.back();
        const SourceEntry& winning = mods[winner.mod][winner.entry];
        for (const EntryOrigin& supplier : slot.suppliers) {
            const SourceEntry& supplied = mods[supplier.mod][supplier.entry];
            ModEntryPlan& entry = plan.entries[supplier.mod][supplier.entry];
            ModCounts& counts = plan.counts[supplier.mod];
            ++counts.supplies;
            if (slot.entry >= base.size()) {
                entry.use = EntryUse::adds;
                ++counts.adds;
            } else if (same_bytes(supplied, base[slot.entry])) {
                entry.use = EntryUse::same_as_base;
                ++counts.same_as_base;
            } else {
                entry.use = EntryUse::replaces;
                ++counts.replaces;
            }
            entry.winner = winner.mod;
            entry.winners_bytes = supplier == winner || same_bytes(supplied, winning);
        }
        if (plan.entries[winner.mod][winner.entry].use != EntryUse::same_as_base)
            ++plan.counts[winner.mod].wins;
        if (slot.suppliers.size() < 2)
            continue;
        SharedEntry shared{slot.entry, {}, same_bytes(slot, mods), {}};
        for (const EntryOrigin& supplier : slot.suppliers) {
            shared.suppliers.push_back(supplier.mod);
            if (!plan.entries[supplier.mod][supplier.entry].winners_bytes)
                shared.losers.push_back(supplier.mod);
        }
        plan.shared.push_back(std::move(shared));
    }
    return plan;
}

bool has_conflict(const OverlayPlan& plan)
{
    return std::any_of(plan.shared.begin(), plan.shared.end(),
                       [](const SharedEntry& shared) { return !shared.same_bytes; });
}
