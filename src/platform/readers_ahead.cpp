#include "platform/readers_ahead.h"

#include <algorithm>
#include <utility>

#include "system.h"

namespace {

// How many files before its read a file of a known size is opened, with a
// hint to the system to read it into its cache: from the disk, the reads of
// files so far apart run side by side, beyond what the ring's bytes hold.
// Only files from a size on, where the disk's wait is long enough to pay for
// it.
constexpr std::size_t opened_before = 16;
constexpr std::uint64_t opened_from = std::uint64_t{128} << 10;

bool opened_ahead(const FileAhead& file)
{
    return !file.own && file.size && *file.size >= opened_from && *file.size <= ReadersAhead::largest;
}

// The room of a file in the ring: its size, or for a file given none its
// length as it is now, with the byte more that tells a file grown since;
// none for a larger file than the largest, no plain file, or the tool's own.
std::optional<std::size_t> room_of(const FileAhead& file)
{
    if (file.own)
        return std::nullopt;
    if (file.size)
        return *file.size <= ReadersAhead::largest ? std::optional(static_cast<std::size_t>(*file.size))
                                                   : std::nullopt;
    const auto length = sys::plain_file_length(file.path);
    if (!length || *length > ReadersAhead::largest)
        return std::nullopt;
    return static_cast<std::size_t>(*length) + 1;
}

} // namespace

ReadersAhead::ReadersAhead(std::vector<FileAhead> files, unsigned workers, bool joined, ByteFile* written)
    : files_(std::move(files)), rooms_(rooms_of(files_)), joined_(joined), ring_size_(ring_size()),
      ring_(new std::byte[ring_size_]), slots_(window), opened_(window + opened_before, -1),
      crew_(workers, window, [this](std::size_t job, unsigned /*worker*/) { read(job); })
{
    if (written != nullptr)
        measured_.emplace(*written);
}

ReadersAhead::~ReadersAhead()
{
    end();
}

void ReadersAhead::end()
{
    crew_.stop();
    ended_ = true;
    for (std::intptr_t& opened : opened_)
        if (opened != -1)
            close_file_ahead(std::exchange(opened, -1));
}

// The files given a size take it; the first window's others are measured
// now, each later one by the reader of the file a window before it.
std::vector<std::optional<std::size_t>> ReadersAhead::rooms_of(const std::vector<FileAhead>& files)
{
    std::vector<std::optional<std::size_t>> rooms(files.size());
    for (std::size_t k = 0; k < files.size(); ++k)
        if (files[k].size || k < measured_before)
            rooms[k] = room_of(files[k]);
    return rooms;
}

// No more than the files of one window take, with the end of the ring that
// one of them may leave unused, so that small files touch few of its pages;
// a file still to be measured may take the largest.
std::size_t ReadersAhead::ring_size() const
{
    const auto room = [&](std::size_t k) -> std::uint64_t {
        if (rooms_[k])
            return *rooms_[k];
        return !files_[k].size && k >= measured_before ? largest + 1 : 0;
    };
    std::uint64_t in_window = 0;
    std::uint64_t most = 0;
    std::uint64_t most_one = 0;
    for (std::size_t k = 0; k < rooms_.size(); ++k) {
        in_window += room(k);
        if (k >= window)
            in_window -= room(k - window);
        most = std::max(most, in_window);
        most_one = std::max<std::uint64_t>(most_one, room(k));
    }
    return static_cast<std::size_t>(std::min<std::uint64_t>(ring_bytes, most + most_one));
}

void ReadersAhead::offer_ahead(std::size_t index)
{
    const std::size_t end = std::min(files_.size(), index + window - 1);
    for (; offered_ < end; ++offered_) {
        // A file measured by a reader is offered once that reader is done.
        if (!files_[offered_].size && offered_ >= measured_before && !crew_.done(offered_ - measured_before))
            break;
        if (!rooms_[offered_])
            break;
        // An opened file is offered only once the reader that opens it is
        // done, so that its read finds it opened or opens it itself, never
        // both; its place is free again once its read is done.
        if (offered_ >= opened_before && opened_ahead(files_[offered_]) &&
            !crew_.done(offered_ - opened_before))
            break;
        const std::size_t size = *rooms_[offered_];
        Reading slot{next_byte_, size, size};
        if (slot.begin + slot.size > ring_size_) {
            slot.held += ring_size_ - slot.begin;
            slot.begin = 0;
        }
        if (held_ + slot.held > ring_size_)
            break;
        held_ += slot.held;
        next_byte_ = slot.begin + slot.size;
        slots_[offered_ % window] = slot;
    }
    crew_.offer(offered_);
}

std::optional<ReadersAhead::Run> ReadersAhead::run_from(std::size_t index)
{
    if (!ended_)
        offer_ahead(index);
    if (!ended_ && index < offered_) {
        crew_.await(index);
        if (const Reading& first = slots_[index % window]; first.status == Status::ok) {
            Run run{std::span<const std::byte>(ring_.get() + first.begin, first.size), 1};
            for (std::size_t next = index + 1; joined_ && next < offered_ && crew_.done(next); ++next) {
                const Reading& slot = slots_[next % window];
                if (slot.status != Status::ok || slot.begin != first.begin + run.bytes.size())
                    break;
                crew_.await(next);
                run.bytes = std::span(run.bytes.data(), run.bytes.size() + slot.size);
                ++run.files;
            }
            return run;
        }
    }
    end();
    return std::nullopt;
}

void ReadersAhead::written(std::size_t index)
{
    held_ -= slots_[index % window].held;
}

std::optional<std::span<const std::byte>> ReadersAhead::next(const std::string& path)
{
    if (taken_ > 0 && !ended_)
        written(taken_ - 1);
    if (ended_ || taken_ == files_.size() || files_[taken_].path != path) {
        end();
        return std::nullopt;
    }
    const auto run = run_from(taken_++);
    if (!run)
        return std::nullopt;
    return run->bytes;
}

void ReadersAhead::read(std::size_t job)
{
    if (const std::size_t ahead = job + measured_before; ahead < files_.size() && !files_[ahead].size)
        rooms_[ahead] = room_of(files_[ahead]);
    if (const std::size_t ahead = job + opened_before; ahead < files_.size() && opened_ahead(files_[ahead]))
        opened_[ahead % opened_.size()] = open_file_ahead(files_[ahead].path);
    Reading& slot = slots_[job % window];
    const auto room = std::span(ring_.get() + slot.begin, slot.size);
    if (files_[job].size) {
        std::intptr_t& opened = opened_[job % opened_.size()];
        slot.status = opened != -1 ? read_file_ahead(std::exchange(opened, -1), room, output_)
                                   : read_file_ahead(files_[job].path, room, output_);
        return;
    }
    slot.status = measured_->read(files_[job].path, [&](std::uint64_t length, std::span<std::byte>& bytes) {
        if (length >= room.size())
            return false;
        slot.size = static_cast<std::size_t>(length);
        bytes = room;
        return true;
    });
}
