// velarc update: the modding round in one command. Each entry whose file in
// the folder (the name that extract writes) holds other bytes gets them;
// every other entry, the order and every name field stay as they are. When
// nothing changed, the archive is not written at all.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/archive_reading.h"
#include "engine/archive_writer.h"
#include "engine/change.h"
#include "engine/command_work.h"
#include "engine/progress.h"
#include "engine/reporting.h"
#include "engine/update_match.h"
#include "platform/file_search.h"
#include "platform/folder.h"
#include "platform/name_text.h"

namespace {

struct ToldLine {
    std::string text;
    bool change = false; // claims a change
};

void print(Events& events, std::span<const ToldLine> lines, bool changes_too)
{
    for (const ToldLine& line : lines)
        if (changes_too || !line.change)
            events.output(line.text);
}

enum class Comparison { same, different, trouble };

// Whether the file at `path` holds the entry's bytes, compared in pieces;
// trouble, untold, when the caller cancels.
Comparison compare_with_file(Events& events, ProgressCount& count, ArchiveFile& archive,
                             const DirectoryEntry& entry, const std::string& path)
{
    static std::array<std::byte, 1 << 20> in_archive;
    static std::array<std::byte, 1 << 20> in_file;
    ByteFile file;
    file_bind(file, path);
    Status status = file_open_for_reading(file);
    const std::int64_t length = status == Status::ok ? file_length(file) : -1;
    if (length != entry.size) {
        if (status == Status::ok && length < 0)
            status = Status::not_positionable;
        if (status != Status::ok)
            events.message(path, "cannot read it: " + reason(status));
        return status == Status::ok ? Comparison::different : Comparison::trouble;
    }
    status = file_seek(archive.file, entry.offset);
    for (std::uint64_t done = 0; status == Status::ok && done < entry.size;) {
        const auto piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(entry.size - done, in_file.size()));
        status = file_read(archive.file, std::span(in_archive).first(piece));
        if (status != Status::ok) {
            events.message(archive.name, "cannot read its data: " + reason(status));
            return Comparison::trouble;
        }
        status = file_read(file, std::span(in_file).first(piece));
        if (status != Status::ok)
            break;
        // memcmp: std::equal compares std::byte one at a time.
        if (std::memcmp(in_file.data(), in_archive.data(), piece) != 0)
            return Comparison::different;
        done += piece;
        if (!count.advance(piece))
            return Comparison::trouble;
    }
    if (status != Status::ok) {
        events.message(path, "cannot read it: " + reason(status));
        return Comparison::trouble;
    }
    return Comparison::same;
}

// When nothing changed, the edited file may stand in a subfolder, which
// update does not search: a note names a few of them.
void note_subfolders(Events& events, const std::string& folder)
{
    FolderListing listing;
    if (list_folder(folder, listing) != Status::ok || listing.folders.empty())
        return;
    constexpr std::size_t named = 3;
    std::string names;
    for (std::size_t k = 0; k < listing.folders.size() && k < named; ++k)
        names += (k == 0 ? "" : ", ") + shown_name(listing.folders[k]);
    if (listing.folders.size() > named)
        names += ", and " + std::to_string(listing.folders.size() - named) + " more";
    events.message(folder, "note: its subfolders are not searched: " + names);
}

} // namespace

Outcome update_archive(Events& events, const UpdateOptions& options)
{
    if (!folder_given(events, options.folder))
        return Outcome::refused;
    // The folder is searched before the lock is made, which may stand in it.
    FoundFiles found = find_files(path_in(options.folder, "*"), options.archive);
    // The names move out of the search's list, so that each is held once.
    std::vector<std::string> file_names;
    file_names.reserve(found.files.size());
    // A file whose name holds a character that the code page lacks is no
    // entry's: it is named, and left out.
    for (FoundFile& file : found.files)
        if (code_page_holds(file.name))
            file_names.push_back(std::move(file.name));
        else
            events.message(path_in(options.folder, file.name),
                           "a name that the code page cannot hold; left out");
    UpdateMatch match(std::move(file_names));
    // A dry run changes nothing and takes no lock.
    Change change;
    change.over_mods = options.writing.force;
    if (const Outcome refused = options.dry_run ? Outcome::ok : change_begin(events, change, options.archive);
        refused != Outcome::ok)
        return refused;
    ArchiveFile archive;
    if (!open_archive(events, options.archive, archive,
                      options.dry_run ? options.archive : change_target(change)))
        return Outcome::refused;

    // Three walks of the directory, each holding one entry at a time: one
    // checks and counts, one compares, one (when something changed) copies.
    bool sound = true;
    std::uint64_t to_compare = 0; // about: entries that will not be compared may count
    if (!walk_entries(events, archive, [&](std::uint32_t index, const DirectoryEntry& entry) {
            sound = data_sound(events, archive, index, entry) && sound;
            if (match.count_entry(decode_name_field(entry.name)))
                to_compare += entry.size;
            return true;
        }))
        return Outcome::refused;
    if (!sound)
        return Outcome::problems;
    std::optional<ProgressCount> count(std::in_place, events, options.writing.quiet ? 0 : to_compare);
    // The lines go out at the end, and the lines of changes only when the new
    // archive is in place (or for a dry run): until then nothing has changed.
    std::vector<ToldLine> told;
    // The new entries of the entries that change, in their order, and their indexes.
    std::vector<NewEntry> changed;
    std::vector<std::uint32_t> changed_indexes;
    Outcome outcome = Outcome::ok;
    const bool compared =
        walk_entries(events, archive, [&](std::uint32_t index, const DirectoryEntry& entry) {
            const std::string name = decode_name_field(entry.name);
            const EntryFile file = match.match_entry(name);
            const std::string shown = shown_name(name);
            if (file.kind == EntryFile::Kind::shared_name) {
                if (file.first)
                    told.push_back({shown + ": " + std::to_string(file.count) +
                                    " entries of this name, left as they are; use replace\n"});
            } else if (file.kind == EntryFile::Kind::several_files) {
                told.push_back({shown + ": " + std::to_string(file.count) + " files of this name in " +
                                shown_path(options.folder) + ", left as it is\n"});
            } else if (file.kind == EntryFile::Kind::file) {
                const std::string path = found.folder + match.file_name(file.file);
                const Comparison comparison = count->entry(name)
                                                  ? compare_with_file(events, *count, archive, entry, path)
                                                  : Comparison::trouble;
                if (comparison == Comparison::trouble)
                    outcome = Outcome::problems;
                if (comparison == Comparison::different) {
                    told.push_back({"updated " + shown + ": " + std::to_string(entry.size) + " -> " +
                                        std::to_string(found.files[file.file].size) + " bytes\n",
                                    true});
                    changed.push_back(file_entry(entry.name, path));
                    changed_indexes.push_back(index);
                }
            }
            return !count->cancelled();
        });
    const bool cancelled = count->cancelled();
    count.reset();
    if (cancelled)
        return Outcome::cancelled;
    if (!compared)
        return Outcome::refused;
    for (const std::size_t f : match.unmatched_files())
        told.push_back({"not in the archive: " + shown_name(match.file_name(f)) + '\n'});
    if (outcome == Outcome::ok && changed.empty()) {
        told.push_back({"no entry changed; " + shown_path(options.archive) + " is left as it is\n"});
        note_subfolders(events, options.folder);
    }
    if (outcome != Outcome::ok || changed.empty() || options.dry_run) {
        print(events, told, outcome == Outcome::ok);
        return outcome;
    }
    ArchiveFile* const sources[] = {&archive};
    const Outcome written = write_change(
        events, change, sources, archive.count, archive.length, options.writing, [&](ArchiveWriter& writer) {
            writer.read_ahead(changed, options.writing.jobs);
            std::size_t next = 0; // of the changed entries
            walk_entries(events, archive, [&](std::uint32_t index, const DirectoryEntry& entry) {
                const bool changes = next < changed.size() && changed_indexes[next] == index;
                return writer.add(changes ? changed[next++] : kept_entry(entry));
            });
        });
    print(events, told, written == Outcome::ok);
    return written;
}
