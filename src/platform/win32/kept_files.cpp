// Kept files on Windows: CreateHardLink, MoveFileEx, DeleteFile,
// RemoveDirectory, FlushFileBuffers and GetFileInformationByHandle. A folder cannot be flushed there:
// MOVEFILE_WRITE_THROUGH makes the rename itself reach the disk.
#include <windows.h>

#include "adopted_file.h"
#include "platform/kept_files.h"
#include "wide_names.h"

namespace {

using sys::wide_name;

// Reads the calling thread's last error, so it must run before another system call can overwrite
// it. A code of zero becomes ERROR_GEN_FAILURE, so a failed call still yields a nonzero status.
Status last_error()
{
    const DWORD code = GetLastError();
    return static_cast<Status>(code != ERROR_SUCCESS ? code : ERROR_GEN_FAILURE);
}

// True when the call that just failed found no such file, or no such folder on the way to it.
bool gone()
{
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

} // namespace

// CreateHardLinkW takes the new name first, the reverse of this function's order. A name already
// taken gets a status of its own.
Status file_hard_link(const std::string& existing, const std::string& name)
{
    if (CreateHardLinkW(wide_name(name).c_str(), wide_name(existing).c_str(), nullptr) != 0)
        return Status::ok;
    return GetLastError() == ERROR_ALREADY_EXISTS ? Status::file_exists : last_error();
}

// Without MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of turning into a copy.
Status file_rename(const std::string& from, const std::string& to)
{
    return MoveFileExW(wide_name(from).c_str(), wide_name(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0
               ? Status::ok
               : last_error();
}

// A file already missing counts as removed; gone() is asked only after the delete has failed.
Status file_remove(const std::string& name)
{
    return DeleteFileW(wide_name(name).c_str()) != 0 || gone() ? Status::ok : last_error();
}

// RemoveDirectoryW refuses a folder that still holds anything, and that error is returned.
Status folder_remove(const std::string& name)
{
    return RemoveDirectoryW(wide_name(name).c_str()) != 0 || gone() ? Status::ok : last_error();
}

Status file_flush(ByteFile& file)
{
    return sys::flush(file_handle(file));
}

// sys::start_flush does nothing on Windows, so only file_flush gets the data to disk.
void file_start_flush(ByteFile& file)
{
    sys::start_flush(file_handle(file));
}

void folder_flush_of(const std::string& /*name*/) {}

std::optional<FileStamp> file_stamp(ByteFile& file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    if (GetFileInformationByHandle(reinterpret_cast<HANDLE>(file_handle(file)), &info) == 0)
        return std::nullopt;
    const std::uint64_t written =
        (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
    // In 100-nanosecond steps since 1601, taken from 1970 as on POSIX, so
    // that the nanoseconds fit in 63 bits.
    constexpr std::int64_t steps_to_1970 = 116444736000000000;
    // The cast to signed comes before the subtraction, so times before 1970 turn negative instead
    // of wrapping. For example, 116444736010000000 leaves 10000000 steps, or 1000000000
    // nanoseconds: one second after 1970 began.
    return FileStamp{info.dwVolumeSerialNumber,
                     (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
                     (static_cast<std::int64_t>(written) - steps_to_1970) * 100};
}
