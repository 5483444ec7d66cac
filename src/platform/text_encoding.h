// Text that arrives as UTF-16 (a list saved as "Unicode" on Windows) in the
// encoding of this system's file names: UTF-8 on Linux, the ANSI code page
// on Windows. The one place where velarc converts text.
#pragma once

#include <string>
#include <string_view>

// `text` in the system's encoding of names; false when it holds a character
// that the encoding cannot hold (on Windows, one outside the code page) or
// is no UTF-16 (a lone surrogate).
bool system_text_from_utf16(std::u16string_view text, std::string& converted);

#ifdef _WIN32
// A path given as UTF-16 as the layer holds names: each character that the
// code page lacks carried, so that the path reaches that very file.
std::string path_of_wide(std::wstring_view path);
#endif
