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

int replace_entry(const ReplaceOptions& options)
{
    if (!name_held(options.name, options.name))
        return exit_problems;
    Change change;
    change.over_mods = options.writing.force;
    ArchiveFile archive;
    if (const int refused = begin_and_open(change, options.archive, archive); refused != exit_ok)
        return refused;
    const std::string key = file_key(options.name);
    const auto named = [&](const DirectoryEntry& entry) {
        return file_key(decode_name_field(entry.name)) == key;
    };
    // The old entries are met one at a time, twice: once to check, once to copy.
    std::optional<std::uint32_t> replaced;
    bool sound = true;
    const bool walked = walk_entries(archive, [&](std::uint32_t index, const DirectoryEntry& entry) {
        if (!replaced && named(entry))
            replaced = index;
        else
            sound = data_sound(archive, index, entry);
        return sound;
    });
    if (!walked)
        return exit_unusable;
    if (!sound)
        return exit_problems;
    if (!replaced) {
        report(archive.name, "no entry named " + in_quotes(options.name));
        return exit_problems;
    }
    ArchiveFile* const sources[] = {&archive};
    return write_change(change, sources, archive.count, archive.length, options.writing,
                        [&](ArchiveWriter& writer) {
                            walk_entries(archive, [&](std::uint32_t index, const DirectoryEntry& entry) {
                                return writer.add(index == *replaced ? file_entry(entry.name, options.file)
                                                                     : kept_entry(entry));
                            });
                        })
               ? exit_ok
               : exit_problems;
}
