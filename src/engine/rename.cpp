// velarc rename: the first entry named OLD gets the name field of NEW, under
// the rules of every new entry's name. Only those 16 bytes change: every
// entry's data stay where they are.
#include <array>
#include <optional>
#include <string>

#include "archive/verdict.h"
#include "engine/archive_reading.h"
#include "engine/change.h"
#include "engine/command_work.h"
#include "engine/entry_names.h"
#include "engine/renamed_copy.h"
#include "engine/reporting.h"

Outcome rename_entry(Events& events, const RenameOptions& options)
{
    // Checked before the change begins, so names that fail here leave the archive unopened.
    if (!names_held(events, std::array{options.old_name, options.new_name}))
        return Outcome::problems;
    Change change;
    change.over_mods = options.writing.force;
    ArchiveFile archive;
    if (const Outcome refused = begin_and_open(events, change, options.archive, archive);
        refused != Outcome::ok)
        return refused;
    const NameField field = encode_name_field(options.new_name);
    // The name is read back from its field, so that the rules and the comparison below judge what
    // the archive will hold, not what was typed.
    const std::string new_name = decode_name_field(field);
    const std::string label = "new name " + in_quotes(new_name);
    // A refusal is only noted here: the walk still runs, and clashes with other entries are told
    // in the same run.
    bool allowed = name_allowed(events, archive.name, label, field);

    const std::string old_key = file_key(options.old_name);
    const std::string new_key = file_key(new_name);
    std::optional<std::uint32_t> renamed;
    const bool walked = walk_entries(events, archive, [&](std::uint32_t index, const DirectoryEntry& entry) {
        const std::string key = file_key(decode_name_field(entry.name));
        // The first match is the entry to rename and is never held against the new name, so a new
        // name with the old one's key is possible. A later entry with that same key falls to the
        // second test and is refused as a clash.
        if (!renamed && key == old_key) {
            renamed = index;
        } else if (key == new_key) {
            events.message(archive.name, label + ": gives the same file as " + entry_label(index, entry));
            allowed = false;
        }
        // Going on after a match lets every clash be reported, before or behind the renamed entry.
        return true;
    });
    if (!walked)
        return Outcome::refused;
    if (!renamed) {
        events.message(archive.name, "no entry named " + in_quotes(options.old_name));
        return Outcome::problems;
    }
    if (!allowed)
        return Outcome::problems;
    if (const Outcome written = write_renamed(events, change, archive,
                                              std::array{RenamedEntry{*renamed, field}}, options.writing);
        written != Outcome::ok)
        return written;
    note_stored_name(events, options.new_name, options.new_name, new_name);
    return Outcome::ok;
}
