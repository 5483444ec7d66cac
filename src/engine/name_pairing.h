// The entries of two archives paired by name for velarc diff: the first
// entry of a name in one with the first of that name in the other, the
// second with the second, and so on. The second archive's entries are held
// at 32 bytes each; the first archive's are met one at a time, as its
// directory is walked, so memory follows one archive only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "archive/directory_entry.h"

struct HeldEntry {
    NameField name{};
    std::uint32_t index = 0; // counted from 0 in the second archive
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t taken = 0; // in the first entry of a name: how many of that name are paired
};
static_assert(sizeof(HeldEntry) <= 32);

class NamePairing {
  public:
    // The second archive's entries, in directory order (room for `count`
    // made first, so that memory stays at 32 bytes an entry); then ready().
    void reserve(std::uint32_t count) { held_.reserve(count); }
    void hold(std::uint32_t index, const DirectoryEntry& entry);
    void ready();

    // The partner of the first archive's next entry named `name`, in the
    // order of its directory: none when the second has no more of that name.
    std::optional<HeldEntry> partner(std::string_view name);
    // Whether the second archive's entry `index`, named `name`, has a partner.
    bool paired(std::uint32_t index, std::string_view name) const;
    // Every entry unpaired again, for another walk of the first archive.
    void restart();

  private:
    std::vector<HeldEntry> held_; // sorted by name, those of one name in directory order
};
