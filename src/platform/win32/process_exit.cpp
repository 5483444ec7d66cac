// The Windows backend's end of the process, apart from the rest of the
// process's backend: only the tools end their runs so, and the library,
// which links the rest, never ends its caller's process.
#include <windows.h>

#include "system.h"

namespace sys {

void exit_process(int exit_code)
{
    ExitProcess(static_cast<UINT>(exit_code));
}

} // namespace sys
