// Directory search on Windows: the system's own, which matches the pattern and
// lists the names in its own order.
#include <windows.h>

#include "system.h"
#include "wide_names.h"

namespace {

// The attribute bit of a volume label, which a search may still return.
constexpr DWORD volume_label = 0x08;
constexpr DWORD left_out =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | volume_label;

} // namespace

namespace sys {

// The listing tells each file's size: no thread is needed for them.
FoundFiles find_files(const std::string& pattern, const std::optional<FileIdentity>& except,
                      unsigned /*threads*/)
{
    FoundFiles found{pattern.substr(0, pattern.find_last_of("\\/:") + 1), {}};
    WIN32_FIND_DATAW match{};
    const HANDLE search = FindFirstFileW(wide_name(pattern).c_str(), &match);
    if (search == INVALID_HANDLE_VALUE)
        return found;
    do {
        if ((match.dwFileAttributes & left_out) != 0)
            continue;
        // A name that the code page lacks a character of is carried, never
        // replaced by a look-alike that may name another file of the folder.
        const std::string name = name_of_wide(match.cFileName);
        // The search tells no identity: only then is each match asked for its own.
        if (except && identify(found.folder + name) == except)
            continue;
        found.files.push_back({name, (std::uint64_t{match.nFileSizeHigh} << 32) | match.nFileSizeLow});
    } while (FindNextFileW(search, &match) != 0);
    FindClose(search);
    return found;
}

} // namespace sys
