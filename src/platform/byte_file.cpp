#include "platform/byte_file.h"

#include <algorithm>
#include <array>

#include "platform/run.h"
#include "system.h"
#include "write_all.h"

namespace {

// 276,004 bytes: the transfer buffer of the game's own tools, which bounds
// every entry of the archives they write, so each of those moves in one read
// and one write. A larger file moves in pieces of this size.
std::array<std::byte, 276004> copy_buffer;

void open_file(ByteFile& file, sys::OpenMode mode)
{
    file.positionable = false;
    file.position = 0;
    file.identity.reset();
    if (file.name.empty()) {
        file.handle = mode == sys::OpenMode::existing ? sys::standard_input() : sys::standard_output();
        file.standard = file.open = true;
        return;
    }
    // A name beyond the system's limit is refused rather than cut, since the
    // shorter name might be another file.
    if (file.name.size() > sys::longest_name()) {
        io_fail(Status::invalid_filename);
        return;
    }
    sys::Handle handle = -1;
    const Status status = sys::open(file.name, mode, handle, file.positionable);
    if (status != Status::ok) {
        io_fail(status);
        return;
    }
    file.handle = handle;
    file.open = true;
    file.standard = false;
}

} // namespace

Status write_all(sys::Handle handle, std::span<const std::byte> bytes, std::size_t& written)
{
    written = 0;
    while (written < bytes.size()) {
        std::size_t taken = 0;
        if (const Status status = sys::write(handle, bytes.subspan(written), taken); status != Status::ok)
            return status;
        if (taken == 0)
            return Status::short_write;
        written += taken;
    }
    return Status::ok;
}

ByteFile::~ByteFile()
{
    if (open && !standard)
        sys::close(handle);
}

void file_bind(ByteFile& file, std::string_view name)
{
    file.name.assign(name.substr(0, name.find('\0')));
}

void file_open_existing(ByteFile& file)
{
    open_file(file, sys::OpenMode::existing);
}

void file_create(ByteFile& file)
{
    open_file(file, sys::OpenMode::create);
}

void file_create_plain(ByteFile& file)
{
    open_file(file, sys::OpenMode::create_plain);
}

void file_seek(ByteFile& file, std::int64_t offset)
{
    if (offset < 0 || offset >= position_limit) {
        io_fail(Status::position_out_of_range);
        return;
    }
    if (file.positionable && offset == file.position)
        return;
    const Status status = sys::seek(file.handle, static_cast<std::int32_t>(offset));
    io_fail(status);
    if (status == Status::ok) {
        file.positionable = true;
        file.position = offset;
    }
}

std::int64_t file_position(ByteFile& file)
{
    if (file.positionable)
        return file.position;
    std::int64_t offset = -1;
    if (const Status status = sys::position(file.handle, offset); status != Status::ok) {
        io_fail(status);
        return -1;
    }
    return offset;
}

std::int64_t file_length(ByteFile& file)
{
    std::int64_t length = -1;
    if (const Status status = sys::length(file.handle, length); status != Status::ok) {
        io_fail(status);
        return -1;
    }
    return length;
}

void file_read(ByteFile& file, std::span<std::byte> buffer)
{
    while (!buffer.empty()) {
        std::size_t got = 0;
        if (const Status status = sys::read(file.handle, buffer, got); status != Status::ok) {
            io_fail(status);
            return;
        }
        if (got == 0) {
            io_fail(Status::short_read);
            return;
        }
        file.position += static_cast<std::int64_t>(got);
        buffer = buffer.subspan(got);
    }
}

void file_write(ByteFile& file, std::span<const std::byte> bytes)
{
    std::size_t taken = 0;
    io_fail(write_all(file.handle, bytes, taken));
    file.position += static_cast<std::int64_t>(taken);
}

void file_close(ByteFile& file)
{
    if (!file.open || file.standard)
        return;
    file.open = false;
    io_fail(sys::close(file.handle));
}

void file_copy(ByteFile& from, ByteFile& to, std::uint64_t size, std::uint32_t read_place,
               std::uint32_t write_place)
{
    for (std::uint64_t left = size; left > 0;) {
        const auto piece =
            std::span(copy_buffer)
                .first(static_cast<std::size_t>(std::min<std::uint64_t>(left, copy_buffer.size())));
        file_read(from, piece);
        io_check(read_place);
        file_write(to, piece);
        io_check(write_place);
        left -= piece.size();
    }
}

bool file_reaches(const std::string& name, ByteFile& open_file)
{
    if (!open_file.identity)
        open_file.identity = sys::identify(open_file.handle);
    const auto identity = sys::identify(name);
    return identity && identity == open_file.identity;
}
