#include "velarc/file_readers.h"

#include <algorithm>
#include <utility>

namespace {

// How far readers may be ahead of the writer: in files, and in the bytes
// that they hold for it. A larger file than the game's own limit the writer
// copies itself, straight from the file.
constexpr std::size_t readers_window = 64;
constexpr std::size_t readers_bytes = std::size_t{4} << 20;
constexpr std::uint64_t largest_read_ahead = 276004;

} // namespace

FileReaders::FileReaders(std::vector<std::string> files, unsigned workers, ByteFile& out)
    : files_(std::move(files)), reading_(out), slots_(readers_window),
      crew_(workers, readers_window, [this](std::size_t job, unsigned /*worker*/) { read(job); })
{
    crew_.offer(std::min(files_.size(), readers_window - 1));
}

void FileReaders::read(std::size_t job)
{
    Slot& slot = slots_[job % readers_window];
    slot.status = reading_.read(files_[job], [&](std::uint64_t length, std::span<std::byte>& bytes) {
        if (length > largest_read_ahead)
            return false;
        const auto size = static_cast<std::size_t>(length);
        if (held_.fetch_add(size) + size > readers_bytes) {
            held_.fetch_sub(size);
            return false;
        }
        slot.bytes = std::make_unique_for_overwrite<std::byte[]>(size);
        slot.size = size;
        bytes = std::span(slot.bytes.get(), size);
        return true;
    });
}

void FileReaders::release(std::size_t job)
{
    Slot& slot = slots_[job % readers_window];
    held_.fetch_sub(slot.size);
    slot.bytes.reset();
    slot.size = 0;
}

std::optional<std::span<const std::byte>> FileReaders::next(const std::string& file)
{
    if (next_ > 0 && !ended_)
        release(next_ - 1);
    if (ended_ || next_ == files_.size() || files_[next_] != file) {
        crew_.stop();
        ended_ = true;
        return std::nullopt;
    }
    const std::size_t job = next_++;
    // Once the memory is taken, a file offered now would find no room.
    crew_.offer(held_.load() < readers_bytes ? std::min(files_.size(), job + readers_window - 1) : job + 1);
    crew_.await(job);
    const Slot& slot = slots_[job % readers_window];
    if (slot.status != Status::ok)
        return std::nullopt;
    return std::span<const std::byte>(slot.bytes.get(), slot.size);
}
