/*
 * Keeps a running sum, so a directory laid out in pieces continues from the returned offset.
 */
#include "archive/layout.h"

std::uint64_t lay_out(std::span<DirectoryEntry> entries, std::uint64_t offset)
{
    for (DirectoryEntry& entry : entries) {
        entry.offset = static_cast<std::uint32_t>(offset);
        offset += entry.size;
    }
    return offset;
}
