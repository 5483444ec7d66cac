/*
 * Sorts the indices of both lists by name, walks the two orders side by side like a merge, then
 * sorts the results back into archive order. Names stay where they are; only indices move.
 */
#include "velarc/name_pairing.h"

#include <algorithm>
#include <numeric>

namespace {

// The indices sorted by name; those of one name keep their order.
std::vector<std::size_t> by_name(std::span<const std::string> names)
{
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
    return order;
}

} // namespace

NamePairing pair_by_name(std::span<const std::string> first, std::span<const std::string> second)
{
    const std::vector<std::size_t> a = by_name(first);
    const std::vector<std::size_t> b = by_name(second);
    NamePairing pairing;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() || j < b.size()) {
        // A side that has run out is tested before its index is read. Equal names move both sides
        // on by one, so two entries "a" against three give two pairs and leave the third in
        // only_second.
        if (j == b.size() || (i < a.size() && first[a[i]] < second[b[j]]))
            pairing.only_first.push_back(a[i++]);
        else if (i == a.size() || second[b[j]] < first[a[i]])
            pairing.only_second.push_back(b[j++]);
        else
            pairing.common.emplace_back(a[i++], b[j++]);
    }
    std::sort(pairing.common.begin(), pairing.common.end());
    std::sort(pairing.only_first.begin(), pairing.only_first.end());
    std::sort(pairing.only_second.begin(), pairing.only_second.end());
    // The pairs now rise by their first index. {x, y} against {y, x} gives (0, 1), (1, 0), whose
    // second indices fall, so the order differs.
    pairing.order_differs = !std::is_sorted(pairing.common.begin(), pairing.common.end(),
                                            [](const auto& x, const auto& y) { return x.second < y.second; });
    return pairing;
}
