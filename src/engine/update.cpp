// velarc update: the modding round in one command. Each entry whose file in
// the folder (the name that extract writes) holds other bytes gets them;
// every other entry, the order and every name field stay as they are. When
// nothing changed, the archive is not written at all.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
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
#include "engine/update_decision.h"
#include "platform/file_search.h"
#include "platform/folder.h"
#include "platform/name_text.h"

namespace {

enum class Comparison { same, different, trouble };

// Whether the file at `path` holds the entry's bytes, compared in pieces,
// and the entry's size; trouble, untold, when the caller cancels. The bytes
// stand in `archive`, in a file or in memory.
Comparison compare_with_file(Events& events, ProgressCount& count, ArchiveFile& archive,
                             const EntrySource& source, std::uint64_t& size, const std::string& path)
{
    static std::array<std::byte, 1 << 20> in_archive;
    static std::array<std::byte, 1 << 20> in_file;
    ByteFile source_file;
    ByteFile* from = &archive.file;
    std::string from_name = archive.name;
    size = source.kind == EntrySource::Kind::bytes ? source.bytes.size() : source.size;
    if (source.kind == EntrySource::Kind::file) {
        file_bind(source_file, source.file);
        const Status opened = file_open_for_reading(source_file);
        const std::int64_t length = opened == Status::ok ? file_length(source_file) : -1;
        if (length < 0) {
            events.message(source.file, "cannot read it: " +
                                            reason(opened == Status::ok ? Status::not_positionable : opened));
            return Comparison::trouble;
        }
        size = static_cast<std::uint64_t>(length);
        from = &source_file;
        from_name = source.file;
    }
    ByteFile file;
    file_bind(file, path);
    Status status = file_open_for_reading(file);
    const std::int64_t length = status == Status::ok ? file_length(file) : -1;
    if (length < 0 || static_cast<std::uint64_t>(length) != size) {
        if (status == Status::ok && length < 0)
            status = Status::not_positionable;
        if (status != Status::ok)
            events.message(path, "cannot read it: " + reason(status));
        return status == Status::ok ? Comparison::different : Comparison::trouble;
    }
    if (source.kind == EntrySource::Kind::archive)
        status = file_seek(archive.file, source.offset);
    for (std::uint64_t done = 0; status == Status::ok && done < size;) {
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, in_file.size()));
        const std::span<std::byte> entry_piece = std::span(in_archive).first(piece);
        if (source.kind == EntrySource::Kind::bytes)
            std::ranges::copy(source.bytes.subspan(static_cast<std::size_t>(done), piece),
                              entry_piece.begin());
        else
            status = file_read(*from, entry_piece);
        if (status != Status::ok) {
            events.message(from_name, "cannot read its data: " + reason(status));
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

std::optional<UpdateFolder> search_update_folder(Events& events, const std::string& folder,
                                                 const std::string& archive, const std::string& lock)
{
    if (!folder_given(events, folder))
        return std::nullopt;
    FoundFiles found = find_files(path_in(folder, "*"), archive);
    // A file whose name holds a character that the code page lacks is no
    // entry's: it is named, and left out.
    std::erase_if(found.files, [&](const FoundFile& file) {
        if (!lock.empty() && file.name == path_name(lock) && same_file(found.folder + file.name, lock))
            return true;
        if (code_page_holds(file.name))
            return false;
        events.message(path_in(folder, file.name), "a name that the code page cannot hold; left out");
        return true;
    });
    // The names move out of the search's list, so that each is held once.
    std::vector<std::string> file_names;
    file_names.reserve(found.files.size());
    for (FoundFile& file : found.files)
        file_names.push_back(std::move(file.name));
    return UpdateFolder{folder, std::move(found), UpdateMatch(std::move(file_names))};
}

Outcome decide_update(Events& events, UpdateFolder& folder, ArchiveFile& archive, std::uint64_t total,
                      const UpdateWalk& walk, const std::string& archive_name, UpdateDecision& decision)
{
    std::optional<ProgressCount> count(std::in_place, events, total);
    Outcome outcome = Outcome::ok;
    const bool compared = walk([&](std::uint32_t index, const NewEntry& entry) {
        const std::string name = decode_name_field(entry.name);
        const EntryFile file = folder.match.match_entry(name);
        const std::string shown = shown_name(name);
        if (file.kind == EntryFile::Kind::shared_name) {
            if (file.first)
                decision.told.push_back({shown + ": " + std::to_string(file.count) +
                                         " entries of this name, left as they are; use replace\n"});
        } else if (file.kind == EntryFile::Kind::several_files) {
            decision.told.push_back({shown + ": " + std::to_string(file.count) + " files of this name in " +
                                     shown_path(folder.folder) + ", left as it is\n"});
        } else if (file.kind == EntryFile::Kind::file) {
            const std::string path = folder.found.folder + folder.match.file_name(file.file);
            std::uint64_t size = 0;
            const Comparison comparison =
                count->entry(name) ? compare_with_file(events, *count, archive, entry.source, size, path)
                                   : Comparison::trouble;
            if (comparison == Comparison::trouble)
                outcome = Outcome::problems;
            if (comparison == Comparison::different) {
                decision.told.push_back({"updated " + shown + ": " + std::to_string(size) + " -> " +
                                             std::to_string(folder.found.files[file.file].size) + " bytes\n",
                                         true});
                decision.changed.push_back(file_entry(entry.name, path));
                decision.changed_indexes.push_back(index);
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
    for (const std::size_t f : folder.match.unmatched_files())
        decision.told.push_back({"not in the archive: " + shown_name(folder.match.file_name(f)) + '\n'});
    if (outcome == Outcome::ok && decision.changed.empty()) {
        decision.told.push_back({"no entry changed; " + shown_path(archive_name) + " is left as it is\n"});
        note_subfolders(events, folder.folder);
    }
    return outcome;
}

void tell_update(Events& events, const UpdateDecision& decision, bool changes_too)
{
    for (const UpdateLine& line : decision.told)
        if (changes_too || !line.change)
            events.output(line.text);
}

Outcome update_archive(Events& events, const UpdateOptions& options)
{
    // The folder is searched before the lock is made, which may stand in it.
    std::optional<UpdateFolder> folder = search_update_folder(events, options.folder, options.archive);
    if (!folder)
        return Outcome::refused;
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
            if (folder->match.count_entry(decode_name_field(entry.name)))
                to_compare += entry.size;
            return true;
        }))
        return Outcome::refused;
    if (!sound)
        return Outcome::problems;
    // The lines go out at the end, and the lines of changes only when the new
    // archive is in place (or for a dry run): until then nothing has changed.
    UpdateDecision decision;
    const Outcome outcome = decide_update(
        events, *folder, archive, options.writing.quiet ? 0 : to_compare,
        [&](const UpdateVisit& visit) {
            return walk_entries(events, archive, [&](std::uint32_t index, const DirectoryEntry& entry) {
                return visit(index, kept_entry(entry));
            });
        },
        options.archive, decision);
    if (outcome == Outcome::cancelled || outcome == Outcome::refused)
        return outcome;
    if (outcome != Outcome::ok || decision.changed.empty() || options.dry_run) {
        tell_update(events, decision, outcome == Outcome::ok);
        return outcome;
    }
    const std::vector<NewEntry>& changed = decision.changed;
    const std::vector<std::uint32_t>& changed_indexes = decision.changed_indexes;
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
    tell_update(events, decision, written == Outcome::ok);
    return written;
}
