// The Win32 backend for the process: its command line, its name and its end.
#include <windows.h>

#include <string>

#include "platform/command_line.h"
#include "platform/system.h"

namespace {
std::string program_name;
} // namespace

namespace sys {

// The arguments come from the command-line text by the tool's own rules, not
// from the C run-time's split.
void start(int /*argc*/, char** /*argv*/)
{
    // The longest path that the system knows.
    std::string path(32768, '\0');
    path.resize(GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size())));
    program_name = path.substr(path.find_last_of("\\/") + 1);
}

std::string module_name()
{
    return program_name;
}

void exit_process(int exit_code)
{
    ExitProcess(static_cast<UINT>(exit_code));
}

} // namespace sys

std::string command_line_argument_1()
{
    return split_argument_1(GetCommandLineA());
}
