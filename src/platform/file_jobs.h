// Jobs' work on files, beside a tool's own thread (work_ahead.h): none
// records a status in the run or moves a byte file that the tool's thread
// uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/byte_file.h"
#include "platform/status.h"

// The files that jobs make ahead of the tool's turn are held in slots, one
// for each job of a window: an interrupt removes the files held before the
// process ends, so that none is left of an entry after the tool's own.
inline constexpr std::size_t made_file_slots = 64;

// Standard output's file, as the tool's thread finds it before the jobs
// start, when it is a plain file: no job reads it ahead, since it holds the
// lines that the tool's thread has written so far and is still to write.
class StandardOutputFile {
  public:
    StandardOutputFile();
    // Whether the open file `handle` is it.
    bool is(std::intptr_t handle) const;

  private:
    std::uint64_t volume_ = 0;
    std::uint64_t index_ = 0;
    bool plain_ = false;
    bool unidentified_ = false; // a file that may be any: none is read ahead
};

// Reads the file `name` whole into `bytes`, opened for reading and writing as
// file_open_existing opens it, and closes it; short_read when it holds fewer,
// sharing_violation, unread, when it is `output`.
Status read_file_ahead(const std::string& name, std::span<std::byte> bytes, const StandardOutputFile& output);

// Opens `name` as read_file_ahead does, some files before its read, and asks
// the system to begin reading it into its cache, so that its read from the
// disk runs beside the reads of the files before it, in none of the tool's
// memory. Returns the open file, or -1 when it does not open (its read then
// opens it once more, and meets why).
std::intptr_t open_file_ahead(const std::string& name);
// Reads the file that open_file_ahead opened, as read_file_ahead does.
Status read_file_ahead(std::intptr_t opened, std::span<std::byte> bytes, const StandardOutputFile& output);
// Closes a file that open_file_ahead opened and that is not read.
void close_file_ahead(std::intptr_t opened);

// Files read whole on jobs while the tool's thread writes a file of its own,
// which none of them may be: its bytes are the tool's to tell as they stand
// when it comes to the file.
class WholeFileReading {
  public:
    // Identifies `written`, open, on the tool's thread.
    explicit WholeFileReading(ByteFile& written);

    // Where the file's `length` bytes go, with room for one byte more; false
    // when they have no room.
    using Room = std::function<bool(std::uint64_t length, std::span<std::byte>& bytes)>;

    // Opens `name` for reading alone, as file_open_for_reading opens it,
    // measures it, reads it whole into what `room` gives and closes it. Ok
    // only for a plain file that is not the written file under any name,
    // that `room` takes, and that ends at its length; what is no plain file
    // is not even opened.
    Status read(const std::string& name, const Room& room) const;

  private:
    Status read_open(std::intptr_t handle, const Room& room) const;

    std::uint64_t written_volume_ = 0;
    std::uint64_t written_index_ = 0;
    bool written_known_ = false;
};

// A thread's buffer for the bytes of a shared file, with the piece of the file
// that it holds: read whole, so that the next small entries that lie in it
// need no read of their own.
struct HeldPiece {
    std::span<std::byte> buffer;
    std::uint64_t offset = 0; // where the bytes held begin in the file
    std::size_t size = 0;     // the bytes held
};

// An open byte file that several threads read at offsets at once, through a
// handle of their own.
class SharedReading {
  public:
    explicit SharedReading(ByteFile& file);
    ~SharedReading();
    SharedReading(const SharedReading&) = delete;
    SharedReading& operator=(const SharedReading&) = delete;
    bool open() const { return open_; }

    // Creates `name` only where no file has the name (file_exists when one
    // has; a symbolic link there too), held in `slot` (below made_file_slots)
    // until keep_made_file or remove_made_file, and fills it with `size`
    // bytes from `offset` on, then closes it. `name` stays as it is while
    // held. Bytes that `piece` holds go through it, more go inside the kernel
    // where the system can. `made` tells whether the file was made, also
    // when a later step failed.
    Status write_new_file(std::size_t slot, const std::string& name, std::uint64_t offset, std::uint64_t size,
                          HeldPiece& piece, bool& made) const;

  private:
    std::intptr_t handle_ = -1;
    bool open_ = false;
};

// The file that write_new_file made and holds in `slot` stays, or goes; the
// slot is free again.
void keep_made_file(std::size_t slot);
void remove_made_file(std::size_t slot);
