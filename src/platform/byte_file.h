// Byte files: plain streams of bytes by name, always open for reading and
// writing, with other openers allowed to read and write too. Every operation
// but file_bind records its failure in the I/O status (run.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct ByteFile {
    std::string name;
    bool bound = false;
    bool open = false;
    bool standard = false;     // stands for standard input or output
    std::intptr_t handle = -1; // the system's handle while open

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

// Creates the file, or cuts an existing one to length 0; position 0.
void file_create(ByteFile& file);

// Absolute position; at or beyond 2^31 is refused and the position stays.
void file_seek(ByteFile& file, std::int64_t offset);

// -1 with a failure status.
std::int32_t file_position(ByteFile& file);

// All of `buffer` or status 100; what did arrive stays.
void file_read(ByteFile& file, std::span<std::byte> buffer);

// All of `bytes` or status 101, straight to the file.
void file_write(ByteFile& file, std::span<const std::byte> bytes);

// A file standing for a standard stream stays open.
void file_close(ByteFile& file);

// Which file a name or an open file is, so that a tool can tell when two names
// reach the same file (links, other spellings of a path).
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
std::optional<FileIdentity> file_identity(const ByteFile& open_file);
std::optional<FileIdentity> file_identity(const std::string& name); // none when it does not exist
