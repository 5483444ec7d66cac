/*
 * Puts a whole new archive in the place of a target, either from a list of entries or as a copy
 * with one name changed. write_archive() first measures the sources and lays out the directory in
 * memory, so a refusal there comes before the lock is taken. replace_with() then surrounds the
 * actual writing with lock, progress line, commit and messages, and takes the writing itself as a
 * function. Count, directory and data go out in one forward pass, so the offsets are right only if
 * each source delivers exactly the size measured for it. write_renamed() needs no layout: it
 * copies all bytes and then overwrites one name field.
 */
#include "velarc/archive_writing.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <vector>

#include "archive/layout.h"
#include "platform/file_replacement.h"
#include "velarc/progress.h"
#include "velarc/reporting.h"

// The offset is the place in the old archive, from which the bytes are read; lay_out() decides the
// place in the new one.
NewEntry kept_entry(const DirectoryEntry& entry)
{
    return {entry.name, {EntrySource::Kind::archive, entry.offset, entry.size, {}}};
}

// The size of 0 is not used for a file: new_directory() measures it.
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
    // A source that opens but cannot be positioned is refused here, before its length is asked
    // for.
    if (status == Status::ok)
        status = file_seek(source, 0);
    // -1 stands for both kinds of failure; the status tells them apart for the message.
    const std::int64_t length = status == Status::ok ? file_length(source) : -1;
    if (status != Status::ok)
        report_unreadable(file, status);
    else if (length < 0)
        report(file, "cannot read it: its length is unknown");
    // A length of 0 is a valid empty file, so callers must test for less than 0.
    return length;
}

} // namespace

bool sources_readable(std::span<const NewEntry> entries)
{
    bool readable = true;
    for (const NewEntry& entry : entries) {
        // A new ByteFile for each entry, so no file's state reaches the next one.
        ByteFile source;
        if (entry.source.kind == EntrySource::Kind::file && open_source(source, entry.source.file) < 0)
            readable = false;
    }
    return readable;
}

namespace {

// The new directory, every file measured and the data laid out end to end;
// false, reported, when a file cannot be read or the archive would reach the limit.
bool new_directory(std::span<const NewEntry> entries, std::vector<DirectoryEntry>& directory,
                   const std::string& target)
{
    // Summed in 64 bits, so that large files cannot wrap the total before archive_fits() sees it.
    std::uint64_t data_size = 0;
    bool readable = true;
    for (const NewEntry& entry : entries) {
        std::uint64_t size = entry.source.size;
        if (entry.source.kind == EntrySource::Kind::file) {
            ByteFile source;
            const std::int64_t length = open_source(source, entry.source.file);
            // Every file that cannot be read is told, not just the first.
            readable = readable && length >= 0;
            // An unreadable file counts as 0 only to let the loop go on; the directory is given up
            // below.
            size = length < 0 ? 0 : static_cast<std::uint64_t>(length);
        }
        data_size += size;
        // The cast can cut a size, but never in a directory that is used: a file of 5 GiB would be
        // entered as 1 GiB, while data_size keeps the full 5 GiB and the limit check refuses it.
        // The offset of 0 waits for lay_out().
        directory.push_back({entry.name, 0, static_cast<std::uint32_t>(size)});
    }
    if (!readable)
        return false;
    // Comes after the readable test, because a total with unreadable files counted as 0 would mean
    // nothing.
    if (!archive_fits(entries.size(), data_size)) {
        report(target, "the new archive would reach 2 GiB, more than a 32-bit position can reach");
        return false;
    }
    lay_out(directory);
    return true;
}

// Copies one entry's bytes from its source to where `to` stands.
bool copy_source(const EntrySource& source, std::uint32_t size, ArchiveFile* old_archive, ByteFile& to,
                 const std::string& target)
{
    CopyResult copied;
    // A read failure is blamed on the target at first, since the old archive has that name; the
    // file branch changes the subject to the source file.
    std::string subject = target;
    if (source.kind == EntrySource::Kind::archive) {
        // The entry is made up for the call, with an empty name. old_archive must not be null
        // here, so a plan with archive sources needs an open archive.
        copied = copy_entry(*old_archive, {{}, source.offset, size}, to);
    } else {
        ByteFile file;
        const std::int64_t length = open_source(file, source.file);
        if (length < 0)
            return false;
        // The file is opened a second time, and the directory with its measured size is already
        // written. Had it grown from 100 to 120 bytes, every later entry would stand 20 bytes
        // behind its recorded offset.
        if (length != std::int64_t{size}) {
            report(source.file, "its length changed while the archive was written");
            return false;
        }
        copied = copy_counted(file, to, size);
        subject = source.file;
    }
    if (copied.status == Status::ok)
        return true;
    // copied.reading tells which side of the copy failed, and so whether the source or the new
    // archive is named.
    if (copied.reading)
        report(subject, "cannot read it: " + reason(copied.status));
    else
        report(target, "cannot write the new archive: " + reason(copied.status));
    return false;
}

// `backup` appears only in the message of the backup step, so callers that fail while writing pass
// an empty one.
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

// The content that `write` puts into the temporary file takes the place of
// `target`; `write` reports its own failures. `old_archive` is closed before
// the rename.
bool replace_with(const std::string& target, ArchiveFile* old_archive, const WriteOptions& options,
                  std::uint64_t total, const std::function<bool(ByteFile&)>& write)
{
    const std::string backup = options.backup ? target + ".bak" : "";
    FileReplacement replacement;
    // A failure here comes before anything is written, so it is only reported; abandoning is for a
    // replacement that has begun.
    if (const ReplacementFailure failure = replacement_begin(replacement, target);
        failure.step != ReplacementStep::none) {
        report_failure(failure, target, backup);
        return false;
    }
    progress_begin(total, options.quiet);
    const bool written = write(replacement_file(replacement));
    progress_end();
    // `write` has already reported its failure, so nothing is added here.
    if (!written) {
        replacement_abandon(replacement);
        return false;
    }
    // Windows renames nothing over a file that is still open.
    if (old_archive != nullptr)
        file_close(old_archive->file);
    // Asked before the commit, while the target's name still leads to the old archive; the note
    // itself waits until the commit has succeeded.
    const std::uint64_t other_links = replacement_other_links(replacement);
    if (const ReplacementFailure failure = replacement_commit(replacement, backup);
        failure.step != ReplacementStep::none) {
        report_failure(failure, target, backup);
        return false;
    }
    if (other_links > 0)
        report(target, "note: its other names (hard links) keep the old archive");
    return true;
}

} // namespace

bool write_archive(const std::string& target, ArchiveFile* old_archive, std::span<const NewEntry> entries,
                   const WriteOptions& options)
{
    std::vector<DirectoryEntry> directory;
    if (!new_directory(entries, directory, target))
        return false;
    // The end of the last entry's data is the length of the whole archive: an offset of 1000 and a
    // size of 24 give 1024. An empty directory has no last entry to ask.
    const std::uint64_t total =
        directory.empty() ? 0 : std::uint64_t{directory.back().offset} + directory.back().size;
    return replace_with(target, old_archive, options, total, [&](ByteFile& out) {
        const auto count = static_cast<std::uint32_t>(directory.size());
        Status status = file_write(out, bytes_of(count));
        // The entries are written just as they lie in memory, so the layout of DirectoryEntry is
        // the file format: a changed, added or reordered field changes the archives.
        if (status == Status::ok)
            status = file_write(out, std::as_bytes(std::span(directory)));
        if (status != Status::ok) {
            report_failure({ReplacementStep::write, status}, target, {});
            return false;
        }
        // entries[k] and directory[k] describe the same entry. No seek is made between copies, so
        // the order of the entries is the order of the data.
        for (std::size_t k = 0; k < entries.size(); ++k) {
            progress_entry(decode_name_field(entries[k].name));
            if (!copy_source(entries[k].source, directory[k].size, old_archive, out, target))
                return false;
        }
        return true;
    });
}

// `index` must be that of an existing entry; it is not checked here, and a larger one would put
// the name over other bytes.
bool write_renamed(ArchiveFile& archive, std::uint32_t index, const NameField& name,
                   const WriteOptions& options)
{
    return replace_with(archive.name, &archive, options, archive.length, [&](ByteFile& out) {
        progress_entry(decode_name_field(name));
        CopyResult copied;
        copied.status = file_seek(archive.file, 0);
        // Set by hand so that a failed seek in the old archive is reported as a read failure, not
        // as a write failure.
        copied.reading = true;
        if (copied.status == Status::ok)
            copied = copy_counted(archive.file, out, archive.length);
        // Goes back from the end of the copy to directory entry `index`: the data of an archive
        // with `index` entries would begin at that very place. The name is the entry's first
        // field, so writing it there leaves offset and size alone.
        if (copied.status == Status::ok)
            copied = {file_seek(out, static_cast<std::int64_t>(first_data_offset(index))), false};
        if (copied.status == Status::ok)
            copied = {file_write(out, bytes_of(name)), false};
        if (copied.status == Status::ok)
            return true;
        if (copied.reading)
            report(archive.name, "cannot read it: " + reason(copied.status));
        else
            report_failure({ReplacementStep::write, copied.status}, archive.name, {});
        return false;
    });
}

// CLI11 keeps references to these fields and fills them when it parses, so `options` must live at
// least until then.
void add_write_options(CLI::App& command, WriteOptions& options)
{
    command.add_flag("--backup", options.backup, "Keep the archive as it was in ARCHIVE.bak");
    command.add_flag("--quiet", options.quiet, "No progress line on a terminal");
}
