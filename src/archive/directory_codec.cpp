/*
 * Converts the count byte by byte with shifts, but takes directory entries as raw memory, relying
 * on the layout and endianness asserts in directory_entry.h.
 */
#include "archive/directory_codec.h"

#include <cstring>

std::array<std::byte, entry_count_size> encode_count(std::uint32_t count)
{
    std::array<std::byte, entry_count_size> bytes{};
    // Lowest byte first: a count of 258 (0x102) becomes 02 01 00 00.
    for (std::size_t k = 0; k < bytes.size(); ++k)
        bytes.at(k) = static_cast<std::byte>((count >> (8 * k)) & 0xFFU);
    return bytes;
}

std::uint32_t decode_count(std::span<const std::byte, entry_count_size> bytes)
{
    std::uint32_t count = 0;
    // Each byte is widened to 32 bits before the shift, so the fourth, shifted by 24, stays in
    // unsigned arithmetic.
    for (std::size_t k = 0; k < bytes.size(); ++k)
        count |= std::to_integer<std::uint32_t>(bytes[k]) << (8 * k);
    return count;
}

DirectoryEntry decode_entry(std::span<const std::byte, sizeof(DirectoryEntry)> bytes)
{
    DirectoryEntry entry;
    // Copied rather than cast, because the span's bytes need not be aligned for a DirectoryEntry.
    std::memcpy(&entry, bytes.data(), sizeof entry);
    return entry;
}

// A view, not a copy: it is valid only while the entries' storage is.
std::span<const std::byte> directory_bytes(std::span<const DirectoryEntry> entries)
{
    return std::as_bytes(entries);
}

std::span<std::byte> directory_bytes(std::span<DirectoryEntry> entries)
{
    return std::as_writable_bytes(entries);
}
