// The Win32 backend for the process: its command line and its name (its end
// is in process_exit.cpp).
#include <windows.h>

#include <shellapi.h>

#include <new>

#include "platform/command_line.h"
#include "system.h"
#include "wide_names.h"

namespace sys {

void start_program() {}

void start_process() {}

// The system knows the executable's own path, whatever argument 0 says.
std::string module_name(std::string_view /*argument_0*/)
{
    // The longest path that the system knows.
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return name_of_wide(std::wstring_view(path).substr(path.find_last_of(L"\\/") + 1));
}

// The arguments come from the command line's UTF-16 text, which the A call
// would give with look-alikes for what the code page lacks, and by the
// tool's own rules, not from the C run-time's split.
std::string argument_1(int /*argc*/, char** /*argv*/)
{
    return name_of_wide(split_argument_1(std::wstring_view(GetCommandLineW())));
}

std::vector<std::string> arguments(int /*argc*/, char** /*argv*/)
{
    int count = 0;
    wchar_t** const words = CommandLineToArgvW(GetCommandLineW(), &count);
    // It fails only for want of memory.
    if (words == nullptr)
        throw std::bad_alloc();
    std::vector<std::string> split;
    split.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
        split.push_back(name_of_wide(words[k])); // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    LocalFree(static_cast<HLOCAL>(words));
    return split;
}

} // namespace sys
