#include "platform/entry_writers.h"

#include <span>
#include <utility>

namespace {

// The pieces of the archive that a writer reads: small, so that the writers'
// buffers add little to the memory, yet enough for the many small entries
// that lie in one piece.
constexpr std::size_t writers_piece = std::size_t{64} << 10;

} // namespace

EntryWriters::EntryWriters(ByteFile& archive, unsigned threads)
    : archive_(archive), slots_(window), buffers_(threads + 1), pieces_(threads + 1),
      crew_(threads, window, [this](std::size_t job, unsigned worker) { write(job, worker); })
{
}

EntryWriters::~EntryWriters()
{
    end();
}

bool EntryWriters::holds(const std::string& key) const
{
    for (std::size_t job = taken_; job < offered_; ++job)
        if (slots_[job % window].key == key)
            return true;
    return false;
}

void EntryWriters::offer(std::string path, std::string key, std::uint32_t offset, std::uint32_t size)
{
    slots_[offered_ % window] = {std::move(path), std::move(key), offset, size};
    ++offered_;
}

EntryWriters::Turn EntryWriters::take(std::size_t job)
{
    if (job < offered_) {
        crew_.await(job);
        Writing& slot = slots_[job % window];
        if (slot.status == Status::ok || slot.status == Status::file_exists) {
            if (slot.made)
                keep_made_file(job % window);
            slot.made = false;
            taken_ = job + 1;
            return slot.status == Status::ok && !slot.path.empty() ? Turn::made : Turn::left;
        }
    }
    end();
    return Turn::ended;
}

bool EntryWriters::end()
{
    crew_.stop();
    bool removed = false;
    for (std::size_t job = taken_; job < crew_.started(); ++job) {
        if (Writing& slot = slots_[job % window]; slot.made) {
            remove_made_file(job % window);
            slot.made = false;
            removed = true;
        }
    }
    return removed;
}

void EntryWriters::write(std::size_t job, unsigned worker)
{
    Writing& slot = slots_[job % window];
    if (slot.path.empty())
        return;
    // Left untouched until used, so that an idle writer's costs no memory.
    std::unique_ptr<std::byte[]>& buffer = buffers_[worker];
    if (!buffer) {
        buffer.reset(new std::byte[writers_piece]);
        pieces_[worker].buffer = std::span(buffer.get(), writers_piece);
    }
    slot.status =
        archive_.write_new_file(job % window, slot.path, slot.offset, slot.size, pieces_[worker], slot.made);
}
