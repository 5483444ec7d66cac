#include "platform/file_search.h"

#include "system.h"

FoundFiles find_files(std::string_view pattern, const std::string& except, unsigned threads)
{
    // The system takes the pattern as a C string, and none longer than a name.
    const std::string text(pattern.substr(0, pattern.find('\0')));
    if (text.size() > sys::longest_name())
        return {};
    return sys::find_files(text, sys::identify(except), threads);
}
