#include "engine/archive_writer.h"

#include <algorithm>
#include <utility>

#include "archive/directory_codec.h"
#include "archive/layout.h"
#include "engine/change.h"
#include "engine/entry_copy.h"
#include "engine/progress.h"
#include "engine/reporting.h"
#include "platform/readers_ahead.h"
#include "platform/terminal.h"

namespace {

// The directory goes out in pieces of this many entries: few writes, little memory.
constexpr std::size_t piece_entries = 4096;

} // namespace

NewEntry kept_entry(const DirectoryEntry& entry, std::uint32_t archive)
{
    return {entry.name, {EntrySource::Kind::archive, archive, entry.offset, entry.size, {}}};
}

NewEntry file_entry(const NameField& name, const std::string& file)
{
    return {name, {EntrySource::Kind::file, 0, 0, 0, file}};
}

bool sources_readable(std::span<const NewEntry> entries)
{
    bool readable = true;
    for (const NewEntry& entry : entries) {
        OpenSource source;
        if (entry.source.kind == EntrySource::Kind::file && !open_source(source, entry.source.file))
            readable = false;
    }
    return readable;
}

ArchiveWriter::ArchiveWriter(ByteFile& out, std::string target, std::span<ArchiveFile* const> sources,
                             std::uint32_t count, std::uint64_t total, bool quiet)
    : out_(out), target_(std::move(target)), sources_(sources), count_(count),
      data_end_(first_data_offset(count))
{
    piece_.reserve(std::min<std::size_t>(count, piece_entries));
    progress_begin(total, quiet);
    if (!archive_fits(count, 0)) {
        report(target_, "the new archive would reach 2 GiB, more than a 32-bit position can reach");
        failed_ = true;
        return;
    }
    // The directory's place is held by zero bytes until its pieces are
    // known: each entry's data go where the new archive ends, as a copy needs.
    Status status = write_count(out_, count);
    const std::vector<DirectoryEntry> zeros(piece_.capacity());
    for (std::uint32_t left = count; status == Status::ok && left > 0;) {
        const auto some = std::min<std::size_t>(left, zeros.size());
        status = write_entries(out_, std::span(zeros).first(some));
        left -= static_cast<std::uint32_t>(some);
    }
    if (status != Status::ok)
        fail_write(status);
}

ArchiveWriter::~ArchiveWriter()
{
    progress_end();
}

void ArchiveWriter::read_ahead(std::span<const NewEntry> entries, unsigned jobs)
{
    if (jobs < 2 || failed_)
        return;
    std::vector<FileAhead> files;
    for (const NewEntry& entry : entries)
        if (entry.source.kind == EntrySource::Kind::file)
            files.push_back({entry.source.file, std::nullopt});
    if (files.size() < 2)
        return;
    readers_ = std::make_unique<ReadersAhead>(std::move(files), jobs - 1, false, &out_);
    if (!readers_->ready())
        readers_.reset();
}

bool ArchiveWriter::fail_write(Status status)
{
    report(target_, "cannot write the new archive: " + reason(status));
    failed_ = write_failed_ = true;
    readers_.reset();
    return false;
}

bool ArchiveWriter::add(const NewEntry& entry)
{
    if (write_failed_ || added_ == count_)
        return false;
    ++added_;
    if (failed_) {
        // Only to tell whether this source can be read too.
        if (entry.source.kind == EntrySource::Kind::file) {
            OpenSource source;
            open_source(source, entry.source.file);
        }
        return false;
    }
    progress_entry(decode_name_field(entry.name));
    if (const Status status = file_seek(out_, static_cast<std::int64_t>(data_end_)); status != Status::ok)
        return fail_write(status);
    CopyOutcome copied;
    if (entry.source.kind == EntrySource::Kind::archive)
        copied = copy_from_archive(*sources_[entry.source.archive], entry.source.offset, entry.source.size,
                                   out_, target_, room());
    else if (const auto held = readers_ ? readers_->next(entry.source.file) : std::nullopt)
        copied = copy_held(*held, out_, target_, room());
    else
        copied = copy_from_file(entry.source.file, out_, target_, room());
    if (copied.outcome != CopyOutcome::Kind::copied) {
        // Only this thread opens the files after a failure, as far as it still does.
        readers_.reset();
        failed_ = true;
        write_failed_ = copied.outcome == CopyOutcome::Kind::write_failed;
        return false;
    }
    piece_.push_back({entry.name, static_cast<std::uint32_t>(data_end_), copied.size});
    data_end_ += copied.size;
    return piece_.size() < piece_entries || write_piece();
}

std::uint64_t ArchiveWriter::room() const
{
    return archive_length_limit - 1 - data_end_;
}

bool ArchiveWriter::write_piece()
{
    const std::uint64_t at = first_data_offset(added_ - piece_.size());
    Status status = file_seek(out_, static_cast<std::int64_t>(at));
    if (status == Status::ok)
        status = write_entries(out_, piece_);
    piece_.clear();
    return status == Status::ok || fail_write(status);
}

bool ArchiveWriter::finish()
{
    readers_.reset();
    progress_end();
    if (failed_ || added_ != count_)
        return false;
    return write_piece();
}

std::uint64_t bytes_to_copy(std::span<const NewEntry> entries, bool quiet)
{
    const bool shown = !quiet && standard_error_is_terminal();
    std::uint64_t total = 0;
    for (const NewEntry& entry : entries) {
        if (entry.source.kind == EntrySource::Kind::archive) {
            total += entry.source.size;
        } else if (shown) {
            ByteFile file;
            file_bind(file, entry.source.file);
            if (file_open_for_reading(file) == Status::ok)
                total += static_cast<std::uint64_t>(std::max<std::int64_t>(file_length(file), 0));
        }
    }
    return total;
}

bool write_change(Change& change, std::span<ArchiveFile* const> sources, std::uint32_t count,
                  std::uint64_t total, const WriteOptions& options,
                  const std::function<void(ArchiveWriter& writer)>& fill)
{
    bool written = false;
    bool write_failed = false;
    {
        ArchiveWriter writer(change_file(change), change.archive, sources, count, total, options.quiet);
        fill(writer);
        written = writer.finish();
        write_failed = writer.write_failed();
    }
    if (!written) {
        change_abandon(change, write_failed);
        return false;
    }
    return change_commit(change, sources, options);
}

bool write_change(Change& change, std::span<ArchiveFile* const> sources, std::span<const NewEntry> entries,
                  const WriteOptions& options)
{
    if (entries.size() >= archive_length_limit) {
        report(change.archive, "the new archive would reach 2 GiB, more than a 32-bit position can reach");
        change_abandon(change, false);
        return false;
    }
    return write_change(change, sources, static_cast<std::uint32_t>(entries.size()),
                        bytes_to_copy(entries, options.quiet), options, [&](ArchiveWriter& writer) {
                            writer.read_ahead(entries, options.jobs);
                            for (const NewEntry& entry : entries)
                                writer.add(entry);
                        });
}
