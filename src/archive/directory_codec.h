// The one codec of an archive's count and directory: how the 4-byte count
// and the 24-byte entries stand in the file (32-bit little-endian integers,
// the 16-byte name field as it is). Every tool reads and writes them here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "archive/directory_entry.h"
#include "platform/byte_file.h"

std::array<std::byte, entry_count_size> encode_count(std::uint32_t count);
std::uint32_t decode_count(std::span<const std::byte, entry_count_size> bytes);

// One entry from the 24 bytes that the directory holds for it.
DirectoryEntry decode_entry(std::span<const std::byte, sizeof(DirectoryEntry)> bytes);

// The entries as the directory holds them, and the bytes to read entries into:
// the entry's layout in memory is the file's (directory_entry.h).
std::span<const std::byte> directory_bytes(std::span<const DirectoryEntry> entries);
std::span<std::byte> directory_bytes(std::span<DirectoryEntry> entries);

// The count from where `archive` stands, and written where `archive` stands.
Status read_count(ByteFile& archive, std::uint32_t& count);
Status write_count(ByteFile& archive, std::uint32_t count);
// Entries read from, and written to, where `archive` stands.
Status read_entries(ByteFile& archive, std::span<DirectoryEntry> entries);
Status write_entries(ByteFile& archive, std::span<const DirectoryEntry> entries);
