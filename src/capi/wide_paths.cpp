// The Windows entry points for paths held as UTF-16: each becomes the char
// path that reaches the same file, characters that the code page lacks
// carried as the platform layer carries them.
#include <string>

#include "capi/caller_buffer.h"
#include "capi/guarded.h"
#include "platform/text_encoding.h"
#include "velarc.h"

extern "C" {

velarc_status velarc_open_w(const wchar_t* path, velarc_archive** archive)
{
    if (path == nullptr)
        return velarc_open(nullptr, archive);
    std::string converted;
    try {
        converted = path_of_wide(path);
    } catch (const std::bad_alloc&) {
        if (archive != nullptr)
            *archive = nullptr;
        return VELARC_NO_MEMORY;
    }
    return velarc_open(converted.c_str(), archive);
}

velarc_status velarc_path_from_wide(const wchar_t* path, char* buffer, size_t capacity, size_t* needed)
{
    if (path == nullptr || needed == nullptr)
        return VELARC_MISUSE;
    return guarded(nullptr, {}, [&] { return copied_text(path_of_wide(path), buffer, capacity, needed); });
}

} // extern "C"
