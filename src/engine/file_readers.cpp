#include "engine/file_readers.h"

#include <algorithm>
#include <utility>

#include "archive/game_piece.h"

namespace {

// How far readers may be ahead of the writer: in files, and in the bytes
// that they may hold for it, counting a file not read yet as the largest
// that a reader takes, the game's own limit. A larger file the writer copies
// itself, straight from the file.
constexpr std::size_t readers_window = 64;
constexpr std::size_t readers_bytes = std::size_t{4} << 20;
constexpr std::size_t largest_read_ahead = game_piece_size;

} // namespace

FileReaders::FileReaders(std::vector<std::string> files, unsigned workers, ByteFile& out)
    : files_(std::move(files)), reading_(out), slots_(readers_window),
      crew_(workers, readers_window, [this](std::size_t job, unsigned /*worker*/) { read(job); })
{
    offer_ahead();
}

void FileReaders::read(std::size_t job)
{
    Slot& slot = slots_[job % readers_window];
    slot.status = reading_.read(files_[job], [&](std::uint64_t length, std::span<std::byte>& bytes) {
        if (length > largest_read_ahead)
            return false;
        slot.size = static_cast<std::size_t>(length);
        slot.bytes = std::make_unique_for_overwrite<std::byte[]>(slot.size + 1);
        bytes = std::span(slot.bytes.get(), slot.size + 1);
        return true;
    });
}

void FileReaders::offer_ahead()
{
    // What the files offered and not yet taken may hold.
    std::size_t held = 0;
    for (std::size_t job = next_; job < offered_; ++job)
        held += crew_.done(job) ? slots_[job % readers_window].size : largest_read_ahead;
    const std::size_t end = std::min(files_.size(), next_ + readers_window - 1);
    for (; offered_ < end && (offered_ == next_ || held + largest_read_ahead <= readers_bytes); ++offered_)
        held += largest_read_ahead;
    crew_.offer(offered_);
}

std::optional<std::span<const std::byte>> FileReaders::next(const std::string& file)
{
    // The file before is written: its bytes go.
    if (next_ > 0 && !ended_)
        slots_[(next_ - 1) % readers_window] = {};
    if (ended_ || next_ == files_.size() || files_[next_] != file) {
        crew_.stop();
        ended_ = true;
        return std::nullopt;
    }
    offer_ahead();
    const std::size_t job = next_++;
    crew_.await(job);
    const Slot& slot = slots_[job % readers_window];
    if (slot.status != Status::ok)
        return std::nullopt;
    return std::span<const std::byte>(slot.bytes.get(), slot.size);
}
