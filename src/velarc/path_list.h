// The paths of a list file, one a line, for create --from.
#pragma once

#include <istream>
#include <string>
#include <vector>

// Every line of `in`, in order, without its LF or CR LF; a last line
// without a line end counts too. Empty lines stay, so that create can name
// them.
std::vector<std::string> read_path_lines(std::istream& in);
