#include "velarc/archive_writing.h"

#include <vector>

#include "archive/layout.h"
#include "platform/file_replacement.h"
#include "velarc/reporting.h"

NewEntry kept_entry(const DirectoryEntry& entry)
{
    return {entry.name, {EntrySource::Kind::archive, entry.offset, entry.size, {}}};
}

NewEntry file_entry(const NameField& name, const std::string& file)
{
    return {name, {EntrySource::Kind::file, 0, 0, file}};
}

namespace {

// Opens a source file for reading and measures it; reports and gives -1 when
// it is no plain file or cannot be read.
std::int64_t open_source(ByteFile& source, const std::string& file)
{
    file_bind(source, file);
    Status status = file_open_for_reading(source);
    if (status == Status::ok)
        status = file_seek(source, 0);
    const std::int64_t length = status == Status::ok ? file_length(source) : -1;
    if (status == Status::file_not_found)
        report(file, reason(status));
    else if (status == Status::not_positionable)
        report(file, "not a file");
    else if (status != Status::ok)
        report(file, "cannot read it: " + reason(status));
    else if (length < 0)
        report(file, "cannot read it: its length is unknown");
    return length;
}

// The new directory, every file measured and the data laid out end to end;
// false, reported, when a file cannot be read or the archive would reach the limit.
bool new_directory(std::span<const NewEntry> entries, std::vector<DirectoryEntry>& directory,
                   const std::string& target)
{
    std::uint64_t data_size = 0;
    for (const NewEntry& entry : entries) {
        std::uint64_t size = entry.source.size;
        if (entry.source.kind == EntrySource::Kind::file) {
            ByteFile source;
            const std::int64_t length = open_source(source, entry.source.file);
            if (length < 0)
                return false;
            size = static_cast<std::uint64_t>(length);
        }
        data_size += size;
        if (!archive_fits(entries.size(), data_size)) {
            report(target, "the new archive would reach 2 GiB, more than a 32-bit position can reach");
            return false;
        }
        directory.push_back({entry.name, 0, static_cast<std::uint32_t>(size)});
    }
    lay_out(directory);
    return true;
}

// Copies one entry's bytes from its source to where `to` stands.
bool copy_source(const EntrySource& source, std::uint32_t size, ArchiveFile* old_archive, ByteFile& to,
                 const std::string& target)
{
    CopyResult copied;
    std::string subject = target;
    if (source.kind == EntrySource::Kind::archive) {
        copied = copy_entry(*old_archive, {{}, source.offset, size}, to);
    } else {
        ByteFile file;
        if (open_source(file, source.file) != std::int64_t{size}) {
            report(source.file, "changed while the archive was written");
            return false;
        }
        copied = file_copy(file, to, size);
        subject = source.file;
    }
    if (copied.status == Status::ok)
        return true;
    if (copied.reading)
        report(subject, "cannot read it: " + reason(copied.status));
    else
        report(target, "cannot write the new archive: " + reason(copied.status));
    return false;
}

void report_failure(const ReplacementFailure& failure, const std::string& target, const std::string& backup)
{
    const std::string why = reason(failure.status);
    switch (failure.step) {
    case ReplacementStep::lock:
        if (failure.status == Status::file_exists)
            report(target, "another velarc is changing it (" + target +
                               ".lock exists; remove it if no velarc is running)");
        else
            report(target, "cannot lock it: " + why);
        return;
    case ReplacementStep::target: report(target, "cannot replace it: " + why); return;
    case ReplacementStep::create: report(target, "cannot create the new archive beside it: " + why); return;
    case ReplacementStep::flush: report(target, "cannot flush the new archive to disk: " + why); return;
    case ReplacementStep::backup:
        report(target, "cannot keep the old archive as " + backup + ": " + why);
        return;
    case ReplacementStep::rename: report(target, "cannot put the new archive in its place: " + why); return;
    case ReplacementStep::write: report(target, "cannot write the new archive: " + why); return;
    case ReplacementStep::none: return;
    }
}

} // namespace

bool write_archive(const std::string& target, ArchiveFile* old_archive, std::span<const NewEntry> entries,
                   const WriteOptions& options)
{
    std::vector<DirectoryEntry> directory;
    if (!new_directory(entries, directory, target))
        return false;

    FileReplacement replacement;
    if (const ReplacementFailure failure = replacement_begin(replacement, target);
        failure.step != ReplacementStep::none) {
        report_failure(failure, target, options.backup);
        return false;
    }
    ByteFile& out = replacement_file(replacement);
    const auto count = static_cast<std::uint32_t>(directory.size());
    Status status = file_write(out, bytes_of(count));
    if (status == Status::ok)
        status = file_write(out, std::as_bytes(std::span(directory)));
    if (status != Status::ok) {
        report_failure({ReplacementStep::write, status}, target, options.backup);
        replacement_abandon(replacement);
        return false;
    }
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (!copy_source(entries[k].source, directory[k].size, old_archive, out, target)) {
            replacement_abandon(replacement);
            return false;
        }
    }
    // Windows renames nothing over a file that is still open.
    if (old_archive != nullptr)
        file_close(old_archive->file);
    const std::uint64_t other_links = replacement_other_links(replacement);
    if (const ReplacementFailure failure = replacement_commit(replacement, options.backup);
        failure.step != ReplacementStep::none) {
        report_failure(failure, target, options.backup);
        return false;
    }
    if (other_links > 0)
        report(target, "note: its other names (hard links) keep the old archive");
    return true;
}
