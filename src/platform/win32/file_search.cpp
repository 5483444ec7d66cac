// Directory search on Windows: the system's own, which matches the pattern and
// lists the names in its own order.
#include "platform/file_search.h"

#include <windows.h>

namespace {

// The attribute bit that marked a volume label in the search results of DOS.
constexpr DWORD volume_label = 0x08;
constexpr DWORD left_out =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | volume_label;

} // namespace

std::vector<FoundFile> find_files(std::string_view pattern)
{
    // The system reads the pattern up to its first zero byte.
    const std::string text(pattern.substr(0, pattern.find('\0')));
    const std::string folder = text.substr(0, text.find_last_of("\\/:") + 1);

    std::vector<FoundFile> found;
    WIN32_FIND_DATAA match{};
    const HANDLE search = FindFirstFileA(text.c_str(), &match);
    if (search == INVALID_HANDLE_VALUE)
        return found;
    do {
        if ((match.dwFileAttributes & left_out) != 0)
            continue;
        const std::string name = match.cFileName;
        found.push_back(
            {name, folder + name, (std::uint64_t{match.nFileSizeHigh} << 32) | match.nFileSizeLow});
    } while (FindNextFileA(search, &match) != 0);
    FindClose(search);
    return found;
}
