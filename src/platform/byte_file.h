// Byte files: plain streams of bytes by name, always open for reading and
// writing, with other openers allowed to read and write too. Every operation
// but file_bind records its failure in the I/O status (run.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_identity.h"

struct ByteFile {
    std::string name;
    bool open = false;
    bool standard = false;     // stands for standard input or output
    std::intptr_t handle = -1; // the system's handle while open
    // Where the file stands, once it is known to be a file that can be
    // positioned: then a positioning to where it stands, and the question
    // where it stands, need no system call.
    bool positionable = false;
    std::int64_t position = 0;
    std::optional<FileIdentity> identity; // once file_reaches has asked

    ByteFile() = default;
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;
    ~ByteFile(); // releases a handle left open when a harness unwinds the run
};

// Records the name up to its first zero byte. An empty name stands for standard
// input when opened, standard output when created. Never fails.
void file_bind(ByteFile& file, std::string_view name);

// Opens an existing file at position 0 without creating it.
void file_open_existing(ByteFile& file);

// Creates the file, or cuts an existing one to length 0; position 0. Follows
// a symbolic link in the name's place.
void file_create(ByteFile& file);

// As file_create, but a symbolic link in the name's place is removed and a
// plain file made instead; where the link points is never touched.
void file_create_plain(ByteFile& file);

// The first position that a file cannot be set to: positions are signed
// 32-bit numbers, as on the game's systems.
inline constexpr std::int64_t position_limit = std::int64_t{1} << 31;

// Absolute position; outside 0 to position_limit - 1 it is refused and the
// position stays.
void file_seek(ByteFile& file, std::int64_t offset);

// -1 with a failure status.
std::int64_t file_position(ByteFile& file);

// The file's length in bytes; -1 with a failure status.
std::int64_t file_length(ByteFile& file);

// All of `buffer` or a short read; what did arrive stays.
void file_read(ByteFile& file, std::span<std::byte> buffer);

// All of `bytes` or a short write, straight to the file.
void file_write(ByteFile& file, std::span<const std::byte> bytes);

// A file standing for a standard stream stays open.
void file_close(ByteFile& file);

// Copies `size` bytes from where `from` stands to where `to` stands, through
// the one copy buffer, checking each read at `read_place` and each write at
// `write_place` (run.h's io_check).
void file_copy(ByteFile& from, ByteFile& to, std::uint64_t size, std::uint32_t read_place,
               std::uint32_t write_place);

// Whether `name` reaches the file open in `open_file`, under another name or
// through a link.
bool file_reaches(const std::string& name, ByteFile& open_file);

// A value's bytes as they lie in memory, for moving a record in one piece.
template <typename T> std::span<const std::byte> bytes_of(const T& value)
{
    return std::as_bytes(std::span(&value, 1));
}
template <typename T> std::span<std::byte> bytes_of(T& value)
{
    return std::as_writable_bytes(std::span(&value, 1));
}
