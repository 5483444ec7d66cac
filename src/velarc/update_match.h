// Which file of a folder gives each entry of an archive its bytes in
// velarc update: the file of the entry's name, or else the one file whose
// name gives the same file on Windows (letters in any case).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

struct EntryFile {
    enum class Kind {
        none,         // no file of its name
        file,         // `file` gives its bytes
        shared_name,  // `count` entries have this name: each is left as it is
        several_files // `count` files differ from its name only in case: none is taken
    };
    Kind kind = Kind::none;
    std::size_t file = 0;
    std::size_t count = 0;
    bool first = true; // the first entry of its name, where several share it
};

struct UpdateMatch {
    std::vector<EntryFile> entries;           // one per entry, in directory order
    std::vector<std::size_t> unmatched_files; // files that no entry takes, in the folder's order
};

// `entry_names` are the entries' decoded names, `file_names` the folder's files.
UpdateMatch match_files(std::span<const std::string> entry_names, std::span<const std::string> file_names);
