#include "platform/file_search.h"

#include "system.h"

std::vector<FoundFile> find_files(std::string_view pattern, const std::string& except)
{
    // The system takes the pattern as a C string.
    const std::string text(pattern.substr(0, pattern.find('\0')));
    return sys::find_files(text, sys::identify(except));
}
