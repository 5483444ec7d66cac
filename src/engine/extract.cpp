// velarc extract: the entries that match a pattern, into files of a folder
// or onto standard output.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "archive/verdict.h"
#include "engine/archive_reading.h"
#include "engine/command_work.h"
#include "engine/entry_names.h"
#include "engine/progress.h"
#include "engine/reporting.h"
#include "platform/byte_file.h"
#include "platform/device_names.h"
#include "platform/entry_writers.h"
#include "platform/folder.h"
#include "platform/kept_files.h"
#include "platform/name_pattern.h"

namespace {

// The problems for which extract writes nothing of the entry; for standard
// output only those of the data, since no file is made.
bool refuses(Problem problem, bool to_standard_output)
{
    switch (problem) {
    case Problem::offset_out_of_reach:
    case Problem::data_past_end: return true;
    case Problem::empty_name:
    case Problem::names_other_folder:
    case Problem::names_folder:
    case Problem::reaches_archive: return !to_standard_output;
    // Writing to a device's name would write into the device; a character
    // that Windows refuses in a name fails there, told in check's words.
    case Problem::windows_device:
    case Problem::windows_character: return !to_standard_output && device_names_reserved();
    default: return false;
    }
}

// The folder of -C, made with its parents when it does not exist.
bool folder_made(Events& events, const std::string& folder)
{
    const Status status = make_folder(folder);
    if (status != Status::ok)
        events.message(folder, "cannot make the folder: " + reason(status));
    return status == Status::ok;
}

// Writes the entry's data into the file `path`, made anew or cut, never
// through a link; what went wrong, if anything. A file that the caller
// cancels goes again, so that no file holds part of an entry.
std::string write_entry(ProgressCount& count, ArchiveFile& archive, const DirectoryEntry& entry,
                        const std::string& path)
{
    ByteFile file;
    file_bind(file, path);
    Status status = file_create_plain(file);
    // A FIFO or a device in the file's place opens but cannot be positioned:
    // refused at once, before a write could wait for a reader.
    if (status == Status::ok)
        status = file_seek(file, 0);
    if (status != Status::ok)
        return "cannot create " + path + ": " + reason(status);
    const CopyResult copied = copy_entry(count, archive, entry, file);
    if (copied.status != Status::ok)
        return copied.reading ? "cannot read its data: " + reason(copied.status)
                              : "cannot write " + path + ": " + reason(copied.status);
    if (status = file_close(file); status != Status::ok)
        return "cannot write " + path + ": " + reason(status);
    if (count.cancelled())
        file_remove(path);
    return {};
}

std::string write_to_standard_output(ProgressCount& count, ArchiveFile& archive, const DirectoryEntry& entry,
                                     ByteFile& output)
{
    const CopyResult copied = copy_entry(count, archive, entry, output);
    if (copied.status == Status::ok)
        return {};
    return copied.reading ? "cannot read its data: " + reason(copied.status)
                          : "cannot write it to standard output: " + reason(copied.status);
}

// Why extract writes nothing of the wanted entry at hand, if it refuses it.
std::string refusal(ArchiveFile& archive, const DirectoryWalker<ByteFile>& directory,
                    const ExtractOptions& options)
{
    const DirectoryEntry& entry = directory.entry();
    const std::string name = decode_name_field(entry.name);
    Verdict verdict = directory.verdict();
    if (!options.to_standard_output && !name.empty() &&
        file_reaches(path_in(options.folder, name), archive.file))
        verdict.add(Problem::reaches_archive);
    for (const Problem problem : told_problems())
        if (verdict.has(problem) && refuses(problem, options.to_standard_output))
            return problem_message(problem, entry, archive.length);
    return {};
}

// What went wrong writing the wanted entry at hand, if anything.
std::string extract_entry(ProgressCount& count, ArchiveFile& archive, const DirectoryEntry& entry,
                          const ExtractOptions& options, ByteFile& output)
{
    return options.to_standard_output
               ? write_to_standard_output(count, archive, entry, output)
               : write_entry(count, archive, entry, path_in(options.folder, decode_name_field(entry.name)));
}

bool is_wanted(const ExtractOptions& options, const std::string& name)
{
    return options.patterns.empty() ||
           std::any_of(options.patterns.begin(), options.patterns.end(), [&](const std::string& pattern) {
               return name_matches(pattern, name, code_page_upper);
           });
}

// The bytes of the entries to extract, for the progress line: one walk of
// the directory more.
std::uint64_t wanted_bytes(ArchiveFile& archive, const ExtractOptions& options)
{
    std::uint64_t total = 0;
    DirectoryWalker directory = directory_of(archive);
    while (directory.advance())
        if (is_wanted(options, decode_name_field(directory.entry().name)))
            total += directory.entry().size;
    return total;
}

// A writer makes only the file of an entry that extract writes whole without
// a question to ask; the rest is this thread's, in its turn.
bool for_a_writer(const DirectoryEntry& entry, const Verdict& verdict, const std::string& name)
{
    return !name.empty() && entry.size <= EntryWriters::largest &&
           std::none_of(told_problems().begin(), told_problems().end(),
                        [&](Problem problem) { return verdict.has(problem) && refuses(problem, false); });
}

// Offers the wanted entries from the current one, job `job`, on: each wanted
// entry is a job, in order, offered once its piece of the directory is in
// memory; `examined`: the entries below it are offered or not wanted. An
// entry whose file may be that of an earlier job not taken yet is this
// thread's too, so that the later entry's bytes stay last and no two writers
// hold one file.
void offer_ahead(EntryWriters& writers, std::uint32_t& examined, const DirectoryWalker<ByteFile>& directory,
                 std::size_t job, const ExtractOptions& options)
{
    const std::uint32_t index = directory.index();
    const auto ahead = directory.ahead();
    examined = std::max(examined, index);
    for (; examined <= index + ahead.size() && writers.room(job); ++examined) {
        const DirectoryEntry& entry = examined == index ? directory.entry() : ahead[examined - index - 1];
        const std::string name = decode_name_field(entry.name);
        if (!is_wanted(options, name))
            continue;
        std::string key = file_key(name);
        if (!writers.holds(key) && for_a_writer(entry, directory.verdict_of(entry), name))
            writers.offer(path_in(options.folder, name), std::move(key), entry.offset, entry.size);
        else
            writers.offer({}, std::move(key), 0, 0);
    }
    writers.start();
}

// An entry that wrote a file, counted from 0.
struct WrittenEntry {
    std::uint32_t index = 0;
    DirectoryEntry entry;
};

// A file that the run wrote: the entry whose bytes it keeps, and the earlier
// entries whose bytes later ones wrote over.
struct WrittenFile {
    WrittenEntry last;
    std::vector<WrittenEntry> lost;
};

// By the file_key of their names: where the system tells the case of names
// apart, one key may stand for several files.
using WrittenFiles = std::unordered_map<std::string, std::vector<WrittenFile>>;

// The file of the run's that the entry named `name` writes again, if any:
// the files themselves tell whether names that differ only in case give one.
WrittenFile* file_written(WrittenFiles& written, const std::string& name, const std::string& folder)
{
    for (WrittenFile& file : written[file_key(name)]) {
        const std::string earlier = decode_name_field(file.last.entry.name);
        if (earlier == name || same_file(path_in(folder, earlier), path_in(folder, name)))
            return &file;
    }
    return nullptr;
}

// The entry `entry` named `name` has written its file, `again` when that is
// one of the run's.
void record_written(WrittenFiles& written, WrittenFile* again, const std::string& name,
                    const WrittenEntry& entry)
{
    if (again == nullptr) {
        written[file_key(name)].push_back({entry, {}});
        return;
    }
    again->lost.push_back(again->last);
    again->last = entry;
}

// Tells, in check's words and order, of each entry whose file a later entry
// wrote again, naming the one whose bytes the file keeps; whether there was one.
bool tell_lost(Events& events, const WrittenFiles& written, const ArchiveFile& archive)
{
    std::vector<std::pair<WrittenEntry, WrittenEntry>> lost; // an entry, and the one that its file keeps
    for (const auto& [key, files] : written)
        for (const WrittenFile& file : files)
            for (const WrittenEntry& entry : file.lost)
                lost.emplace_back(entry, file.last);
    std::sort(lost.begin(), lost.end(),
              [](const auto& a, const auto& b) { return a.first.index < b.first.index; });
    for (const auto& [entry, keeper] : lost)
        events.message(archive.name, entry_label(entry.index, entry.entry) + ": " +
                                         lost_message(keeper.index, keeper.entry));
    return !lost.empty();
}

} // namespace

Outcome extract_archive(Events& events, const ExtractOptions& options)
{
    // No entry's name holds a character that the code page lacks.
    if (!names_held(events, options.patterns))
        return Outcome::problems;
    ArchiveFile archive;
    if (!open_archive(events, options.archive, archive))
        return Outcome::refused;
    if (is_plain_file(options.folder)) {
        report_wrong_kind(events, options.folder, false);
        return Outcome::refused;
    }
    // The folder is made for the first entry written into it, so that a run
    // that writes nothing leaves none behind.
    bool folder_ready = options.folder.empty() || options.to_standard_output;
    ByteFile output;
    if (options.to_standard_output) {
        file_bind(output, "");
        file_create(output);
    }
    std::optional<ProgressCount> count(std::in_place, events,
                                       options.quiet ? 0 : wanted_bytes(archive, options));
    DirectoryWalker directory = directory_of(archive);
    std::optional<EntryWriters> writers;
    if (options.jobs > 1 && !options.to_standard_output && directory.held() > 1) {
        writers.emplace(archive.file, options.jobs - 1);
        if (!writers->ready())
            writers.reset();
    }
    std::uint32_t examined = 0;
    std::size_t job = 0; // of the wanted entry at hand
    Outcome outcome = Outcome::ok;
    WrittenFiles written;
    std::vector<bool> matched(options.patterns.size(), false);
    while (directory.advance()) {
        const std::string name = decode_name_field(directory.entry().name);
        bool wanted = options.patterns.empty();
        for (std::size_t p = 0; p < options.patterns.size(); ++p)
            if (name_matches(options.patterns[p], name, code_page_upper))
                wanted = matched[p] = true;
        if (!wanted)
            continue;
        if (!folder_ready) {
            if (!folder_made(events, options.folder))
                return Outcome::refused;
            folder_ready = true;
        }
        if (!count->entry(name))
            break;
        if (writers) {
            offer_ahead(*writers, examined, directory, job, options);
            const EntryWriters::Turn turn = writers->take(job++);
            if (turn == EntryWriters::Turn::made) {
                record_written(written, file_written(written, name, options.folder), name,
                               {directory.index(), directory.entry()});
                continue;
            }
            if (turn == EntryWriters::Turn::ended)
                writers.reset();
        }
        std::string failure = refusal(archive, directory, options);
        WrittenFile* again = nullptr;
        if (failure.empty() && !options.to_standard_output) {
            // A file that this run wrote is its own to write again; any other
            // that has the name stays with --keep-old-files.
            again = file_written(written, name, options.folder);
            if (const std::string path = path_in(options.folder, name);
                again == nullptr && options.keep_old && path_taken(path)) {
                events.message(path, "exists; left as it is (--keep-old-files)");
                outcome = Outcome::problems;
                continue;
            }
        }
        if (failure.empty()) {
            failure = extract_entry(*count, archive, directory.entry(), options, output);
            // The files that writers made ahead may have filled the disk: the
            // entry is written again without them, as one thread writes it.
            if (!failure.empty() && writers) {
                const bool removed = writers->end();
                writers.reset();
                if (removed)
                    failure = extract_entry(*count, archive, directory.entry(), options, output);
            }
        }
        if (count->cancelled())
            break;
        if (!failure.empty()) {
            events.message(archive.name, entry_label(directory.index(), directory.entry()) + ": " + failure);
            outcome = Outcome::problems;
        } else if (!options.to_standard_output) {
            record_written(written, again, name, {directory.index(), directory.entry()});
        }
    }
    const bool cancelled = count->cancelled();
    count.reset();
    // The files that writers made ahead for entries not reached go with them.
    if (cancelled)
        return Outcome::cancelled;
    if (tell_lost(events, written, archive))
        outcome = Outcome::problems;
    if (directory.status() != Status::ok) {
        report_unread_directory(events, archive, directory.status());
        return Outcome::refused;
    }
    for (std::size_t p = 0; p < options.patterns.size(); ++p) {
        if (!matched[p]) {
            events.message(archive.name, in_quotes(options.patterns[p]) + ": no entry matches");
            outcome = Outcome::problems;
        }
    }
    return outcome;
}
