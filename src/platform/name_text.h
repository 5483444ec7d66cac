// File names as text, for output that must be UTF-8 (JSON).
#pragma once

#include <string>
#include <string_view>

// The name in UTF-8, read by the code page that the system names files in:
// on Windows the ANSI code page (so that 0x80 of the Western one is "€");
// elsewhere the name as it is, whatever its bytes.
std::string name_in_utf8(std::string_view name);
