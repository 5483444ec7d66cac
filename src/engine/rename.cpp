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
bool write_renamed(Change& change, ArchiveFile& archive, std::uint32_t index, const NameField& name,
                   const WriteOptions& options)
{
    ByteFile& out = change_file(change);
    progress_begin(archive.length, options.quiet);
    progress_entry(decode_name_field(name));
    CopyResult copied{file_seek(archive.file, 0), true};
    if (copied.status == Status::ok)
        copied = copy_counted(archive.file, out, archive.length);
    if (copied.status == Status::ok)
        copied = {file_seek(out, static_cast<std::int64_t>(first_data_offset(index))), false};
    if (copied.status == Status::ok)
        copied = {file_write(out, bytes_of(name)), false};
    progress_end();
    ArchiveFile* const sources[] = {&archive};
    if (copied.status == Status::ok)
        return change_commit(change, sources, options);
    if (copied.reading) {
        report(archive.name, "cannot read it: " + reason(copied.status));
        change_abandon(change, false);
    } else {
        report(archive.name, "cannot write the new archive: " + reason(copied.status));
        change_abandon(change, true);
    }
    return false;
}

} // namespace

int rename_entry(const RenameOptions& options)
{
    if (!names_held(std::array{options.old_name, options.new_name}))
        return exit_problems;
    Change change;
    change.over_mods = options.writing.force;
    ArchiveFile archive;
    if (const int refused = begin_and_open(change, options.archive, archive); refused != exit_ok)
        return refused;
    const NameField field = encode_name_field(options.new_name);
    const std::string new_name = decode_name_field(field);
    const std::string label = "new name " + in_quotes(new_name);
    bool allowed = name_allowed(archive.name, label, field);

    const std::string old_key = file_key(options.old_name);
    const std::string new_key = file_key(new_name);
    std::optional<std::uint32_t> renamed;
    const bool walked = walk_entries(archive, [&](std::uint32_t index, const DirectoryEntry& entry) {
        const std::string key = file_key(decode_name_field(entry.name));
        if (!renamed && key == old_key) {
            renamed = index;
        } else if (key == new_key) {
            report(archive.name, label + ": gives the same file as " + entry_label(index, entry));
            allowed = false;
        }
        return true;
    });
    if (!walked)
        return exit_unusable;
    if (!renamed) {
        report(archive.name, "no entry named " + in_quotes(options.old_name));
        return exit_problems;
    }
    if (!allowed)
        return exit_problems;
    if (!write_renamed(change, archive, *renamed, field, options.writing))
        return exit_problems;
    note_stored_name(options.new_name, options.new_name, new_name);
    return exit_ok;
}
