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
#include "engine/progress.h"
#include "engine/reporting.h"

namespace {

// Copies the archive into the change's lock with entry `index` (counted from
// 0) named by `name`: every other byte, the data's places included, as they are.
Outcome write_renamed(Events& events, Change& change, ArchiveFile& archive, std::uint32_t index,
                      const NameField& name, const WriteOptions& options)
{
    ByteFile& out = change_file(change);
    CopyResult copied{file_seek(archive.file, 0), true};
    bool cancelled = false;
    {
        ProgressCount count(events, options.quiet ? 0 : archive.length);
        count.entry(decode_name_field(name));
        if (copied.status == Status::ok)
            copied = copy_counted(count, archive.file, out, archive.length);
        cancelled = count.cancelled();
    }
    if (cancelled) {
        change_abandon(events, change, false);
        return Outcome::cancelled;
    }
    if (copied.status == Status::ok)
        copied = {file_seek(out, static_cast<std::int64_t>(first_data_offset(index))), false};
    if (copied.status == Status::ok)
        copied = {file_write(out, bytes_of(name)), false};
    ArchiveFile* const sources[] = {&archive};
    if (copied.status == Status::ok)
        return change_commit(events, change, sources, options) ? Outcome::ok : Outcome::problems;
    if (copied.reading) {
        events.message(archive.name, "cannot read it: " + reason(copied.status));
        change_abandon(events, change, false);
    } else {
        events.message(archive.name, "cannot write the new archive: " + reason(copied.status));
        change_abandon(events, change, true);
    }
    return Outcome::problems;
}

} // namespace

Outcome rename_entry(Events& events, const RenameOptions& options)
{
    if (!names_held(events, std::array{options.old_name, options.new_name}))
        return Outcome::problems;
    Change change;
    change.over_mods = options.writing.force;
    ArchiveFile archive;
    if (const Outcome refused = begin_and_open(events, change, options.archive, archive);
        refused != Outcome::ok)
        return refused;
    const NameField field = encode_name_field(options.new_name);
    const std::string new_name = decode_name_field(field);
    const std::string label = "new name " + in_quotes(new_name);
    bool allowed = name_allowed(events, archive.name, label, field);

    const std::string old_key = file_key(options.old_name);
    const std::string new_key = file_key(new_name);
    std::optional<std::uint32_t> renamed;
    const bool walked = walk_entries(events, archive, [&](std::uint32_t index, const DirectoryEntry& entry) {
        const std::string key = file_key(decode_name_field(entry.name));
        if (!renamed && key == old_key) {
            renamed = index;
        } else if (key == new_key) {
            events.message(archive.name, label + ": gives the same file as " + entry_label(index, entry));
            allowed = false;
        }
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
    if (const Outcome written = write_renamed(events, change, archive, *renamed, field, options.writing);
        written != Outcome::ok)
        return written;
    note_stored_name(events, options.new_name, options.new_name, new_name);
    return Outcome::ok;
}
