// Byte files: plain streams of bytes by name, always open for reading and
// writing, with other openers allowed to read and write too. Every operation
// but file_bind returns its Status and also records a failure in the run's
// I/O status (io_status.h), so the tools check it at their places while velarc,
// which never ends at a check, looks at what each call returns.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/status.h"

class ByteFile {
  public:
    ByteFile() = default;
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;
    ~ByteFile(); // releases a handle left open when a harness unwinds the run

    // What only the operations below see.
    struct State {
        std::string name;
        bool open = false;
        bool standard = false;     // stands for standard input or output
        std::intptr_t handle = -1; // the system's handle while open
        // Where the file stands, once it is known to be a file that can be
        // positioned: then a positioning to where it stands, and the question
        // where it stands, need no system call.
        bool positionable = false;
        std::int64_t position = 0;
    };

  private:
    friend State& state_of(ByteFile& file);
    State state;
};

// Records the name up to its first zero byte. An empty name stands for standard
// input when opened, standard output when created. Never fails.
void file_bind(ByteFile& file, std::string_view name);

// Opens an existing file at position 0 without creating it.
Status file_open_existing(ByteFile& file);

// As file_open_existing, but for reading alone, so that a file the user may
// not write opens too.
Status file_open_for_reading(ByteFile& file);

// As file_open_for_reading, but a pipe or FIFO in the name's place waits for
// its writer instead of reading as empty, for file_read_to_end.
Status file_open_for_reading_all(ByteFile& file);

// Creates the file only where no file has its name; position 0. Unlike the
// other operations it only returns its failure, which tells the caller to
// take the longer way of file_create or file_create_plain.
Status file_create_new(ByteFile& file);

// Creates the file, or cuts an existing one to length 0; position 0. Follows
// a symbolic link in the name's place.
Status file_create(ByteFile& file);

// As file_create, but a symbolic link in the name's place is removed and a
// plain file made instead; where the link points is never touched.
Status file_create_plain(ByteFile& file);

// The first position that a file cannot be set to: positions are signed
// 32-bit numbers, as on the game's systems.
inline constexpr std::int64_t position_limit = std::int64_t{1} << 31;

// Absolute position; outside 0 to position_limit - 1 it is refused and the
// position stays.
Status file_seek(ByteFile& file, std::int64_t offset);

// -1 with a failure status.
std::int64_t file_position(ByteFile& file);

// The file's length in bytes; -1 with a failure status.
std::int64_t file_length(ByteFile& file);

// The name that file_bind recorded.
const std::string& file_name(ByteFile& file);

// All of `buffer` or a short read; what did arrive stays.
Status file_read(ByteFile& file, std::span<std::byte> buffer);

// Every byte from where the file stands to its end, however the file
// delivers them: a plain file, a pipe, a FIFO or standard input.
Status file_read_to_end(ByteFile& file, std::string& text);

// All of `bytes` or a short write, straight to the file.
Status file_write(ByteFile& file, std::span<const std::byte> bytes);

// As file_write, but a failure is only returned, with the bytes taken before
// it, so that a caller that joined the bytes of several files can tell in
// which of them it lies.
Status file_write_joined(ByteFile& file, std::span<const std::byte> bytes, std::size_t& taken);

// Cuts the file to `length` bytes, where it then stands; a failure is only
// returned.
Status file_cut(ByteFile& file, std::int64_t length);

// A file standing for a standard stream stays open.
Status file_close(ByteFile& file);

// An open file's bytes read at positions of their own, which leave where
// the file stands alone: several threads may read through one at once
// (pread; ReadFile with an OVERLAPPED offset, on a second handle of the
// file). Its failures are only returned: the run's I/O status is one
// thread's.
class PositionedFile {
  public:
    PositionedFile() = default;
    PositionedFile(const PositionedFile&) = delete;
    PositionedFile& operator=(const PositionedFile&) = delete;
    ~PositionedFile(); // closes its handle

    struct State {
        bool open = false;
        std::intptr_t handle = -1;
    };

  private:
    friend State& state_of(PositionedFile& file);
    friend const State& state_of(const PositionedFile& file);
    State state;
};

// Opens `positioned` on the open `file`, which may be closed before it.
Status file_open_positioned(ByteFile& file, PositionedFile& positioned);

// All of `buffer` from `offset` on, or short_read when the file ends first.
Status file_read_at(const PositionedFile& file, std::uint64_t offset, std::span<std::byte> buffer);

// How a copy ended: its status, and whether a failure came from reading
// (otherwise from writing).
struct CopyResult {
    Status status = Status::ok;
    bool reading = false;
};

// Copies `size` bytes from where `from` stands to where `to` stands, which
// must be the end of `to`: a large file inside the kernel where the system
// can, in pieces of a GiB, anything else through the one copy buffer, in
// pieces of its size. Either way a piece that the source ends in leaves
// nothing of it in `to`, and the first failure ends the copy.
CopyResult file_copy(ByteFile& from, ByteFile& to, std::uint64_t size);

// Whether `name` reaches the file open in `open_file`, under another name or
// through a link.
bool file_reaches(const std::string& name, ByteFile& open_file);

// Whether standard output goes to a plain file on the file system that holds
// `path`, so that the bytes written to either take room that the other needs.
bool standard_output_shares_volume(const std::string& path);

// A value's bytes as they lie in memory, for moving a record in one piece.
template <typename T> std::span<const std::byte> bytes_of(const T& value)
{
    return std::as_bytes(std::span(&value, 1));
}
template <typename T> std::span<std::byte> bytes_of(T& value)
{
    return std::as_writable_bytes(std::span(&value, 1));
}
