/*
 * Copies the whole archive into the change's file, then writes the new name fields over the old
 * ones and commits. One CopyResult runs through all steps: each runs only while the status is ok,
 * and its reading flag picks the message at the end.
 */
#include "engine/renamed_copy.h"

#include "archive/verdict.h"
#include "engine/progress.h"
#include "engine/reporting.h"

Outcome write_renamed(Events& events, Change& change, ArchiveFile& archive,
                      std::span<const RenamedEntry> renamed, const WriteOptions& options)
{
    ByteFile& out = change_file(change);
    // The seek counts as reading, so its failure is blamed on the old archive.
    CopyResult copied{file_seek(archive.file, 0), true};
    bool cancelled = false;
    {
        ProgressCount count(events, options.quiet ? 0 : archive.length);
        count.entry(renamed.empty() ? std::string() : decode_name_field(renamed.front().name));
        if (copied.status == Status::ok)
            copied = copy_counted(count, archive.file, out, archive.length);
        // Taken before the count's scope closes; its destructor then tells the end ahead of any
        // abandon or commit.
        cancelled = count.cancelled();
    }
    // Must come before the status is looked at, since a cancelled copy also gives ok.
    if (cancelled) {
        change_abandon(events, change, false);
        return Outcome::cancelled;
    }
    for (const RenamedEntry& entry : renamed) {
        if (copied.status == Status::ok)
            copied = {file_seek(out, static_cast<std::int64_t>(first_data_offset(entry.index))), false};
        if (copied.status == Status::ok)
            copied = {file_write(out, bytes_of(entry.name)), false};
    }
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
