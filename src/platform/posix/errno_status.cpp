#include "errno_status.h"

#include "system.h"

#include <cerrno>
#include <cstring>

namespace sys {

namespace {

// Windows reserves bit 29 for codes that applications define, so an errno
// without a Windows counterpart never reads as another condition.
constexpr int unmapped = 1 << 29;

} // namespace

Status status_from_errno(int error)
{
    switch (error) {
    case ENOENT: return Status::file_not_found;
    case ENOTDIR:
    case ENAMETOOLONG: return Status::invalid_filename;
    case EMFILE:
    case ENFILE: return Status::too_many_open_files;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return Status::access_denied;
    case EBADF: return Status::invalid_handle;
    case ENOMEM: return Status::not_enough_memory;
    case EBUSY: return Status::sharing_violation;
    case EEXIST: return Status::file_exists;
    case EINVAL: return Status::invalid_parameter;
    case ENOSPC:
    case EDQUOT: return Status::disk_full;
    case ESPIPE: return Status::not_positionable;
    case EAGAIN:
    case EPIPE: return Status::no_data;
    case EFBIG: return Status::file_too_large;
    case EIO: return Status::device_error;
    default: return static_cast<Status>(unmapped | error);
    }
}

// The errno values without a status of their own that messages still name.
Status named_status(Status status)
{
    const auto code = static_cast<int>(status);
    if ((code & unmapped) == 0)
        return status;
    switch (code & ~unmapped) {
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
    case ECONNABORTED:
    case ECONNRESET:
    case ENOTCONN:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ESTALE: return Status::network_error;
    case EOPNOTSUPP: return Status::not_supported;
    default: return status;
    }
}

std::string system_message(Status status)
{
    const auto code = static_cast<int>(status);
    return (code & unmapped) != 0 ? std::strerror(code & ~unmapped) : "";
}

} // namespace sys
