// The one codec of an archive's count and directory: how the 4-byte count
// and the 24-byte entries stand in the file (32-bit little-endian integers,
// the 16-byte name field as it is). Every tool reads and writes them here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "archive/byte_reader.h"
#include "archive/directory_entry.h"

std::array<std::byte, entry_count_size> encode_count(std::uint32_t count);
std::uint32_t decode_count(std::span<const std::byte, entry_count_size> bytes);

// One entry from the 24 bytes that the directory holds for it.
DirectoryEntry decode_entry(std::span<const std::byte, sizeof(DirectoryEntry)> bytes);

// The entries as the directory holds them, and the bytes to read entries into:
// the entry's layout in memory is the file's (directory_entry.h).
std::span<const std::byte> directory_bytes(std::span<const DirectoryEntry> entries);
std::span<std::byte> directory_bytes(std::span<DirectoryEntry> entries);

// The count from where `archive` stands, and written where `archive` stands.
template <ByteReader File> ReadStatus<File> read_count(File& archive, std::uint32_t& count)
{
    std::array<std::byte, entry_count_size> bytes{};
    const ReadStatus<File> status = file_read(archive, bytes);
    if (status == ReadStatus<File>{})
        count = decode_count(bytes);
    return status;
}

template <ByteWriter File> WriteStatus<File> write_count(File& archive, std::uint32_t count)
{
    return file_write(archive, encode_count(count));
}

// Entries read from, and written to, where `archive` stands.
template <ByteReader File> ReadStatus<File> read_entries(File& archive, std::span<DirectoryEntry> entries)
{
    return file_read(archive, directory_bytes(entries));
}

template <ByteWriter File>
WriteStatus<File> write_entries(File& archive, std::span<const DirectoryEntry> entries)
{
    return file_write(archive, directory_bytes(entries));
}
