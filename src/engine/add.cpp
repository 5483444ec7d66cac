// velarc add: new entries at the end of the directory; every existing entry
// keeps its name field and its bytes.
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "archive/layout.h"
#include "archive/verdict.h"
#include "engine/archive_reading.h"
#include "engine/archive_writer.h"
#include "engine/change.h"
#include "engine/command_work.h"
#include "engine/entry_names.h"
#include "engine/reporting.h"
#include "platform/folder.h"

Outcome add_entries(Events& events, const AddOptions& options)
{
    if (options.as_name && options.files.size() != 1) {
        events.message("add", "--as names one FILE only (velarc add --help shows how to use it)");
        return Outcome::refused;
    }
    // The new entries, and the file that each name gives, to meet the old entries' names.
    std::vector<NewEntry> added;
    std::vector<std::string> names;
    bool allowed = true;
    for (const std::string& file : options.files) {
        const std::string name = options.as_name.value_or(std::string(path_name(file)));
        if (!name_held(events, options.as_name ? name : file, name)) {
            allowed = false;
            continue;
        }
        const NameField field = encode_name_field(name);
        names.push_back(decode_name_field(field));
        allowed = name_allowed(events, file, "new entry " + in_quotes(names.back()), field) && allowed;
        added.push_back(file_entry(field, file));
    }
    // For each new entry that gives the file of an earlier one, that earlier one.
    std::vector<std::optional<std::size_t>> earlier_new(names.size());
    for (const auto& [later, earlier] : same_files(names))
        earlier_new[later] = earlier;
    // Each new name's file, and the first old entry that gives it (its label).
    std::unordered_map<std::string, std::string> old_of_key;
    for (const std::string& name : names)
        old_of_key.emplace(file_key(name), std::string());

    Change change;
    change.over_mods = options.writing.force;
    ArchiveFile archive;
    if (const Outcome refused = begin_and_open(events, change, options.archive, archive);
        refused != Outcome::ok)
        return refused;
    // The old entries are met one at a time, twice: once to check, once to copy.
    const bool walked = walk_entries(events, archive, [&](std::uint32_t index, const DirectoryEntry& entry) {
        allowed = data_sound(events, archive, index, entry) && allowed;
        const auto found = old_of_key.find(file_key(decode_name_field(entry.name)));
        if (found != old_of_key.end() && found->second.empty())
            found->second = entry_label(index, entry);
        return true;
    });
    if (!walked)
        return Outcome::refused;
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string label = "new entry " + in_quotes(names[k]) + ": gives the same file as ";
        if (const std::string& old = old_of_key[file_key(names[k])]; !old.empty())
            events.message(options.files[k], label + old + "; velarc replace gives an entry new bytes");
        else if (earlier_new[k])
            events.message(options.files[k], label + "new entry " + in_quotes(names[*earlier_new[k]]) +
                                                 " (from " + shown_path(options.files[*earlier_new[k]]) +
                                                 ")");
        else
            continue;
        allowed = false;
    }
    if (!allowed) {
        sources_readable(events, added);
        return Outcome::problems;
    }
    if (std::uint64_t{archive.count} + added.size() >= archive_length_limit) {
        events.message(options.archive,
                       "the new archive would reach 2 GiB, more than a 32-bit position can reach");
        return Outcome::problems;
    }
    ArchiveFile* const sources[] = {&archive};
    const auto count = static_cast<std::uint32_t>(archive.count + added.size());
    const std::uint64_t total = archive.length + bytes_to_copy(added, options.writing.quiet);
    if (const Outcome written =
            write_change(events, change, sources, count, total, options.writing,
                         [&](ArchiveWriter& writer) {
                             writer.read_ahead(added, options.writing.jobs);
                             walk_entries(events, archive, [&](std::uint32_t, const DirectoryEntry& entry) {
                                 return writer.add(kept_entry(entry));
                             });
                             for (const NewEntry& entry : added)
                                 writer.add(entry);
                         });
        written != Outcome::ok)
        return written;
    // Named by --as, the note tells that name; otherwise the path as given.
    for (std::size_t k = 0; k < names.size(); ++k)
        note_stored_name(events, options.as_name.value_or(options.files[k]),
                         options.as_name.value_or(std::string(path_name(options.files[k]))), names[k]);
    return Outcome::ok;
}
