// A file's identity as stat tells it: its device and its inode.
#pragma once

#include <sys/stat.h>

#include "system.h"

namespace sys {

inline FileIdentity identity_of(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

} // namespace sys
