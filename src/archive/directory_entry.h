// The ARC archive layout: a 4-byte entry count, one 24-byte DirectoryEntry per
// file, then the files' bytes end to end. All integers are 32-bit little-endian.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

// Entries move to and from the archive as their 24 raw bytes, so the in-memory
// layout must be the file's layout: both target systems are little-endian.
static_assert(std::endian::native == std::endian::little);

using NameField = std::array<char, 16>;

struct DirectoryEntry {
    NameField name{};         // the file's name, then zero bytes
    std::uint32_t offset = 0; // absolute position of the entry's first data byte
    std::uint32_t size = 0;   // number of data bytes
};
static_assert(sizeof(DirectoryEntry) == 24);

inline constexpr std::uint32_t entry_count_size = 4;

// Where the data of entry 1 begin in an archive of `entry_count` entries.
constexpr std::uint64_t first_data_offset(std::uint64_t entry_count)
{
    return entry_count_size + sizeof(DirectoryEntry) * entry_count;
}

// The name up to its first dot (at most 12 characters of it), the dot, the next
// three characters, zero bytes to the end. A name without a dot keeps its first
// 16 bytes.
NameField encode_name_field(std::string_view file_name);

// The name that the field holds: the bytes before the first zero byte, all
// 16 when none is zero. As a view into the field, and as a string.
std::string_view name_field_text(const NameField& field);
std::string decode_name_field(const NameField& field);
