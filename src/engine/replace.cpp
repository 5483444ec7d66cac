// velarc replace: one entry gets the bytes of a file; the archive is written
// anew, data end to end in directory order, and takes the old one's place
// only when it is complete.
#include <optional>
#include <string>
#include <vector>

#include "archive/verdict.h"
#include "engine/archive_reading.h"
#include "engine/archive_writer.h"
#include "engine/change.h"
#include "engine/command_work.h"
#include "engine/entry_names.h"
#include "engine/reporting.h"

Outcome replace_entry(Events& events, const ReplaceOptions& options)
{
    if (!name_held(events, options.name, options.name))
        return Outcome::problems;
    Change change;
    change.over_mods = options.writing.force;
    ArchiveFile archive;
    if (const Outcome refused = begin_and_open(events, change, options.archive, archive);
        refused != Outcome::ok)
        return refused;
    const std::string key = file_key(options.name);
    const auto named = [&](const DirectoryEntry& entry) {
        return file_key(decode_name_field(entry.name)) == key;
    };
    // The old entries are met one at a time, twice: once to check, once to copy.
    std::optional<std::uint32_t> replaced;
    bool sound = true;
    const bool walked = walk_entries(events, archive, [&](std::uint32_t index, const DirectoryEntry& entry) {
        if (!replaced && named(entry))
            replaced = index;
        else
            sound = data_sound(events, archive, index, entry);
        return sound;
    });
    if (!walked)
        return Outcome::refused;
    if (!sound)
        return Outcome::problems;
    if (!replaced) {
        events.message(archive.name, "no entry named " + in_quotes(options.name));
        return Outcome::problems;
    }
    ArchiveFile* const sources[] = {&archive};
    return write_change(
        events, change, sources, archive.count, archive.length, options.writing, [&](ArchiveWriter& writer) {
            walk_entries(events, archive, [&](std::uint32_t index, const DirectoryEntry& entry) {
                return writer.add(index == *replaced ? file_entry(entry.name, options.file)
                                                     : kept_entry(entry));
            });
        });
}
