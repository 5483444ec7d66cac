#include "platform/byte_file.h"

#include <algorithm>
#include <array>
#include <optional>

#include "adopted_file.h"
#include "archive/game_piece.h"
#include "kernel_copy.h"
#include "name_limit.h"
#include "platform/io_status.h"
#include "system.h"
#include "write_all.h"

namespace {

// The game's piece: each entry of the archives that its tools write moves in
// one read and one write. A larger file moves in pieces of this size.
std::array<std::byte, game_piece_size> copy_buffer;

// Whether names are held to the tools' limit, which start_run sets before
// any thread that opens files starts.
bool names_limited = false;

// Records a failure in the run's status and hands it on.
Status recorded(Status status)
{
    io_fail(status);
    return status;
}

Status open_file(ByteFile::State& file, sys::OpenMode mode)
{
    file.positionable = false;
    file.position = 0;
    if (file.name.empty()) {
        const bool input = mode == sys::OpenMode::existing || mode == sys::OpenMode::reading ||
                           mode == sys::OpenMode::reading_all;
        file.handle = input ? sys::standard_input() : sys::standard_output();
        file.standard = file.open = true;
        return Status::ok;
    }
    if (beyond_the_tools_names(file.name))
        return Status::invalid_filename;
    sys::Handle handle = -1;
    if (const Status status = sys::open(file.name, mode, handle, file.positionable); status != Status::ok)
        return status;
    file.handle = handle;
    file.open = true;
    file.standard = false;
    return Status::ok;
}

// One piece copied inside the kernel, both positions after it; nothing when
// the piece is to go through the copy buffer instead.
std::optional<CopyResult> copied_in_kernel(ByteFile::State& source, ByteFile::State& target, std::size_t size)
{
    const sys::KernelCopy copied = kernel_copy(source.handle, target.handle, size);
    using Outcome = sys::KernelCopy::Outcome;
    if (copied.outcome == Outcome::declined)
        return std::nullopt;
    if (copied.outcome == Outcome::failed) {
        // Where they stand is the system's to tell now.
        source.positionable = target.positionable = false;
        return CopyResult{recorded(copied.status), copied.reading};
    }
    source.position += static_cast<std::int64_t>(size);
    target.position += static_cast<std::int64_t>(size);
    return CopyResult{};
}

} // namespace

void limit_names_to_the_tools()
{
    names_limited = true;
}

bool beyond_the_tools_names(std::string_view name)
{
    return names_limited && name.size() > sys::longest_name();
}

ByteFile::State& state_of(ByteFile& file)
{
    return file.state;
}

void file_adopt(ByteFile& file, const std::string& name, sys::Handle handle)
{
    ByteFile::State& state = state_of(file);
    state = {};
    state.name = name;
    state.open = state.positionable = true;
    state.handle = handle;
}

sys::Handle file_handle(ByteFile& file)
{
    return state_of(file).handle;
}

ByteFile::~ByteFile()
{
    if (state.open && !state.standard)
        sys::close(state.handle);
}

void file_bind(ByteFile& file, std::string_view name)
{
    state_of(file).name.assign(name.substr(0, name.find('\0')));
}

const std::string& file_name(ByteFile& file)
{
    return state_of(file).name;
}

Status file_open_existing(ByteFile& file)
{
    return recorded(open_file(state_of(file), sys::OpenMode::existing));
}

Status file_create_new(ByteFile& file)
{
    return open_file(state_of(file), sys::OpenMode::create_new);
}

Status file_open_for_reading(ByteFile& file)
{
    return recorded(open_file(state_of(file), sys::OpenMode::reading));
}

Status file_open_for_reading_all(ByteFile& file)
{
    return recorded(open_file(state_of(file), sys::OpenMode::reading_all));
}

Status file_create(ByteFile& file)
{
    return recorded(open_file(state_of(file), sys::OpenMode::create));
}

Status file_create_plain(ByteFile& file)
{
    return recorded(open_file(state_of(file), sys::OpenMode::create_plain));
}

Status file_seek(ByteFile& file, std::int64_t offset)
{
    ByteFile::State& state = state_of(file);
    if (offset < 0 || offset >= position_limit)
        return recorded(Status::position_out_of_range);
    if (state.positionable && offset == state.position)
        return Status::ok;
    if (const Status status = sys::seek(state.handle, static_cast<std::int32_t>(offset));
        status != Status::ok)
        return recorded(status);
    state.positionable = true;
    state.position = offset;
    return Status::ok;
}

std::int64_t file_position(ByteFile& file)
{
    ByteFile::State& state = state_of(file);
    if (state.positionable)
        return state.position;
    std::int64_t offset = -1;
    if (const Status status = sys::position(state.handle, offset); status != Status::ok) {
        io_fail(status);
        return -1;
    }
    return offset;
}

std::int64_t file_length(ByteFile& file)
{
    std::int64_t length = -1;
    if (const Status status = sys::length(state_of(file).handle, length); status != Status::ok) {
        io_fail(status);
        return -1;
    }
    return length;
}

Status file_read(ByteFile& file, std::span<std::byte> buffer)
{
    ByteFile::State& state = state_of(file);
    while (!buffer.empty()) {
        std::size_t got = 0;
        if (const Status status = sys::read(state.handle, buffer, got); status != Status::ok)
            return recorded(status);
        if (got == 0)
            return recorded(Status::short_read);
        state.position += static_cast<std::int64_t>(got);
        buffer = buffer.subspan(got);
    }
    return Status::ok;
}

Status file_read_to_end(ByteFile& file, std::string& text)
{
    ByteFile::State& state = state_of(file);
    text.clear();
    // A pipe tells no length: the text grows by what a pipe holds at most
    // until a read gets nothing.
    constexpr std::size_t step = 65536;
    for (;;) {
        const std::size_t had = text.size();
        text.resize(had + step);
        std::size_t got = 0;
        const Status status =
            sys::read(state.handle, std::as_writable_bytes(std::span(text)).subspan(had), got);
        text.resize(had + got);
        if (status != Status::ok)
            return recorded(status);
        if (got == 0)
            return Status::ok;
        state.position += static_cast<std::int64_t>(got);
    }
}

Status file_write(ByteFile& file, std::span<const std::byte> bytes)
{
    ByteFile::State& state = state_of(file);
    std::size_t taken = 0;
    const Status status = write_all(state.handle, bytes, taken);
    state.position += static_cast<std::int64_t>(taken);
    return recorded(status);
}

Status file_write_joined(ByteFile& file, std::span<const std::byte> bytes, std::size_t& taken)
{
    ByteFile::State& state = state_of(file);
    const Status status = write_all(state.handle, bytes, taken);
    state.position += static_cast<std::int64_t>(taken);
    return status;
}

Status file_cut(ByteFile& file, std::int64_t length)
{
    ByteFile::State& state = state_of(file);
    const Status status = sys::cut(state.handle, length);
    state.positionable = status == Status::ok;
    state.position = length;
    return status;
}

Status file_close(ByteFile& file)
{
    ByteFile::State& state = state_of(file);
    if (!state.open || state.standard)
        return Status::ok;
    state.open = false;
    return recorded(sys::close(state.handle));
}

PositionedFile::~PositionedFile()
{
    if (state.open)
        sys::close(state.handle);
}

PositionedFile::State& state_of(PositionedFile& file)
{
    return file.state;
}

const PositionedFile::State& state_of(const PositionedFile& file)
{
    return file.state;
}

Status file_open_positioned(ByteFile& file, PositionedFile& positioned)
{
    PositionedFile::State& state = state_of(positioned);
    if (state.open)
        sys::close(state.handle);
    const Status status = sys::open_for_reading_at(state_of(file).handle, state.handle);
    state.open = status == Status::ok;
    return status;
}

Status file_read_at(const PositionedFile& file, std::uint64_t offset, std::span<std::byte> buffer)
{
    const PositionedFile::State& state = state_of(file);
    while (!buffer.empty()) {
        std::size_t got = 0;
        if (const Status status = sys::read_at(state.handle, offset, buffer, got); status != Status::ok)
            return status;
        if (got == 0)
            return Status::short_read;
        offset += got;
        buffer = buffer.subspan(got);
    }
    return Status::ok;
}

CopyResult file_copy(ByteFile& from, ByteFile& to, std::uint64_t size)
{
    std::uint64_t left = size;
    // A large file goes inside the kernel, in as few pieces as it can, until
    // the system declines a piece: that piece and the rest go through the buffer.
    while (kernel_copy_wanted(size) && left > 0) {
        const auto piece = static_cast<std::size_t>(std::min(left, kernel_copy_piece));
        const auto copied = copied_in_kernel(state_of(from), state_of(to), piece);
        if (!copied)
            break;
        if (copied->status != Status::ok)
            return *copied;
        left -= piece;
    }
    while (left > 0) {
        const auto piece =
            std::span(copy_buffer)
                .first(static_cast<std::size_t>(std::min<std::uint64_t>(left, copy_buffer.size())));
        left -= piece.size();
        if (const Status status = file_read(from, piece); status != Status::ok)
            return {status, true};
        if (const Status status = file_write(to, piece); status != Status::ok)
            return {status, false};
    }
    return {};
}

bool standard_output_shares_volume(const std::string& path)
{
    // A file that cannot be told apart may be on any file system.
    if (sys::unidentified_file(sys::standard_output()))
        return true;
    const auto output = sys::plain_file(sys::standard_output());
    const auto there = sys::identify(path);
    return output && there && output->identity.volume == there->volume;
}

bool file_reaches(const std::string& name, ByteFile& open_file)
{
    ByteFile::State& state = state_of(open_file);
    // The open file is asked anew: the question comes only where a name
    // exists already, and seldom.
    const auto identity = sys::identify(name);
    return identity && identity == sys::identify(state.handle);
}
