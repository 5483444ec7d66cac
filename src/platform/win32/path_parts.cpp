// The Win32 backend's folder separators: both slashes, and the colon after a drive.
#include "system.h"

namespace sys {

std::string_view path_separators()
{
    return "\\/:";
}

} // namespace sys
