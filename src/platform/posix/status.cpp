#include "platform/posix/status.h"

#include <sys/stat.h>

#include <cerrno>

namespace sys {

namespace {

bool folder_exists(const std::string& name)
{
    const auto slash = name.rfind('/');
    if (slash == std::string::npos)
        return true;
    struct stat info {};
    const std::string folder = slash == 0 ? "/" : name.substr(0, slash);
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Windows reserves bit 29 for codes that applications define, so an errno
// without a Windows counterpart never reads as another condition.
constexpr int unmapped = 1 << 29;

} // namespace

int status_from_errno(int error, const std::string& name)
{
    switch (error) {
    case ENOENT: return folder_exists(name) ? 2 : 3;
    case ENOTDIR:
    case ENAMETOOLONG: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return 5;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case EBUSY: return 32;
    case EINVAL: return 87;
    case ENOSPC:
    case EDQUOT: return 112;
    case ESPIPE: return 132;
    case EAGAIN:
    case EPIPE: return 232; // the pipe has no data now / is being closed
    case EFBIG: return 223;
    case EIO: return 1117;
    default: return unmapped | error;
    }
}

} // namespace sys
