// The paths of a list file, one a line, for create --from: after a
// byte-order mark UTF-8 or UTF-16, little- or big-endian; without one UTF-8
// when the text is valid UTF-8 and holds a byte above 0x7F, and otherwise
// in the encoding of names (UTF-8 on Linux, the ANSI code page on Windows)
// as it is. Text of another encoding is converted to that of names
// (platform/text_encoding.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/outcome.h"

// Every line of `text`, in order, without its LF or CR LF; a last line
// without a line end counts too. Empty lines stay, so that create can name
// them. Reports under `list` each line that holds a NUL or a CR that ends no
// line, or a character that names cannot hold here, with its number from 1;
// false when there is one.
bool read_path_lines(Events& events, std::string_view text, std::string_view list,
                     std::vector<std::string>& lines);
