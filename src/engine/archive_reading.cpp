#include "engine/archive_reading.h"

#include "archive/directory_codec.h"
#include "archive/verdict.h"
#include "engine/progress.h"
#include "engine/reporting.h"

bool open_archive(const std::string& name, ArchiveFile& archive, const std::string& path)
{
    archive.name = name;
    // An empty name would stand for standard input.
    if (name.empty()) {
        report(name, reason(Status::file_not_found));
        return false;
    }
    file_bind(archive.file, path.empty() ? name : path);
    Status status = file_open_for_reading(archive.file);
    // A folder, a pipe or a device cannot be positioned: no archive.
    if (status == Status::ok)
        status = file_seek(archive.file, 0);
    if (status != Status::ok) {
        report_unreadable(name, status);
        return false;
    }
    const std::int64_t length = file_length(archive.file);
    if (length < 0) {
        report(name, "cannot read it: its length is unknown");
        return false;
    }
    archive.length = static_cast<std::uint64_t>(length);
    if (archive.length < entry_count_size) {
        report(name, "not an ARC archive (" + std::to_string(archive.length) +
                         " bytes, fewer than the 4 of its count)");
        return false;
    }
    if (status = read_count(archive.file, archive.count); status != Status::ok) {
        report(name, "cannot read it: " + reason(status));
        return false;
    }
    if (first_data_offset(archive.count) > archive.length) {
        report(name, "not an ARC archive, or cut inside its directory (its count, " +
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

void report_unread_directory(const ArchiveFile& archive, Status status)
{
    report(archive.name, "cannot read its directory: " + reason(status));
}

CopyResult copy_entry(ArchiveFile& archive, const DirectoryEntry& entry, ByteFile& to)
{
    // No bytes are read for an empty entry, wherever its offset points.
    if (entry.size == 0)
        return {};
    if (const Status status = file_seek(archive.file, entry.offset); status != Status::ok)
        return {status, true};
    return copy_counted(archive.file, to, entry.size);
}

bool data_sound(const ArchiveFile& archive, std::uint32_t index, const DirectoryEntry& entry)
{
    const Verdict verdict = data_verdict(entry, archive.length);
    for (const Problem problem : told_problems())
        if (verdict.has(problem))
            report(archive.name,
                   entry_label(index, entry) + ": " + problem_message(problem, entry, archive.length));
    return verdict.sound();
}
