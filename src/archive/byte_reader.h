// What the format's code reads and writes an archive through: a byte file's
// own operations, file_seek, file_read and file_write, found by argument-
// dependent lookup beside the file's type. The system's byte file
// (platform/byte_file.h) provides them, and so can bytes in memory, so that
// the format's code is tested without a file. Each returns the file's status
// type, whose value-initialized value means success.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

template <typename File>
concept ByteReader = requires(File& file, std::int64_t position, std::span<std::byte> bytes)
{
    {
        file_read(file, bytes)
        } -> std::same_as<decltype(file_seek(file, position))>;
};

template <typename File>
concept ByteWriter = requires(File& file, std::int64_t position, std::span<const std::byte> bytes)
{
    {
        file_write(file, bytes)
        } -> std::same_as<decltype(file_seek(file, position))>;
};

// The status that the file's operations return.
template <ByteReader File> using ReadStatus =
    decltype(file_read(std::declval<File&>(), std::span<std::byte>{}));
template <ByteWriter File> using WriteStatus =
    decltype(file_write(std::declval<File&>(), std::span<const std::byte>{}));
