// Which file an open handle or a name reaches, so that two names of one file
// (links, other spellings of a path) can be told apart from two files.
#pragma once

#include <cstdint>

struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
