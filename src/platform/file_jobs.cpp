#include "platform/file_jobs.h"

#include <algorithm>

#include "adopted_file.h"
#include "kernel_copy.h"
#include "name_limit.h"
#include "system.h"
#include "write_all.h"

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
    if (size > piece.buffer.size()) {
        const sys::KernelCopy copied = kernel_copy_at(handle_, offset, file, static_cast<std::size_t>(size));
        if (copied.outcome != sys::KernelCopy::Outcome::declined)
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
