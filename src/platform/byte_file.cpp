#include "platform/byte_file.h"

#include <algorithm>

#include "platform/run.h"
#include "platform/system.h"

namespace {

constexpr int invalid_filename = 3;
constexpr int negative_seek = 131;
constexpr int short_read = 100;
constexpr int short_write = 101;
constexpr int never_bound = 102;
constexpr int not_open = 103;
constexpr std::int64_t position_limit = std::int64_t{1} << 31;

bool usable(const ByteFile& file)
{
    if (!file.bound)
        io_fail(never_bound);
    else if (!file.open)
        io_fail(not_open);
    return file.bound && file.open;
}

void open_file(ByteFile& file, bool create)
{
    if (!file.bound) {
        io_fail(never_bound);
        return;
    }
    if (file.name.empty()) {
        file.handle = create ? sys::standard_output() : sys::standard_input();
        file.standard = file.open = true;
        return;
    }
    // A name beyond the system's limit is refused rather than cut, since the
    // shorter name might be another file.
    if (file.name.size() > sys::longest_name()) {
        io_fail(invalid_filename);
        return;
    }
    sys::Handle handle = -1;
    const int code = sys::open(file.name, create, handle);
    if (code != 0) {
        io_fail(code);
        return;
    }
    file.handle = handle;
    file.open = true;
    file.standard = false;
}

} // namespace

ByteFile::~ByteFile()
{
    if (open && !standard)
        sys::close(handle);
}

void file_bind(ByteFile& file, std::string_view name)
{
    file.name.assign(name.substr(0, name.find('\0')));
    file.bound = true;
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
    if (!usable(file))
        return;
    if (offset < 0 || offset >= position_limit) {
        io_fail(negative_seek);
        return;
    }
    if (const int code = sys::seek(file.handle, static_cast<std::int32_t>(offset)); code != 0)
        io_fail(code);
}

std::int32_t file_position(ByteFile& file)
{
    if (!usable(file))
        return -1;
    std::int32_t offset = -1;
    if (const int code = sys::position(file.handle, offset); code != 0) {
        io_fail(code);
        return -1;
    }
    return offset;
}

void file_read(ByteFile& file, std::span<std::byte> buffer)
{
    if (!usable(file))
        return;
    while (!buffer.empty()) {
        std::size_t got = 0;
        if (const int code = sys::read(file.handle, buffer, got); code != 0) {
            io_fail(code);
            return;
        }
        if (got == 0) {
            io_fail(short_read);
            return;
        }
        buffer = buffer.subspan(got);
    }
}

void file_write(ByteFile& file, std::span<const std::byte> bytes)
{
    if (!usable(file))
        return;
    while (!bytes.empty()) {
        std::size_t taken = 0;
        if (const int code = sys::write(file.handle, bytes, taken); code != 0) {
            io_fail(code);
            return;
        }
        if (taken == 0) {
            io_fail(short_write);
            return;
        }
        bytes = bytes.subspan(taken);
    }
}

void file_close(ByteFile& file)
{
    if (!usable(file) || file.standard)
        return;
    file.open = false;
    if (const int code = sys::close(file.handle); code != 0)
        io_fail(code);
}

std::optional<FileIdentity> file_identity(const ByteFile& open_file)
{
    if (!open_file.open)
        return std::nullopt;
    return sys::identify(open_file.handle);
}

std::optional<FileIdentity> file_identity(const std::string& name)
{
    return sys::identify(name);
}
