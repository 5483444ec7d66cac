// The Win32 backend's encoding of names: the ANSI code page, as the A
// functions that the tools call take names.
#include <windows.h>

#include "system.h"

namespace sys {

bool text_from_utf16(std::u16string_view text, std::string& converted)
{
    converted.clear();
    if (text.empty())
        return true;
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int length = static_cast<int>(text.size());
    // No best fit: a character outside the code page is refused, never
    // replaced by a look-alike that names another file.
    BOOL defaulted = FALSE;
    const int size =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, length, nullptr, 0, nullptr, &defaulted);
    if (size <= 0 || defaulted != FALSE)
        return false;
    converted.resize(static_cast<std::size_t>(size));
    return WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, length, converted.data(), size, nullptr,
                               &defaulted) == size &&
           defaulted == FALSE;
}

} // namespace sys
