// Wildcard matching of file names, as the Windows NT search matches them.
#pragma once

#include <string_view>

// The letter case that the search on POSIX leaves aside, in its matches and
// in the names' order: ASCII letters upper-cased, every other byte as it is,
// since names there are UTF-8.
char folded(char c);

// The rules of the Windows NT directory search, whose file systems see `?` as
// DOS_QM, a `.` before `?`, `*` or the pattern's end as DOS_DOT, and a `*`
// before `.` as DOS_STAR:
// - `*` matches any run of bytes, none included;
// - a `*` before `.` matches any run that leaves the name's last dot after it;
// - `?` matches one byte other than a dot, or nothing at a dot or at the end;
// - a `.` before `?`, `*` or the end matches a dot, or nothing at the end;
// - every other byte matches itself, letters without regard to case: two
//   bytes match when `fold` gives the same for both.
// So "*." matches the names without a dot, "a??" matches "a", and "*.*"
// matches every name.
// velarc matches the names of archives by the code page's letters instead
// (code_page_upper of archive/verdict.h), as file_key does.
using LetterFold = char (*)(char c);
bool name_matches(std::string_view pattern, std::string_view name, LetterFold fold = folded);
