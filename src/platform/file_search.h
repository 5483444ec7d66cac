// The directory search: the plain files that a wildcard pattern matches, in
// one scan.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct FoundFile {
    std::string name;   // the file's own name, without its folder
    std::uint64_t size; // in bytes
};

struct FoundFiles {
    std::string folder; // the pattern's folder part, with its separator: a match opens as folder + name
    std::vector<FoundFile> files;
};

// Directories, hidden and system files are left out, and so is the file that
// `except` names, under any name or link that reaches it. The pattern counts
// up to its first zero byte. Empty when nothing matches or the pattern cannot
// be used, as one longer than the longest name that the system takes. Where
// the system lists no sizes, `threads` threads take them.
FoundFiles find_files(std::string_view pattern, const std::string& except, unsigned threads = 1);
