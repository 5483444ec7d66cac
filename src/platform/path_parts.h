// The parts of a path as the system splits it, on the bytes as they are
// (std::filesystem on Windows would take them for UTF-8 and change the
// Western code page's letters).
#pragma once

#include <string>
#include <string_view>

// What follows the last folder separator: "/" on Linux, also "\" and the ":"
// of a drive on Windows.
std::string file_name_part(std::string_view path);

// `path` taken relative to `folder`: as it is when it stands on its own (it
// begins at a root or, on Windows, names a drive) or `folder` is empty.
std::string path_in_folder(std::string_view folder, std::string_view path);
