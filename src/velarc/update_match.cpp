/*
 * Pairs the entries of an archive with the files of a folder. Both name lists are turned into
 * lists sorted by file key, and each entry then looks up its own key in both by binary search. The
 * entries' list tells whether several entries share a key, the files' list which files could give
 * the bytes. Files that belong to an entry are marked on the way, and the unmarked ones are
 * reported at the end.
 */
#include "velarc/update_match.h"

#include <algorithm>
#include <utility>

#include "archive/verdict.h"

namespace {

// Each name's file key beside its index, sorted by key, so that the names of
// one key stand together: memory for two strings a name, whatever the count.
using Keyed = std::vector<std::pair<std::string, std::size_t>>;

Keyed keyed(std::span<const std::string> names)
{
    Keyed keys;
    keys.reserve(names.size());
    for (std::size_t k = 0; k < names.size(); ++k)
        keys.emplace_back(file_key(names[k]), k);
    // Pairs of equal key sort by index, so the first of a group is the earliest name.
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::span<const std::pair<std::string, std::size_t>> with_key(const Keyed& keys, const std::string& key)
{
    // The comparison reads keys alone; comparing whole pairs would find just the name of index 0.
    const auto [first, last] =
        std::equal_range(keys.begin(), keys.end(), std::pair<std::string, std::size_t>(key, 0),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    return {first, last};
}

} // namespace

UpdateMatch match_files(std::span<const std::string> entry_names, std::span<const std::string> file_names)
{
    const Keyed entry_keys = keyed(entry_names);
    const Keyed file_keys = keyed(file_names);
    UpdateMatch match;
    match.entries.resize(entry_names.size());
    std::vector<bool> taken(file_names.size(), false);
    for (std::size_t k = 0; k < entry_names.size(); ++k) {
        const std::string key = file_key(entry_names[k]);
        const auto files = with_key(file_keys, key);
        EntryFile& found = match.entries[k];
        const auto same_name = std::find_if(files.begin(), files.end(), [&](const auto& file) {
            return file_names[file.second] == entry_names[k];
        });
        // A shared key wins over an equal name: entries "a.txt" and "A.TXT" both become
        // shared_name with count 2, `first` being true for the earlier.
        if (const auto sharing = with_key(entry_keys, key); sharing.size() > 1)
            found = {EntryFile::Kind::shared_name, 0, sharing.size(), sharing.front().second == k};
        else if (same_name != files.end())
            found = {EntryFile::Kind::file, same_name->second, 1};
        else if (files.size() == 1)
            found = {EntryFile::Kind::file, files.front().second, 1};
        else if (files.size() > 1)
            found = {EntryFile::Kind::several_files, 0, files.size()};
        // The files of an entry left as it is are its files all the same.
        if (found.kind == EntryFile::Kind::file)
            taken[found.file] = true;
        else if (found.kind != EntryFile::Kind::none)
            for (const auto& file : files)
                taken[file.second] = true;
    }
    for (std::size_t f = 0; f < file_names.size(); ++f)
        if (!taken[f])
            match.unmatched_files.push_back(f);
    return match;
}
