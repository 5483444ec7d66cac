/*
 * Copies planned entries one by one into a new archive, while a DirectoryWriter tells where the
 * next data go and records each size. write_change drives the whole: it builds an ArchiveWriter on
 * the change's file, lets `fill` add the entries, finishes the directory, then commits or abandons
 * the change. Two flags steer what happens after a failure: failed_ ends the writing but still
 * lets add() open later files to report them, and write_failed_ ends that too.
 */
#include "engine/archive_writer.h"

#include <algorithm>
#include <utility>

#include "archive/layout.h"
#include "engine/change.h"
#include "engine/entry_copy.h"
#include "engine/reporting.h"
#include "platform/readers_ahead.h"

NewEntry kept_entry(const DirectoryEntry& entry, std::uint32_t archive)
{
    return {entry.name, {EntrySource::Kind::archive, archive, entry.offset, entry.size, {}, {}}};
}

NewEntry file_entry(const NameField& name, const std::string& file)
{
    // The size stays 0 here, because the directory gets the size that the copy reports, not one
    // from the plan.
    return {name, {EntrySource::Kind::file, 0, 0, 0, file, {}}};
}

NewEntry bytes_entry(const NameField& name, std::span<const std::byte> bytes)
{
    return {name, {EntrySource::Kind::bytes, 0, 0, 0, {}, bytes}};
}

bool sources_readable(Events& events, std::span<const NewEntry> entries)
{
    bool readable = true;
    for (const NewEntry& entry : entries) {
        OpenSource source;
        if (entry.source.kind == EntrySource::Kind::file && !open_source(events, source, entry.source.file))
            readable = false;
    }
    return readable;
}

ArchiveWriter::ArchiveWriter(Events& events, ByteFile& out, std::string target,
                             std::span<ArchiveFile* const> sources, std::uint32_t count, std::uint64_t total)
    : events_(events), progress_(events, total), out_(out), target_(std::move(target)), sources_(sources),
      count_(count), directory_(out, count)
{
    // Only failed_ is set, not write_failed_, so add() still opens the file sources and tells
    // which cannot be read, and finish() returns false.
    if (!archive_fits(count)) {
        events_.message(target_, too_large_message);
        failed_ = true;
        return;
    }
    // Each entry's data go where the new archive ends, as a copy needs.
    if (const Status status = directory_.begin(DataOrder::before_directory); status != Status::ok)
        fail_write(status);
}

ArchiveWriter::~ArchiveWriter() = default;

void ArchiveWriter::read_ahead(std::span<const NewEntry> entries, unsigned jobs)
{
    if (jobs < 2 || failed_)
        return;
    std::vector<FileAhead> files;
    for (const NewEntry& entry : entries)
        if (entry.source.kind == EntrySource::Kind::file)
            files.push_back({entry.source.file, std::nullopt});
    // With a single file there is no next one to read while it is being copied, so threads would
    // gain nothing.
    if (files.size() < 2)
        return;
    // The calling thread counts as one of the jobs: 4 jobs give 3 readers. The test for fewer than
    // 2 jobs above keeps this subtraction from reaching 0.
    readers_ = std::make_unique<ReadersAhead>(std::move(files), jobs - 1, false, &out_);
    // Without readers add() opens each file itself, so this is no failure.
    if (!readers_->ready())
        readers_.reset();
}

// Returns false in every case, so that a caller can report a failed write and leave in one
// statement.
bool ArchiveWriter::fail_write(Status status)
{
    events_.message(target_, "cannot write the new archive: " + reason(status));
    failed_ = write_failed_ = true;
    readers_.reset();
    return false;
}

bool ArchiveWriter::add(const NewEntry& entry)
{
    // An entry beyond `count` is turned away, since the data begin right after a directory laid
    // out for `count` entries.
    if (write_failed_ || added_ == count_ || progress_.cancelled())
        return false;
    ++added_;
    if (failed_) {
        // Only to tell whether this source can be read too.
        if (entry.source.kind == EntrySource::Kind::file) {
            OpenSource source;
            // The result is not needed: open_source reports the failure, and the writer has
            // already failed.
            open_source(events_, source, entry.source.file);
        }
        return false;
    }
    if (!progress_.entry(decode_name_field(entry.name))) {
        failed_ = true;
        readers_.reset();
        return false;
    }
    // Sought anew for every entry, because the directory writer works on the same file and may
    // have moved its position.
    if (const Status status = file_seek(out_, static_cast<std::int64_t>(directory_.data_end()));
        status != Status::ok)
        return fail_write(status);
    // A file comes from the readers' memory when they can give it; with no readers, or when next()
    // gives nothing, it is read here. Each way fills the same CopyOutcome, so failure and size are
    // handled once below.
    CopyOutcome copied;
    if (entry.source.kind == EntrySource::Kind::archive)
        copied = copy_from_archive(events_, progress_, *sources_[entry.source.archive], entry.source.offset,
                                   entry.source.size, out_, target_, directory_.room());
    else if (entry.source.kind == EntrySource::Kind::bytes)
        copied = copy_held(events_, progress_, entry.source.bytes, out_, target_, directory_.room());
    else if (const auto held = readers_ ? readers_->next(entry.source.file) : std::nullopt)
        copied = copy_held(events_, progress_, *held, out_, target_, directory_.room());
    else
        copied = copy_from_file(events_, progress_, entry.source.file, out_, target_, directory_.room());
    // A cancelled copy can end without an error though it was cut short, so cancelling is asked
    // for as well; otherwise a truncated entry would enter the directory.
    if (copied.outcome != CopyOutcome::Kind::copied || progress_.cancelled()) {
        // Only this thread opens the files after a failure, as far as it still does.
        readers_.reset();
        failed_ = true;
        write_failed_ = copied.outcome == CopyOutcome::Kind::write_failed;
        return false;
    }
    // Recorded only after the data are in place, with the number of bytes really copied.
    const Status status = directory_.add(entry.name, copied.size);
    return status == Status::ok || fail_write(status);
}

bool ArchiveWriter::finish()
{
    readers_.reset();
    // The count also catches a `fill` that stopped early. If 11 entries are due, 10 old and 1 new,
    // and the walk of the old directory breaks after 3, added_ is 4 and the archive is not
    // finished.
    if (failed_ || added_ != count_)
        return false;
    const Status status = directory_.finish();
    return status == Status::ok || fail_write(status);
}

std::uint64_t bytes_to_copy(std::span<const NewEntry> entries, bool quiet)
{
    std::uint64_t total = 0;
    for (const NewEntry& entry : entries) {
        if (entry.source.kind == EntrySource::Kind::archive) {
            total += entry.source.size;
        } else if (entry.source.kind == EntrySource::Kind::bytes) {
            total += entry.source.bytes.size();
        } else if (!quiet) {
            ByteFile file;
            file_bind(file, entry.source.file);
            // A file that cannot be opened, or whose length is negative, adds 0; the total only
            // feeds the progress, and the copy reports the failure later.
            if (file_open_for_reading(file) == Status::ok)
                total += static_cast<std::uint64_t>(std::max<std::int64_t>(file_length(file), 0));
        }
    }
    return total;
}

Outcome write_change(Events& events, Change& change, std::span<ArchiveFile* const> sources,
                     std::uint32_t count, std::uint64_t total, const WriteOptions& options,
                     const std::function<void(ArchiveWriter& writer)>& fill)
{
    // These outlive the writer, which the inner block destroys before the commit or the
    // abandoning, as it still refers to the change's file.
    bool written = false;
    bool write_failed = false;
    bool cancelled = false;
    {
        ArchiveWriter writer(events, change_file(change), change.archive, sources, count,
                             options.quiet ? 0 : total);
        fill(writer);
        written = writer.finish();
        write_failed = writer.write_failed();
        cancelled = writer.cancelled();
    }
    // Asked first, so that a cancelled run is not taken for a failed one. Even an archive already
    // finished is dropped if the caller has cancelled by now.
    if (cancelled) {
        change_abandon(events, change, false);
        return Outcome::cancelled;
    }
    if (!written) {
        change_abandon(events, change, write_failed);
        return Outcome::problems;
    }
    return change_commit(events, change, sources, options) ? Outcome::ok : Outcome::problems;
}

Outcome write_change(Events& events, Change& change, std::span<ArchiveFile* const> sources,
                     std::span<const NewEntry> entries, const WriteOptions& options)
{
    // Tested on the full size, before the cast below to 32 bits, which would turn 4,294,967,297
    // entries into 1.
    if (!archive_fits(entries.size())) {
        events.message(change.archive, too_large_message);
        change_abandon(events, change, false);
        return Outcome::problems;
    }
    return write_change(events, change, sources, static_cast<std::uint32_t>(entries.size()),
                        bytes_to_copy(entries, options.quiet), options, [&](ArchiveWriter& writer) {
                            writer.read_ahead(entries, options.jobs);
                            // The results of add() can be ignored: after a failure further calls
                            // write nothing, and finish() returns false.
                            for (const NewEntry& entry : entries)
                                writer.add(entry);
                        });
}
