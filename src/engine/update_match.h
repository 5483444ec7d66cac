// Which file of a folder gives each entry of an archive its bytes in
// velarc update: the file of the entry's name, or else the one file whose
// name gives the same file on Windows (letters in any case).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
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

// The matching, met as the directory is walked twice: first count_entry for
// every entry, then match_entry for every entry, in the same order. Memory
// follows the folder's files, not the archive's entries: only the entries of
// a name that a file gives are counted.
class UpdateMatch {
  public:
    // The folder's files, by name.
    explicit UpdateMatch(std::vector<std::string> file_names);

    // Counts the entry; true when a file of the folder gives its name's file.
    bool count_entry(std::string_view entry_name);
    EntryFile match_entry(std::string_view entry_name);

    const std::string& file_name(std::size_t file) const { return file_names_[file]; }
    // Files that no entry takes, in the folder's order; after the last match_entry.
    std::vector<std::size_t> unmatched_files() const;

  private:
    struct Key {
        std::vector<std::size_t> files; // of this key, in the folder's order
        std::size_t entries = 0;        // counted
        bool met = false;               // an entry of it matched already
    };
    std::vector<std::string> file_names_;
    std::unordered_map<std::string, Key> keys_;
    std::vector<bool> taken_;
};
