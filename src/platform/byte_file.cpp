#include "platform/byte_file.h"

#include <algorithm>
#include <array>

#include "platform/run.h"
#include "system.h"
#include "write_all.h"

namespace {

constexpr std::int64_t position_limit = std::int64_t{1} << 31;

// 276,004 bytes: the transfer buffer of the game's own tools, which bounds
// every entry of the archives they write, so each of those moves in one read
// and one write. A larger file moves in pieces of this size.
std::array<std::byte, 276004> copy_buffer;

void open_file(ByteFile& file, bool create)
{
    if (file.name.empty()) {
        file.handle = create ? sys::standard_output() : sys::standard_input();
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
    const Status status = sys::open(file.name, create, handle);
    if (status != Status::ok) {
        io_fail(status);
        return;
    }
    file.handle = handle;
    file.open = true;
    file.standard = false;
}

} // namespace

Status write_all(sys::Handle handle, std::span<const std::byte> bytes)
{
    while (!bytes.empty()) {
        std::size_t taken = 0;
        if (const Status status = sys::write(handle, bytes, taken); status != Status::ok)
            return status;
        if (taken == 0)
            return Status::short_write;
        bytes = bytes.subspan(taken);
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
    open_file(file, false);
}

void file_create(ByteFile& file)
{
    open_file(file, true);
}

void file_seek(ByteFile& file, std::int64_t offset)
{
    if (offset < 0 || offset >= position_limit) {
        io_fail(Status::position_out_of_range);
        return;
    }
    io_fail(sys::seek(file.handle, static_cast<std::int32_t>(offset)));
}

std::int32_t file_position(ByteFile& file)
{
    std::int32_t offset = -1;
    if (const Status status = sys::position(file.handle, offset); status != Status::ok) {
        io_fail(status);
        return -1;
    }
    return offset;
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
        buffer = buffer.subspan(got);
    }
}

void file_write(ByteFile& file, std::span<const std::byte> bytes)
{
    io_fail(write_all(file.handle, bytes));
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

bool file_reaches(const std::string& name, const ByteFile& open_file)
{
    const auto identity = sys::identify(name);
    return identity && identity == sys::identify(open_file.handle);
}
