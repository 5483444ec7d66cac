/*
 * Matches entries of equal names by rank: hold() collects them, ready() sorts them, and partner()
 * and paired() then find a name's run by binary search, so neither works before the sort. The
 * run's first entry carries the count handed out, which partner() raises and paired() reads.
 */
#include "engine/name_pairing.h"

#include <algorithm>

namespace {

std::string_view name_of(const HeldEntry& entry)
{
    return name_field_text(entry.name);
}

bool before(const HeldEntry& a, const HeldEntry& b)
{
    return name_of(a) < name_of(b) || (name_of(a) == name_of(b) && a.index < b.index);
}

} // namespace

void NamePairing::hold(std::uint32_t index, const DirectoryEntry& entry)
{
    held_.push_back({entry.name, index, entry.offset, entry.size, 0});
}

void NamePairing::ready()
{
    std::sort(held_.begin(), held_.end(), before);
}

std::optional<HeldEntry> NamePairing::partner(std::string_view name)
{
    const auto first =
        std::lower_bound(held_.begin(), held_.end(), name,
                         [](const HeldEntry& entry, std::string_view n) { return name_of(entry) < n; });
    if (first == held_.end() || name_of(*first) != name)
        return std::nullopt;
    const auto taken = static_cast<std::size_t>(first->taken);
    if (taken >= static_cast<std::size_t>(held_.end() - first) ||
        name_of(first[static_cast<std::ptrdiff_t>(taken)]) != name)
        return std::nullopt;
    // Only the run's first entry is counted up: with three of one name held, a count of 1 hands
    // out the second and becomes 2.
    ++first->taken;
    return first[static_cast<std::ptrdiff_t>(taken)];
}

bool NamePairing::paired(std::uint32_t index, std::string_view name) const
{
    const auto first =
        std::lower_bound(held_.begin(), held_.end(), name,
                         [](const HeldEntry& entry, std::string_view n) { return name_of(entry) < n; });
    // A run is ordered by index, so the distance from `first` is this entry's rank; rank 1 is
    // paired once the count reaches 2.
    const auto at = std::lower_bound(first, held_.end(), index, [&](const HeldEntry& entry, std::uint32_t i) {
        return name_of(entry) == name && entry.index < i;
    });
    return first != held_.end() && name_of(*first) == name &&
           static_cast<std::uint64_t>(at - first) < first->taken;
}

void NamePairing::restart()
{
    for (HeldEntry& entry : held_)
        entry.taken = 0;
}
