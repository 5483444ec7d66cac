// The count of a copy's bytes, told to the caller's Events as it moves, and
// the caller's say whether the work goes on: a count lives for one copy (or
// one comparison), which tells its start, each piece and its end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/outcome.h"
#include "platform/byte_file.h"

class ProgressCount {
  public:
    // Starts the count of `total` bytes (0: no one asked for the total).
    ProgressCount(Events& events, std::uint64_t total);
    ProgressCount(const ProgressCount&) = delete;
    ProgressCount& operator=(const ProgressCount&) = delete;
    // Tells the end.
    ~ProgressCount();

    // The entry whose bytes come next; false once the caller cancels.
    bool entry(std::string_view name);
    // Counts bytes done; false once the caller cancels.
    bool advance(std::uint64_t bytes);
    // Whether the caller has cancelled the work.
    bool cancelled() const { return cancelled_; }

  private:
    bool tell();

    Events& events_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
    std::string entry_;
    bool cancelled_ = false;
};

// As file_copy, counting the bytes as they go, in slices so that the count
// moves within a large entry. A cancelled copy stops at a slice's end and
// gives Status::ok: the caller asks cancelled().
CopyResult copy_counted(ProgressCount& count, ByteFile& from, ByteFile& to, std::uint64_t size);
