// Archive bytes written by hand, for comparing with what the tools write and
// for feeding them archives that the pack tool never writes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "archive/directory_codec.h"

// A count as the archive holds it.
inline std::string le32(std::uint32_t value)
{
    const auto bytes = encode_count(value);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// One 24-byte directory entry; `name` is padded with zero bytes to 16.
inline std::string entry(std::string name, std::uint32_t offset, std::uint32_t size)
{
    DirectoryEntry row{{}, offset, size};
    name.resize(row.name.size(), '\0');
    std::copy(name.begin(), name.end(), row.name.begin());
    const auto bytes = directory_bytes(std::span<const DirectoryEntry>(&row, 1));
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

struct TableEntry {
    std::string name; // the raw field, padded with zero bytes to 16
    std::uint32_t offset;
    std::uint32_t size;
};

// The count, the entries as given, then `data` from the first data offset on.
inline std::string archive_of(const std::vector<TableEntry>& entries, const std::string& data)
{
    std::string bytes = le32(static_cast<std::uint32_t>(entries.size()));
    for (const TableEntry& row : entries)
        bytes += entry(row.name, row.offset, row.size);
    return bytes + data;
}

// An archive as bindle lays one out: the files' data end to end, in this order.
inline std::string packed(const std::vector<std::pair<std::string, std::string>>& files)
{
    std::vector<TableEntry> entries;
    std::string data;
    auto offset = static_cast<std::uint32_t>(4 + 24 * files.size());
    for (const auto& [name, bytes] : files) {
        entries.push_back({name, offset, static_cast<std::uint32_t>(bytes.size())});
        offset += static_cast<std::uint32_t>(bytes.size());
        data += bytes;
    }
    return archive_of(entries, data);
}
