// The layout of a new archive: the data end to end in directory order, from
// the first data offset on, and the length that no archive may reach.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "archive/directory_entry.h"

// The unpacker positions its byte file at every entry's data, and a byte
// file's positions are signed 32-bit numbers (position_limit in
// platform/byte_file.h, which a test holds equal): an archive stays below 2 GiB.
inline constexpr std::uint64_t archive_length_limit = std::uint64_t{1} << 31;

// Whether an archive of `entry_count` entries and `data_size` bytes of data
// in all stays below the limit: the one guard of every new archive's count,
// and of its data where their size is known before they are written.
constexpr bool archive_fits(std::uint64_t entry_count, std::uint64_t data_size = 0)
{
    return entry_count < archive_length_limit && data_size < archive_length_limit &&
           first_data_offset(entry_count) + data_size < archive_length_limit;
}

// What velarc tells of a new archive that would not stay below the limit.
inline constexpr std::string_view too_large_message =
    "the new archive would reach 2 GiB, more than a 32-bit position can reach";

// Gives each entry the offset where its data begin, end to end in the order
// of `entries` from `offset` on (first_data_offset of the archive's count for
// its first entry), and returns where the data after theirs begin. The
// entries' sizes must fit (archive_fits).
std::uint64_t lay_out(std::span<DirectoryEntry> entries, std::uint64_t offset);
