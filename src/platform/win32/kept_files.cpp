// Kept files on Windows: CreateHardLink, MoveFileEx, DeleteFile,
// RemoveDirectory and FlushFileBuffers. A folder cannot be flushed there:
// MOVEFILE_WRITE_THROUGH makes the rename itself reach the disk.
#include <windows.h>

#include "adopted_file.h"
#include "platform/kept_files.h"
#include "wide_names.h"

namespace {

Status last_error()
{
    const DWORD code = GetLastError();
    return static_cast<Status>(code != ERROR_SUCCESS ? code : ERROR_GEN_FAILURE);
}

bool gone()
{
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

} // namespace

Status file_hard_link(const std::string& existing, const std::string& name)
{
    if (CreateHardLinkW(sys::wide_name(name).c_str(), sys::wide_name(existing).c_str(), nullptr) != 0)
        return Status::ok;
    return GetLastError() == ERROR_ALREADY_EXISTS ? Status::file_exists : last_error();
}

Status file_rename(const std::string& from, const std::string& to)
{
    return MoveFileExW(sys::wide_name(from).c_str(), sys::wide_name(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0
               ? Status::ok
               : last_error();
}

Status file_remove(const std::string& name)
{
    return DeleteFileW(sys::wide_name(name).c_str()) != 0 || gone() ? Status::ok : last_error();
}

Status folder_remove(const std::string& name)
{
    return RemoveDirectoryW(sys::wide_name(name).c_str()) != 0 || gone() ? Status::ok : last_error();
}

Status file_flush(ByteFile& file)
{
    return sys::flush(file_handle(file));
}

void file_start_flush(ByteFile& file)
{
    sys::start_flush(file_handle(file));
}

void folder_flush_of(const std::string& /*name*/) {}
