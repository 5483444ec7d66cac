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

Outcome remove_entries(Events& events, const RemoveOptions& options)
{
    if (!names_held(events, options.names))
        return Outcome::problems;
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
    if (const Outcome refused = begin_and_open(events, change, options.archive, archive);
        refused != Outcome::ok)
        return refused;
    // The old entries are met one at a time, twice: once to check, once to copy.
    bool sound = true; // every kept entry's data inside the archive
    std::uint32_t kept = 0;
    const bool walked = walk_entries(events, archive, [&](std::uint32_t index, const DirectoryEntry& entry) {
        if (bool* const match = removed(entry))
            *match = true;
        else if (++kept; !data_sound(events, archive, index, entry))
            sound = false;
        return true;
    });
    if (!walked)
        return Outcome::refused;
    bool all_matched = true;
    for (const std::string& name : options.names)
        if (!matched[file_key(name)]) {
            events.message(archive.name, "no entry named " + in_quotes(name));
            all_matched = false;
        }
    if (!all_matched || !sound)
        return Outcome::problems;
    ArchiveFile* const sources[] = {&archive};
    return write_change(events, change, sources, kept, archive.length, options.writing,
                        [&](ArchiveWriter& writer) {
                            walk_entries(events, archive, [&](std::uint32_t, const DirectoryEntry& entry) {
                                return removed(entry) != nullptr || writer.add(kept_entry(entry));
                            });
                        });
}
