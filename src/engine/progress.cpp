/*
 * Tells a caller's Events how far a copy has come and carries its refusal back. Constructor, entry
 * and advance all report through tell, and the destructor reports the end.
 */
#include "engine/progress.h"

#include <algorithm>

namespace {

// A copy goes in slices of this size, so that the count moves within a large entry.
constexpr std::uint64_t slice = std::uint64_t{16} << 20;

} // namespace

ProgressCount::ProgressCount(Events& events, std::uint64_t total) : events_(events), total_(total)
{
    tell();
}

ProgressCount::~ProgressCount()
{
    events_.progress({done_, total_, entry_, true});
}

bool ProgressCount::tell()
{
    // Once cancelled, the short circuit asks no more, so a later yes cannot revive the work.
    cancelled_ = cancelled_ || !events_.progress({done_, total_, entry_, false});
    return !cancelled_;
}

bool ProgressCount::entry(std::string_view name)
{
    entry_ = name;
    return tell();
}

bool ProgressCount::advance(std::uint64_t bytes)
{
    done_ += bytes;
    return tell();
}

CopyResult copy_counted(ProgressCount& count, ByteFile& from, ByteFile& to, std::uint64_t size)
{
    while (size > 0 && !count.cancelled()) {
        // 40 MiB go as 16, 16 and 8.
        const std::uint64_t part = std::min(size, slice);
        const CopyResult copied = file_copy(from, to, part);
        if (copied.status != Status::ok)
            return copied;
        size -= part;
        count.advance(part);
    }
    return {};
}
