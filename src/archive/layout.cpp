#include "archive/layout.h"

void lay_out(std::span<DirectoryEntry> entries)
{
    std::uint64_t offset = first_data_offset(entries.size());
    for (DirectoryEntry& entry : entries) {
        entry.offset = static_cast<std::uint32_t>(offset);
        offset += entry.size;
    }
}
