// The entries of two archives paired by name for velarc diff: the first
// entry of a name in one with the first of that name in the other, the
// second with the second, and so on.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

struct NamePairing {
    std::vector<std::pair<std::size_t, std::size_t>> common; // in the first archive's order
    std::vector<std::size_t> only_first;                     // in the first archive's order
    std::vector<std::size_t> only_second;                    // in the second archive's order
    bool order_differs = false; // the common entries stand in another order in the second
};

NamePairing pair_by_name(std::span<const std::string> first, std::span<const std::string> second);
