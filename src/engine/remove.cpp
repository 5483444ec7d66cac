// velarc remove: the entries of the names given go; every other entry keeps
// its name field, its place in the directory and its bytes.
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/verdict.h"
#include "engine/archive_reading.h"
#include "engine/archive_writer.h"
#include "engine/change.h"
#include "engine/command_work.h"
#include "engine/entry_names.h"
#include "engine/reporting.h"

int remove_entries(const RemoveOptions& options)
{
    if (!names_held(options.names))
        return exit_problems;
    // Each name's file, and whether an entry gives it: linear in entries and names.
    std::unordered_map<std::string, bool> matched;
    for (const std::string& name : options.names)
        matched.emplace(file_key(name), false);
    const auto removed = [&](const DirectoryEntry& entry) {
        const auto found = matched.find(file_key(decode_name_field(entry.name)));
        return found != matched.end() ? &found->second : nullptr;
    };

    Change change;
    change.over_mods = options.writing.force;
    ArchiveFile archive;
    if (const int refused = begin_and_open(change, options.archive, archive); refused != exit_ok)
        return refused;
    // The old entries are met one at a time, twice: once to check, once to copy.
    bool sound = true; // every kept entry's data inside the archive
    std::uint32_t kept = 0;
    const bool walked = walk_entries(archive, [&](std::uint32_t index, const DirectoryEntry& entry) {
        if (bool* const match = removed(entry))
            *match = true;
        else if (++kept; !data_sound(archive, index, entry))
            sound = false;
        return true;
    });
    if (!walked)
        return exit_unusable;
    bool all_matched = true;
    for (const std::string& name : options.names)
        if (!matched[file_key(name)]) {
            report(archive.name, "no entry named " + in_quotes(name));
            all_matched = false;
        }
    if (!all_matched || !sound)
        return exit_problems;
    ArchiveFile* const sources[] = {&archive};
    return write_change(change, sources, kept, archive.length, options.writing,
                        [&](ArchiveWriter& writer) {
                            walk_entries(archive, [&](std::uint32_t, const DirectoryEntry& entry) {
                                return removed(entry) != nullptr || writer.add(kept_entry(entry));
                            });
                        })
               ? exit_ok
               : exit_problems;
}
