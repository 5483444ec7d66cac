// Archive bytes written by hand, for comparing with what the tools write and
// for feeding them archives that the pack tool never writes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline std::string le32(std::uint32_t value)
{
    std::string bytes(4, '\0');
    for (std::size_t k = 0; k < 4; ++k)
        bytes[k] = static_cast<char>((value >> (8 * k)) & 0xFFU);
    return bytes;
}

// One 24-byte directory entry; `name` is padded with zero bytes to 16.
inline std::string entry(std::string name, std::uint32_t offset, std::uint32_t size)
{
    name.resize(16, '\0');
    return name + le32(offset) + le32(size);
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
