// The Win32 backend for the process: its command line, its name and its end.
#include <windows.h>

#include "platform/command_line.h"
#include "system.h"

namespace sys {

void start_program() {}

void start_process() {}

// The system knows the executable's own path, whatever argument 0 says.
std::string module_name(std::string_view /*argument_0*/)
{
    // The longest path that the system knows.
    std::string path(32768, '\0');
    path.resize(GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path.substr(path.find_last_of("\\/") + 1);
}

// The arguments come from the command-line text by the tool's own rules, not
// from the C run-time's split.
std::string argument_1(int /*argc*/, char** /*argv*/)
{
    return split_argument_1(GetCommandLineA());
}

void exit_process(int exit_code)
{
    ExitProcess(static_cast<UINT>(exit_code));
}

} // namespace sys
