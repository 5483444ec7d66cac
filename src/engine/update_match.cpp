/*
 * Joins files and entries by file_key: the constructor groups the files' indexes under their keys,
 * count_entry adds up the entries of each such key, and match_entry decides from both and marks
 * files in taken_. unmatched_files then lists those never marked. The counting must be complete
 * before the first match, or a name that several entries share could still pass for a single
 * entry's.
 */
#include "engine/update_match.h"

#include <utility>

#include "archive/verdict.h"

// taken_ gets its size from the member, already filled by the move because file_names_ is declared
// before it.
UpdateMatch::UpdateMatch(std::vector<std::string> file_names)
    : file_names_(std::move(file_names)), taken_(file_names_.size(), false)
{
    for (std::size_t f = 0; f < file_names_.size(); ++f)
        keys_[file_key(file_names_[f])].files.push_back(f);
}

bool UpdateMatch::count_entry(std::string_view entry_name)
{
    const auto found = keys_.find(file_key(entry_name));
    if (found == keys_.end())
        return false;
    ++found->second.entries;
    return true;
}

EntryFile UpdateMatch::match_entry(std::string_view entry_name)
{
    const auto found = keys_.find(file_key(entry_name));
    if (found == keys_.end())
        return {};
    Key& key = found->second;
    const bool first = !key.met;
    key.met = true;
    EntryFile match;
    // Two entries of one key both get shared_name with count 2, and only the one met first has
    // first true.
    if (key.entries > 1) {
        match = {EntryFile::Kind::shared_name, 0, key.entries, first};
    } else {
        std::size_t same_name = key.files.size();
        for (const std::size_t f : key.files)
            if (file_names_[f] == entry_name)
                same_name = f;
        if (same_name != key.files.size())
            match = {EntryFile::Kind::file, same_name, 1};
        else if (key.files.size() == 1)
            match = {EntryFile::Kind::file, key.files.front(), 1};
        else
            match = {EntryFile::Kind::several_files, 0, key.files.size()};
    }
    // The files of an entry left as it is are its files all the same.
    if (match.kind == EntryFile::Kind::file)
        taken_[match.file] = true;
    else
        for (const std::size_t f : key.files)
            taken_[f] = true;
    return match;
}

std::vector<std::size_t> UpdateMatch::unmatched_files() const
{
    std::vector<std::size_t> unmatched;
    for (std::size_t f = 0; f < taken_.size(); ++f)
        if (!taken_[f])
            unmatched.push_back(f);
    return unmatched;
}
