// The one table from errno values to the Windows numbering.
#pragma once

#include <string>

namespace sys {

// `name` tells a missing file (2) from a missing folder on its path (3).
int status_from_errno(int error, const std::string& name = {});

} // namespace sys
