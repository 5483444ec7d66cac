// Wildcard matching of file names, as the Windows NT search matches them.
#pragma once

#include <string_view>

// The rules of the Windows NT directory search, whose file systems see `?` as
// DOS_QM, a `.` before `?`, `*` or the pattern's end as DOS_DOT, and a `*`
// before `.` as DOS_STAR:
// - `*` matches any run of bytes, none included;
// - a `*` before `.` matches any run that leaves the name's last dot after it;
// - `?` matches one byte other than a dot, or nothing at a dot or at the end;
// - a `.` before `?`, `*` or the end matches a dot, or nothing at the end;
// - every other byte matches itself, ASCII letters without regard to case.
// So "*." matches the names without a dot, "a??" matches "a", and "*.*"
// matches every name.
bool name_matches(std::string_view pattern, std::string_view name);

// The letter case that the matcher, and the names' order of the search,
// leave aside: ASCII letters upper-cased, every other byte as it is.
char folded(char c);
