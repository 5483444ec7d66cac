// The Win32 backend for the console streams and byte files. A status is the
// system's own error code, as GetLastError gives it.
#include "system.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "error_status.h"
#include "injected_failure.h"
#include "wide_names.h"

namespace sys {

namespace {

// The portable layer holds a handle as an integer.
HANDLE native(Handle handle)
{
    return reinterpret_cast<HANDLE>(handle); // NOLINT(performance-no-int-to-ptr)
}

// One call moves at most what a DWORD counts.
DWORD transfer_size(std::size_t size)
{
    return static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
}

// Only a disk file has a position: the system may accept a move on a console
// or a pipe and ignore it.
Status refusal_to_position(Handle handle)
{
    SetLastError(NO_ERROR);
    switch (GetFileType(native(handle))) {
    case FILE_TYPE_DISK: return Status::ok;
    case FILE_TYPE_UNKNOWN: return GetLastError() != NO_ERROR ? last_error() : Status::not_positionable;
    default: return Status::not_positionable;
    }
}

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info)
{
    return {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

std::optional<FileIdentity> identify(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(file, &info) == 0)
        return std::nullopt;
    return identity_of(info);
}

// The most UTF-16 units of any Windows path, what a UNICODE_STRING holds.
// Windows refuses a longer one as too long, Wine as a folder not found: it
// is told as Windows tells it.
constexpr std::size_t longest_windows_path = 32767;

DWORD creation(OpenMode mode)
{
    switch (mode) {
    case OpenMode::existing:
    case OpenMode::reading:
    case OpenMode::reading_all: return OPEN_EXISTING;
    case OpenMode::create_new: return CREATE_NEW;
    default: return CREATE_ALWAYS;
    }
}

bool read_only(OpenMode mode)
{
    return mode == OpenMode::reading || mode == OpenMode::reading_all;
}

} // namespace

Handle standard_input()
{
    return reinterpret_cast<Handle>(GetStdHandle(STD_INPUT_HANDLE));
}

Handle standard_output()
{
    return reinterpret_cast<Handle>(GetStdHandle(STD_OUTPUT_HANDLE));
}

Handle standard_error()
{
    return reinterpret_cast<Handle>(GetStdHandle(STD_ERROR_HANDLE));
}

// Only a console has a mode: the NUL device is a character device too.
bool is_terminal(Handle handle)
{
    DWORD mode = 0;
    return GetConsoleMode(native(handle), &mode) != 0;
}

bool is_character_device(Handle handle)
{
    return GetFileType(native(handle)) == FILE_TYPE_CHAR;
}

// Wine tells nothing of a standard stream that the process inherited onto a
// file of the Linux side.
bool unidentified_file(Handle handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileType(native(handle)) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(native(handle), &info) == 0;
}

bool lone_lf_ends_line()
{
    return false;
}

bool device_names_reserved()
{
    return true;
}

std::size_t longest_name()
{
    return MAX_PATH - 1;
}

Status open(const std::string& name, OpenMode mode, Handle& handle, bool& positionable)
{
    // A symbolic link or other reparse point goes, and a plain file takes its
    // place, so that nothing is written where it points.
    const std::wstring wide = wide_name(name);
    if (wide.size() > longest_windows_path)
        return static_cast<Status>(ERROR_FILENAME_EXCED_RANGE);
    if (mode == OpenMode::create_plain) {
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
            DeleteFileW(wide.c_str()) == 0)
            return last_error();
    }
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | (read_only(mode) ? 0 : GENERIC_WRITE),
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, creation(mode),
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return last_error();
    handle = reinterpret_cast<Handle>(file);
    positionable = GetFileType(file) == FILE_TYPE_DISK;
    return Status::ok;
}

Status seek(Handle handle, std::int32_t offset)
{
    if (const Status code = refusal_to_position(handle); code != Status::ok)
        return code;
    if (SetFilePointer(native(handle), offset, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return last_error();
    return Status::ok;
}

Status position(Handle handle, std::int64_t& offset)
{
    if (const Status code = refusal_to_position(handle); code != Status::ok)
        return code;
    LONG high = 0;
    const DWORD low = SetFilePointer(native(handle), 0, &high, FILE_CURRENT);
    // With the high part asked for, all ones is also a valid low part.
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
        return last_error();
    offset = (std::int64_t{high} << 32) | low;
    return Status::ok;
}

Status length(Handle handle, std::int64_t& length)
{
    LARGE_INTEGER size{};
    if (GetFileSizeEx(native(handle), &size) == 0)
        return last_error();
    length = size.QuadPart;
    return Status::ok;
}

Status read(Handle handle, std::span<std::byte> buffer, std::size_t& got)
{
    DWORD count = 0;
    if (ReadFile(native(handle), buffer.data(), transfer_size(buffer.size()), &count, nullptr) == 0) {
        // A pipe whose writer has gone is at its end.
        if (GetLastError() != ERROR_BROKEN_PIPE)
            return last_error();
        count = 0;
    }
    got = count;
    return Status::ok;
}

Status write(Handle handle, std::span<const std::byte> bytes, std::size_t& taken)
{
    if (const auto injected = injected_failure(Call::write))
        return *injected;
    DWORD count = 0;
    if (WriteFile(native(handle), bytes.data(), transfer_size(bytes.size()), &count, nullptr) == 0)
        return last_error();
    taken = count;
    return Status::ok;
}

Status close(Handle handle)
{
    if (CloseHandle(native(handle)) == 0)
        return last_error();
    return Status::ok;
}

Status cut(Handle handle, std::int64_t length)
{
    LARGE_INTEGER at{};
    at.QuadPart = length;
    if (SetFilePointerEx(native(handle), at, nullptr, FILE_BEGIN) == 0 || SetEndOfFile(native(handle)) == 0)
        return last_error();
    return Status::ok;
}

// Bytes move through the process, with ReadFile and WriteFile.
KernelCopy copy(Handle /*from*/, Handle /*to*/, std::size_t /*size*/)
{
    return {KernelCopy::Outcome::refused};
}

KernelCopy copy_at(Handle /*from*/, std::uint64_t /*offset*/, Handle /*to*/, std::size_t /*size*/)
{
    return {KernelCopy::Outcome::refused};
}

// A read at an offset moves the handle's file pointer too: it goes to a
// handle of its own, which nothing positions.
Status read_at(Handle handle, std::uint64_t offset, std::span<std::byte> buffer, std::size_t& got)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD count = 0;
    if (ReadFile(native(handle), buffer.data(), transfer_size(buffer.size()), &count, &at) == 0) {
        if (GetLastError() != ERROR_HANDLE_EOF)
            return last_error();
        count = 0;
    }
    got = count;
    return Status::ok;
}

// Windows' own read-ahead serves the files read whole at once.
void hint_reading(Handle /*handle*/) {}

Status open_for_reading_at(Handle handle, Handle& again)
{
    const HANDLE file = ReOpenFile(native(handle), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
    if (file == INVALID_HANDLE_VALUE)
        return last_error();
    again = reinterpret_cast<Handle>(file);
    return Status::ok;
}

Status link(const std::string& existing, const std::string& name)
{
    if (CreateHardLinkW(wide_name(name).c_str(), wide_name(existing).c_str(), nullptr) != 0)
        return Status::ok;
    return GetLastError() == ERROR_ALREADY_EXISTS ? Status::file_exists : last_error();
}

Status remove_folder(const std::string& name)
{
    return RemoveDirectoryW(wide_name(name).c_str()) != 0 || nothing_there() ? Status::ok : last_error();
}

std::optional<FileStamp> stamp(Handle handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(native(handle), &info) == 0)
        return std::nullopt;
    const std::uint64_t written =
        (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
    // In 100-nanosecond steps since 1601, taken from 1970 as on POSIX, so
    // that the nanoseconds fit in 63 bits.
    constexpr std::int64_t steps_to_1970 = 116444736000000000;
    return FileStamp{info.dwVolumeSerialNumber,
                     (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
                     (static_cast<std::int64_t>(written) - steps_to_1970) * 100};
}

std::optional<FileIdentity> identify(Handle handle)
{
    return identify(native(handle));
}

std::optional<PlainFile> plain_file(Handle handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(native(handle)) != FILE_TYPE_DISK ||
        GetFileInformationByHandle(native(handle), &info) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    return PlainFile{identity_of(info), static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) |
                                                                  info.nFileSizeLow)};
}

// Opened without access rights and with full sharing, as identify opens it.
std::optional<std::uint64_t> plain_file_length(const std::string& name)
{
    const HANDLE file =
        CreateFileW(wide_name(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const auto plain = plain_file(reinterpret_cast<Handle>(file));
    CloseHandle(file);
    if (!plain)
        return std::nullopt;
    return static_cast<std::uint64_t>(plain->length);
}

std::optional<FileIdentity> identify(const std::string& name)
{
    // No access rights and full sharing, so that a file held open by anyone can
    // be asked; backup semantics let a folder open too.
    const HANDLE file =
        CreateFileW(wide_name(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const auto identity = identify(file);
    CloseHandle(file);
    return identity;
}

} // namespace sys
