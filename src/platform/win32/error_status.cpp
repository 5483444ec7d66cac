// The one table of Windows error codes as messages tell them. A status is the
// system's own code (files.cpp passes it through, so that a failure report
// shows it); the table maps each code that the programs can meet onto the
// named status of its meaning, and the system words the rest.
#include <windows.h>

#include <array>

#include "error_status.h"

#include "system.h"

namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers lack.
constexpr DWORD disk_quota_exceeded = 1295;

} // namespace

namespace sys {

Status last_error()
{
    const DWORD code = GetLastError();
    return static_cast<Status>(code != ERROR_SUCCESS ? code : ERROR_GEN_FAILURE);
}

bool nothing_there()
{
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

Status named_status(Status status)
{
    switch (static_cast<DWORD>(status)) {
    case ERROR_FILE_NOT_FOUND: return Status::file_not_found;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return Status::invalid_filename;
    case ERROR_TOO_MANY_OPEN_FILES: return Status::too_many_open_files;
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_PRIVILEGE_NOT_HELD: return Status::access_denied;
    case ERROR_INVALID_HANDLE: return Status::invalid_handle;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return Status::not_enough_memory;
    case ERROR_WRITE_PROTECT: return Status::write_protected;
    case ERROR_NOT_READY:
    case ERROR_WRONG_DISK:
    case ERROR_MEDIA_CHANGED:
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_DEVICE_NOT_CONNECTED: return Status::not_ready;
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
    case ERROR_USER_MAPPED_FILE: return Status::sharing_violation;
    case ERROR_LOCK_VIOLATION:
    case ERROR_DRIVE_LOCKED:
    case ERROR_LOCK_FAILED: return Status::lock_violation;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED: return Status::not_supported;
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_REM_NOT_LIST:
    case ERROR_DEV_NOT_EXIST: return Status::network_path_not_found;
    case ERROR_NETWORK_BUSY:
    case ERROR_BAD_NET_RESP:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_NETNAME_DELETED:
    case ERROR_NET_WRITE_FAULT:
    case ERROR_VC_DISCONNECTED:
    case ERROR_CONNECTION_REFUSED:
    case ERROR_NO_NETWORK:
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_HOST_UNREACHABLE:
    case ERROR_CONNECTION_ABORTED:
    case ERROR_SEM_TIMEOUT: return Status::network_error;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return Status::file_exists;
    case ERROR_INVALID_PARAMETER: return Status::invalid_parameter;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case disk_quota_exceeded: return Status::disk_full;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return Status::bad_name;
    case ERROR_NEGATIVE_SEEK: return Status::position_out_of_range;
    case ERROR_SEEK_ON_DEVICE: return Status::not_positionable;
    // A path, or a name in it, longer than the system takes: one text for
    // every call's way of saying it ("The file name is too long").
    case ERROR_BUFFER_OVERFLOW:
    case ERROR_FILENAME_EXCED_RANGE: return Status::path_too_long;
    case ERROR_FILE_TOO_LARGE: return Status::file_too_large;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return Status::no_data;
    case ERROR_DIRECTORY: return Status::not_a_folder;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_UNRECOGNIZED_VOLUME:
    case ERROR_FILE_INVALID:
    case ERROR_FILE_CORRUPT:
    case ERROR_DISK_CORRUPT: return Status::device_error;
    default: return status;
    }
}

std::string system_message(Status status)
{
    // In the user's language, on one line.
    std::array<char, 512> text{};
    // Some messages have placeholders such as %1; no arguments are passed, so they must be left
    // unexpanded. The width mask turns the message's own line breaks into spaces.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK, nullptr,
        static_cast<DWORD>(status), 0, text.data(), static_cast<DWORD>(text.size()), nullptr);
    // The length is 0 when the system has no text for the code or the text does not fit the
    // buffer. The result is then an empty string, and status_reason uses status_text instead.
    return {text.data(), length};
}

} // namespace sys
