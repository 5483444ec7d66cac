// Wildcard matching of file names, as users of Windows patterns expect.
#pragma once

#include <string_view>

// `*` matches any run of bytes, `?` exactly one; ASCII letters match without
// regard to case. A pattern ending in ".*" also matches a name without a dot
// that the part before ".*" matches, so "*.*" matches every name.
bool name_matches(std::string_view pattern, std::string_view name);

// The letter case that the matcher, and the names' order of the search,
// leave aside: ASCII letters upper-cased, every other byte as it is.
char folded(char c);
