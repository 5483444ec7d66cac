#include "platform/work_ahead.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "adopted_file.h"
#include "name_limit.h"
#include "system.h"
#include "write_all.h"

unsigned default_threads()
{
    constexpr unsigned most_by_default = 8;
    return std::min(sys::processors_available(), most_by_default);
}

unsigned tool_threads()
{
    if (const char* setting = std::getenv("BINDLE_THREADS")) {
        const std::string_view text = setting;
        unsigned threads = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), threads);
        if (error == std::errc() && end == text.data() + text.size() && threads >= 1 &&
            threads <= most_threads)
            return threads;
    }
    return default_threads();
}

WorkAhead::WorkAhead(unsigned workers, std::size_t window, Job job)
    : job_(std::move(job)), window_(window), lock_(sys::new_lock(), sys::delete_lock),
      job_ready_(sys::new_condition(), sys::delete_condition),
      job_done_(sys::new_condition(), sys::delete_condition), done_(window)
{
    workers_.reserve(workers);
    for (unsigned k = 0; k < workers; ++k) {
        workers_.push_back({this, k});
        std::intptr_t thread = -1;
        if (!sys::start_thread(work, &workers_.back(), thread))
            break;
        threads_.push_back(thread);
    }
}

WorkAhead::~WorkAhead()
{
    stop();
}

void WorkAhead::work(void* worker)
{
    const auto* self = static_cast<Worker*>(worker);
    self->crew->run(self->index);
}

void WorkAhead::run(unsigned worker)
{
    while (!stopping_.load()) {
        std::size_t job = next_.load();
        if (job < limit_.load()) {
            if (!next_.compare_exchange_weak(job, job + 1))
                continue;
            job_(job, worker);
            done_[job % window_].store(job + 1);
            if (const std::size_t awaiting = awaiting_.load(); awaiting != 0 && job + 1 >= awaiting) {
                sys::acquire(lock_.get());
                sys::wake_one(job_done_.get());
                sys::release(lock_.get());
            }
            continue;
        }
        sys::acquire(lock_.get());
        ++idle_;
        while (startable() == 0 && !stopping_.load())
            sys::wait(job_ready_.get(), lock_.get());
        --idle_;
        // Jobs more for an idle worker: each wakes the next.
        if (idle_ > 0 && startable() > 1)
            sys::wake_one(job_ready_.get());
        sys::release(lock_.get());
    }
}

void WorkAhead::set_limit()
{
    limit_.store(std::min(offered_, awaited_ + window_));
}

void WorkAhead::offer(std::size_t end)
{
    sys::acquire(lock_.get());
    awaited_ = last_awaited_;
    offered_ = std::max(offered_, end);
    set_limit();
    // Idle workers wake for a batch of jobs, not for each: a wake-up takes
    // longer than many a small job. The batch is a quarter of what the tool
    // has offered and not yet awaited, which a tool that holds back large
    // jobs keeps small.
    const std::size_t ahead = offered_ - std::min(awaited_, offered_);
    if (idle_ > 0 && startable() >= std::max<std::size_t>(1, ahead / 4))
        sys::wake_one(job_ready_.get());
    sys::release(lock_.get());
}

void WorkAhead::await(std::size_t job)
{
    last_awaited_ = job;
    // Until a worker has done it, the tool's thread does the jobs that no
    // worker has begun, this one first: a worker's wake-up may take longer
    // than a job.
    while (done_[job % window_].load() != job + 1) {
        std::size_t next = next_.load();
        if (next >= limit_.load())
            break;
        if (next_.compare_exchange_weak(next, next + 1)) {
            job_(next, workers());
            done_[next % window_].store(next + 1);
        }
    }
    if (done_[job % window_].load() == job + 1)
        return;
    sys::acquire(lock_.get());
    awaited_ = job;
    set_limit();
    // Waiting: every job that may start is wanted now.
    if (idle_ > 0 && startable() > 0)
        sys::wake_one(job_ready_.get());
    // Woken once a batch more is done, not for each job: the wake-ups would
    // cost more than the jobs. The batch is a quarter of the jobs offered from
    // this one on, so that a tool that offers few at a time (as many as its
    // buffer holds) is woken for the job it needs.
    const std::size_t batch_end = job + std::max<std::size_t>(1, (offered_ - job) / 4);
    awaiting_.store(batch_end);
    // Done already, it wakes no one: then the job itself is waited for.
    if (done_[(batch_end - 1) % window_].load() == batch_end)
        awaiting_.store(job + 1);
    while (done_[job % window_].load() != job + 1) {
        sys::wait(job_done_.get(), lock_.get());
        awaiting_.store(job + 1);
    }
    awaiting_.store(0);
    sys::release(lock_.get());
}

void WorkAhead::stop()
{
    sys::acquire(lock_.get());
    stopping_.store(true);
    for (unsigned k = 0; k < idle_; ++k)
        sys::wake_one(job_ready_.get());
    sys::release(lock_.get());
    for (const std::intptr_t thread : threads_)
        sys::join_thread(thread);
    threads_.clear();
}

namespace {

// Fills `bytes` from where the open file stands; short_read when it ends first.
Status read_whole(sys::Handle handle, std::span<std::byte> bytes)
{
    while (!bytes.empty()) {
        std::size_t got = 0;
        if (const Status status = sys::read(handle, bytes, got); status != Status::ok)
            return status;
        if (got == 0)
            return Status::short_read;
        bytes = bytes.subspan(got);
    }
    return Status::ok;
}

// Opens `name` as the tool's thread opens it, a name beyond the tools' limit
// refused as there.
Status open_named(const std::string& name, sys::OpenMode mode, sys::Handle& handle)
{
    if (beyond_the_tools_names(name))
        return Status::invalid_filename;
    bool positionable = false;
    return sys::open(name, mode, handle, positionable);
}

// Closes `handle` after work on it that ended with `status`: the work's
// failure first, then the close's.
Status closed_after(sys::Handle handle, Status status)
{
    const Status closed = sys::close(handle);
    return status != Status::ok ? status : closed;
}

} // namespace

StandardOutputFile::StandardOutputFile() : unidentified_(sys::unidentified_file(sys::standard_output()))
{
    if (const auto file = sys::plain_file(sys::standard_output())) {
        volume_ = file->identity.volume;
        index_ = file->identity.index;
        plain_ = true;
    }
}

bool StandardOutputFile::is(std::intptr_t handle) const
{
    return unidentified_ || (plain_ && sys::identify(handle) == FileIdentity{volume_, index_});
}

Status read_file_ahead(const std::string& name, std::span<std::byte> bytes, const StandardOutputFile& output)
{
    sys::Handle handle = -1;
    if (const Status status = open_named(name, sys::OpenMode::existing, handle); status != Status::ok)
        return status;
    return read_file_ahead(handle, bytes, output);
}

std::intptr_t open_file_ahead(const std::string& name)
{
    sys::Handle handle = -1;
    if (open_named(name, sys::OpenMode::existing, handle) != Status::ok)
        return -1;
    sys::hint_reading(handle);
    return handle;
}

Status read_file_ahead(std::intptr_t opened, std::span<std::byte> bytes, const StandardOutputFile& output)
{
    if (output.is(opened))
        return closed_after(opened, Status::sharing_violation);
    return closed_after(opened, read_whole(opened, bytes));
}

void close_file_ahead(std::intptr_t opened)
{
    sys::close(opened);
}

WholeFileReading::WholeFileReading(ByteFile& written)
{
    if (const auto identity = sys::identify(file_handle(written))) {
        written_volume_ = identity->volume;
        written_index_ = identity->index;
        written_known_ = true;
    }
}

Status WholeFileReading::read(const std::string& name, const Room& room) const
{
    if (name.empty() || beyond_the_tools_names(name))
        return Status::invalid_filename;
    // A device or a pipe may answer being opened at all: only the tool's
    // thread opens one, once, as on one thread.
    if (sys::path_kind(name) != sys::PathKind::plain_file)
        return Status::not_positionable;
    sys::Handle handle = -1;
    if (const Status status = open_named(name, sys::OpenMode::reading, handle); status != Status::ok)
        return status;
    return closed_after(handle, read_open(handle, room));
}

Status WholeFileReading::read_open(sys::Handle handle, const Room& room) const
{
    const auto file = sys::plain_file(handle);
    if (!file)
        return Status::not_positionable;
    if (written_known_ && file->identity == FileIdentity{written_volume_, written_index_})
        return Status::sharing_violation;
    std::span<std::byte> bytes;
    if (file->length < 0 || !room(static_cast<std::uint64_t>(file->length), bytes))
        return Status::file_too_large;
    // The reads ask for a byte more than the length measured, which would be
    // one that it did not count. Once the length is there, the last read has
    // asked for more than it got, and a read of a plain file that does so
    // has found the file's end.
    const auto length = static_cast<std::size_t>(file->length);
    std::size_t filled = 0;
    std::size_t got = 0;
    do {
        if (const Status status = sys::read(handle, bytes.subspan(filled), got); status != Status::ok)
            return status;
        filled += got;
    } while (got != 0 && filled < length);
    if (filled < length)
        return Status::short_read;
    return filled == length ? Status::ok : Status::file_too_large;
}

SharedReading::SharedReading(ByteFile& file)
    : open_(sys::open_for_reading_at(file_handle(file), handle_) == Status::ok)
{
}

SharedReading::~SharedReading()
{
    if (open_)
        sys::close(handle_);
}

Status SharedReading::write_new_file(std::size_t slot, const std::string& name, std::uint64_t offset,
                                     std::uint64_t size, HeldPiece& piece, bool& made) const
{
    made = false;
    if (name.empty() || name.size() > sys::longest_name())
        return Status::invalid_filename;
    sys::Handle file = -1;
    if (const Status status = sys::create_ahead(slot, name, file); status != Status::ok)
        return status;
    made = true;
    // A file larger than the buffer would take a read and a write for each
    // piece: the kernel moves it in one call, through none of the tool's
    // memory, and as fast as the pieces on the writers' many threads.
    if (size > piece.buffer.size() && kernel_copies_.load()) {
        const sys::KernelCopy copied = sys::copy_at(handle_, offset, file, static_cast<std::size_t>(size));
        using Outcome = sys::KernelCopy::Outcome;
        if (copied.outcome == Outcome::refused)
            kernel_copies_.store(false);
        if (copied.outcome == Outcome::copied || copied.outcome == Outcome::failed)
            return closed_after(file, copied.status);
    }
    Status status = Status::ok;
    for (std::uint64_t left = size; status == Status::ok && left > 0;) {
        const std::uint64_t at = offset + (size - left);
        if (at < piece.offset || at >= piece.offset + piece.size) {
            // A file smaller than the buffer reads it whole, for the small
            // files after it; a larger one only the bytes it needs.
            const auto wanted = size < piece.buffer.size()
                                    ? piece.buffer.size()
                                    : std::min<std::uint64_t>(left, piece.buffer.size());
            piece.offset = at;
            piece.size = 0;
            status =
                sys::read_at(handle_, at, piece.buffer.first(static_cast<std::size_t>(wanted)), piece.size);
            if (status == Status::ok && piece.size == 0)
                status = Status::short_read;
            if (status != Status::ok)
                break;
        }
        const auto held = std::span<const std::byte>(piece.buffer)
                              .subspan(static_cast<std::size_t>(at - piece.offset),
                                       static_cast<std::size_t>(piece.offset + piece.size - at));
        const auto bytes = held.first(static_cast<std::size_t>(std::min<std::uint64_t>(left, held.size())));
        std::size_t taken = 0;
        status = write_all(file, bytes, taken);
        left -= bytes.size();
    }
    return closed_after(file, status);
}

void keep_made_file(std::size_t slot)
{
    sys::keep_ahead(slot);
}

void remove_made_file(std::size_t slot)
{
    sys::remove_ahead(slot);
}
