// The POSIX backend's folder separator.
#include "system.h"

namespace sys {

std::string_view path_separators()
{
    return "/";
}

} // namespace sys
