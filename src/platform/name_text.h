// File names as text, for output that must be UTF-8 (JSON).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The name in UTF-8, read by the code page that the system names files in:
// on Windows the ANSI code page (so that 0x80 of the Western one is "€");
// elsewhere the name as it is, whatever its bytes.
std::string name_in_utf8(std::string_view name);

// Whether `name` is of the code page's characters alone: false only on
// Windows, for a name that the command line gave or a folder holds with a
// character that the code page lacks. Such a path reaches its file through
// the layer, but no entry can take such a name.
bool code_page_holds(std::string_view name);

// The character that `text` carries at its start where the code page lacks
// it, and how many bytes carry it; 0 where it carries none there.
std::size_t carried_character(std::string_view text, char32_t& character);

// The name in the code page's bytes alone, each character that it lacks as
// "?", which no file's name holds on Windows.
std::string code_page_name(std::string_view name);
