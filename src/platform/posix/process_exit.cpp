// The POSIX backend's end of the process, apart from the rest of the
// process's backend: only the tools end their runs so, and the library,
// which links the rest, never ends its caller's process.
#include <cstdlib>

#include "system.h"

namespace sys {

void exit_process(int exit_code)
{
    std::exit(exit_code);
}

} // namespace sys
