/*
 * Steps through a directory one entry at a time, refilling a buffer of at most 4096 entries
 * whenever next_ reaches a multiple of that. The constructor first limits the claimed count to
 * what the length can hold, so a false count cannot enlarge the buffer. A failed seek or read
 * stays in status_ and ends the walk.
 */
#include "archive/directory_walker.h"

#include "archive/directory_codec.h"

#include <algorithm>

namespace {

// A few reads for a large directory, and under 100 KB of memory.
constexpr std::uint32_t piece_entries = 4096;

} // namespace

DirectoryWalker::DirectoryWalker(ByteFile& archive, std::uint64_t archive_length, std::uint32_t count)
    : archive_(archive), archive_length_(archive_length), count_(count),
      held_(static_cast<std::uint32_t>(std::min<std::uint64_t>(
          count, archive_length < entry_count_size
                     ? 0
                     : (archive_length - entry_count_size) / sizeof(DirectoryEntry)))),
      piece_(std::min(held_, piece_entries))
{
}

bool DirectoryWalker::advance()
{
    if (status_ != Status::ok || next_ == held_)
        return false;
    if (next_ % piece_entries == 0) {
        const auto entries = std::span(piece_).first(std::min<std::size_t>(piece_.size(), held_ - next_));
        // Seeking for each piece lets the caller move the file's position between calls. Entry
        // 4096 stands at 4 + 24 * 4096 = 98308.
        status_ = file_seek(archive_, static_cast<std::int64_t>(first_data_offset(next_)));
        if (status_ == Status::ok)
            status_ = read_entries(archive_, entries);
        if (status_ != Status::ok)
            return false;
    }
    // Moves only after a successful read, so a failure leaves the current entry's index unchanged.
    ++next_;
    return true;
}

// Needs an earlier successful advance(), since next_ - 1 wraps at 0. With 5000 held and entry 4096
// current, it gives the 903 entries from buffer place 1.
std::span<const DirectoryEntry> DirectoryWalker::ahead() const
{
    const std::uint32_t current = next_ - 1;
    const std::uint32_t piece_start = current - current % piece_entries;
    const auto piece_end = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(held_, std::uint64_t{piece_start} + piece_entries));
    return std::span(piece_).subspan(current % piece_entries + 1, piece_end - current - 1);
}
