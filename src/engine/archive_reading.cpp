/*
 * Admits an archive only once its length is known and the directory that its count claims fits
 * inside it, so the later steps can rely on both numbers. open_archive fills the ArchiveFile,
 * whose file, length and count the walker, the check of an entry's data and the copy then use.
 * Walks and copies share that one open file and its position.
 */
#include "engine/archive_reading.h"

#include "archive/directory_codec.h"
#include "archive/verdict.h"
#include "engine/reporting.h"

bool open_archive(Events& events, const std::string& name, ArchiveFile& archive, const std::string& path)
{
    archive.name = name;
    // An empty name would stand for standard input.
    if (name.empty()) {
        events.refusal(Refusal::not_found);
        events.message(name, reason(Status::file_not_found));
        return false;
    }
    file_bind(archive.file, path.empty() ? name : path);
    Status status = file_open_for_reading(archive.file);
    // A folder, a pipe or a device cannot be positioned: no archive.
    if (status == Status::ok)
        status = file_seek(archive.file, 0);
    if (status != Status::ok) {
        report_unreadable(events, name, status);
        return false;
    }
    const std::int64_t length = file_length(archive.file);
    // Tested before the cast: a negative length would turn into a huge unsigned one, and the
    // bounds checks that follow would pass.
    if (length < 0) {
        events.message(name, "cannot read it: its length is unknown");
        return false;
    }
    archive.length = static_cast<std::uint64_t>(length);
    if (archive.length < entry_count_size) {
        events.refusal(Refusal::not_an_archive);
        events.message(name, "not an ARC archive (" + std::to_string(archive.length) +
                                 " bytes, fewer than the 4 of its count)");
        return false;
    }
    if (status = read_count(archive.file, archive.count); status != Status::ok) {
        events.message(name, "cannot read it: " + reason(status));
        return false;
    }
    // A directory that ends exactly at the end of the file is accepted; only one that runs past it
    // is refused.
    if (first_data_offset(archive.count) > archive.length) {
        events.refusal(Refusal::not_an_archive);
        events.message(name, "not an ARC archive, or cut inside its directory (its count, " +
                                 std::to_string(archive.count) + ", needs a directory of " +
                                 std::to_string(first_data_offset(archive.count)) + " bytes; the file has " +
                                 std::to_string(archive.length) + ")");
        return false;
    }
    return true;
}

DirectoryWalker<ByteFile> directory_of(ArchiveFile& archive)
{
    return {archive.file, archive.length, archive.count};
}

void report_unread_directory(Events& events, const ArchiveFile& archive, Status status)
{
    events.message(archive.name, "cannot read its directory: " + reason(status));
}

CopyResult copy_entry(ProgressCount& count, ArchiveFile& archive, const DirectoryEntry& entry, ByteFile& to)
{
    // No bytes are read for an empty entry, wherever its offset points.
    if (entry.size == 0)
        return {};
    // The walk of the directory or an earlier copy may have left the file anywhere, so each copy
    // seeks to its own offset.
    if (const Status status = file_seek(archive.file, entry.offset); status != Status::ok)
        return {status, true};
    return copy_counted(count, archive.file, to, entry.size);
}

bool data_sound(Events& events, const ArchiveFile& archive, std::uint32_t index, const DirectoryEntry& entry)
{
    // One entry can get several lines, one for each told problem it has. The result comes from the
    // verdict itself, not from whether a line was written.
    const Verdict verdict = data_verdict(entry, archive.length);
    for (const Problem problem : told_problems())
        if (verdict.has(problem))
            events.message(archive.name, entry_label(index, entry) + ": " +
                                             problem_message(problem, entry, archive.length));
    return verdict.sound();
}
