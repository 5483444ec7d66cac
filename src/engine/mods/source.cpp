/*
 * Reads a mod, be it a folder or an archive, into a list of hashed entries and hands their names
 * to the planner. read_mod picks the reader: read_folder takes the files it finds, read_archive
 * walks the archive's directory, and both pass names through entry_allowed. They report a bad
 * entry and go on where they can, so that one run tells several problems, and `sound` remembers
 * that there was one. An entry's index in mod.entries is also its index for the planner, so a
 * refused entry must still take its place. The bytes are read by hash_piece, a piece at a time.
 */
#include "engine/mods/source.h"

#include <algorithm>
#include <array>
#include <memory>
#include <span>

#include "archive/directory_codec.h"
#include "archive/layout.h"
#include "engine/entry_names.h"
#include "engine/mods/state.h"
#include "engine/reporting.h"
#include "platform/file_search.h"
#include "platform/folder.h"

namespace {

// The name check of create for one entry, and that it gives no file that an
// earlier entry of the mod gives; `earlier_name` tells that entry's name.
template <typename EarlierName> bool entry_allowed(Events& events, const ModSource& mod,
                                                   OverlayPlanner& planner, std::uint32_t index,
                                                   const NameField& field, EarlierName earlier_name)
{
    // Both checks run even when the first one fails, so that an entry with two problems has both
    // reported. planner.add gives the index of the earlier entry that makes the same file, or
    // nothing.
    const std::string name = decode_name_field(field);
    bool allowed = name_allowed(events, mod.path, "entry " + in_quotes(name), field);
    if (const std::optional<std::uint32_t> earlier = planner.add(index, field)) {
        events.message(mod.path, "entry " + in_quotes(name) + ": gives the same file as entry " +
                                     in_quotes(earlier_name(*earlier)));
        allowed = false;
    }
    return allowed;
}

bool is_link(const FolderListing& listing, const std::string& name)
{
    // A binary search, so listing.links must be sorted.
    return std::binary_search(listing.links.begin(), listing.links.end(), name);
}

// A folder's links are left out: one may reach any file of the system,
// which installing would copy into the game.
bool read_folder(Events& events, ModSource& mod, OverlayPlanner& planner)
{
    FolderListing listing;
    if (const Status status = list_folder(mod.path, listing); status != Status::ok) {
        events.message(mod.path, "cannot list the folder: " + reason(status));
        return false;
    }
    for (const std::string& link : listing.links)
        events.message(mod.path, shown_name(link) + ": a symbolic link; left out");
    bool sound = true;
    // A link to a folder was noted above and does no harm. A real folder makes the mod unsound,
    // but the loop goes on so that each one is named.
    for (const std::string& folder : listing.folders) {
        if (is_link(listing, folder))
            continue;
        events.message(mod.path,
                       "holds the folder " + in_quotes(folder) + "; a mod is a folder of plain files");
        sound = false;
    }
    std::vector<FoundFile> found = find_files(path_in(mod.path, "*"), "").files;
    // Links are left out, noted with the listing; a name that the code page
    // cannot hold is refused by name.
    std::erase_if(found, [&](const FoundFile& file) {
        // The link test comes first: a link is left out whatever its name, and must not make the
        // mod unsound through name_held.
        if (is_link(listing, file.name))
            return true;
        if (name_held(events, path_in(mod.path, file.name), file.name))
            return false;
        sound = false;
        return true;
    });
    planner.reserve(found.size());
    mod.entries.reserve(found.size());
    // The mod's copy is an archive of these files: their bytes together must
    // fit one, or its offsets would wrap.
    std::uint64_t copied = 0;
    bool copy_fits = true;
    // `found` must not change from here on. Each file appends one entry and one path, refused or
    // not, so that an index means the same file in found, mod.entries and mod.files.
    for (const FoundFile& file : found) {
        const std::string path = path_in(mod.path, file.name);
        ByteFile bytes;
        file_bind(bytes, path);
        Sha256 hash;
        Status status = file_open_for_reading(bytes);
        // -1 stands for a file that could not be opened, with the reason in `status`; it passes
        // both size tests and is reported by the last branch.
        const std::int64_t length = status == Status::ok ? file_length(bytes) : -1;
        // The size tests stand before hash_piece, so a file refused for its size is never read.
        if (length >= position_limit) {
            events.message(path, "too large for an entry (2 GiB or more)");
            sound = false;
        } else if (length >= 0 && !archive_fits(found.size(), copied + static_cast<std::uint64_t>(length))) {
            // Told once for the folder, not again for each later file that does not fit.
            if (copy_fits)
                events.message(mod.path, too_large_message);
            copy_fits = sound = false;
        } else if (length < 0 || !hash_piece(bytes, 0, static_cast<std::uint64_t>(length), hash, status)) {
            report_unreadable(events, path, status);
            sound = false;
        }
        file_close(bytes);
        if (length > 0)
            copied += static_cast<std::uint64_t>(length);
        const auto index = static_cast<std::uint32_t>(mod.entries.size());
        mod.entries.push_back(
            {0, static_cast<std::uint32_t>(length < 0 ? 0 : length), entry_hash(hash.finish())});
        mod.files.push_back(path);
        // The call stands to the left of `&& sound`: the other way round, the first problem would
        // keep all later names from being checked and planned.
        sound = entry_allowed(events, mod, planner, index, encode_name_field(file.name),
                              [&found](std::uint32_t earlier) { return found[earlier].name; }) &&
                sound;
    }
    return sound;
}

// The name field of entry `index` of the archive, read again for a report.
std::string name_at(ArchiveFile& archive, std::uint32_t index)
{
    // Seeks to where the data of an archive of `index` entries would begin, which is where entry
    // `index` of the directory stands. A failure gives an empty name and no report, as the name
    // only completes a message about another entry.
    DirectoryEntry entry{};
    if (file_seek(archive.file, static_cast<std::int64_t>(first_data_offset(index))) != Status::ok ||
        read_entries(archive.file, std::span(&entry, 1)) != Status::ok)
        return {};
    return decode_name_field(entry.name);
}

bool read_archive(Events& events, ModSource& mod, ArchiveFile& archive, OverlayPlanner& planner)
{
    planner.reserve(archive.count);
    mod.entries.reserve(archive.count);
    bool sound = true;
    Status status = Status::ok;
    // The callback's true goes on to the next entry and false ends the walk: a refused entry is
    // passed over, while bytes that cannot be read end it.
    const bool walked = walk_entries(events, archive, [&](std::uint32_t index, const DirectoryEntry& entry) {
        // An entry refused keeps its place, so that entries count as in the archive.
        if (!data_sound(events, archive, index, entry)) {
            mod.entries.emplace_back();
            sound = false;
            return true;
        }
        Sha256 hash;
        if (!hash_piece(archive.file, entry.offset, entry.size, hash, status)) {
            report_unreadable(events, mod.path, status);
            sound = false;
            return false;
        }
        mod.entries.push_back({entry.offset, entry.size, entry_hash(hash.finish())});
        sound = entry_allowed(events, mod, planner, index, entry.name,
                              [&archive](std::uint32_t earlier) { return name_at(archive, earlier); }) &&
                sound;
        return true;
    });
    return walked && sound;
}

// The kind of archive that velarc does not read, by the file's name or its
// first bytes: "zip", "7z", or empty.
std::string foreign_archive(const std::string& path)
{
    std::string ending(path_name(path));
    // Only A to Z are lowered, whatever the locale, so "HARD.ZIP" is known by its ending too.
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    std::array<char, 6> magic{};
    ByteFile file;
    file_bind(file, path);
    // A file that cannot be read, or is shorter than the six bytes of the longer signature, is
    // judged by its name alone. Nothing is reported here, since read_mod goes on to open_archive.
    const bool read = file_open_for_reading(file) == Status::ok &&
                      file_length(file) >= std::int64_t{magic.size()} &&
                      file_read(file, std::as_writable_bytes(std::span(magic))) == Status::ok;
    file_close(file);
    const std::string_view first(magic.data(), read ? magic.size() : 0);
    if (ending.ends_with(".zip") || first.starts_with("PK\x03\x04"))
        return "zip";
    if (ending.ends_with(".7z") || first.starts_with("7z\xBC\xAF\x27\x1C"))
        return "7z";
    return {};
}

} // namespace

std::string mod_name_of(const std::string& path)
{
    // A folder given with a separator at its end is named by its last part all the same.
    std::string trimmed = path;
    // The last part of "mods/hard/" is empty until the separator is cut, which then gives "hard".
    // The size test keeps a lone separator from being cut to nothing.
    while (path_name(trimmed).empty() && trimmed.size() > 1)
        trimmed.pop_back();
    const std::string_view last = path_name(trimmed);
    if (last != "." && last != "..")
        return mod_name(last);
    return mod_name(path_name(full_path(trimmed)));
}

EntryHash entry_hash(const Sha256Digest& sha256)
{
    // A SHA-256 has 32 bytes, of which the first half is kept.
    EntryHash hash{};
    std::copy_n(sha256.begin(), hash.size(), hash.begin());
    return hash;
}

bool same_bytes(const ModEntry& a, const ModEntry& b)
{
    return a.size == b.size && a.hash == b.hash;
}

bool hash_piece(ByteFile& file, std::uint64_t offset, std::uint64_t size, Sha256& hash, Status& status,
                Sha256* also, ProgressCount* count)
{
    // Pieces of at most 1 MiB keep memory small: 2.5 MiB are read as 1, 1 and 0.5 MiB, and a
    // smaller entry gets a buffer of just its size.
    constexpr std::uint64_t largest_piece = std::uint64_t{1} << 20;
    const auto piece_size = static_cast<std::size_t>(std::min(size, largest_piece));
    const std::unique_ptr<std::byte[]> piece(new std::byte[piece_size]);
    // With size 0 there is no seek and no read: the offset does not matter, `status` keeps its
    // value and the result is true.
    if (size > 0 && (status = file_seek(file, static_cast<std::int64_t>(offset))) != Status::ok)
        return false;
    for (std::uint64_t done = 0; done < size;) {
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, piece_size));
        const std::span<std::byte> bytes(piece.get(), length);
        if ((status = file_read(file, bytes)) != Status::ok)
            return false;
        // The hash is only fed here; the caller calls finish, and may feed it more before that.
        hash.update(bytes);
        if (also != nullptr)
            also->update(bytes);
        // Asked after a successful read, so `status` is ok when this returns false, which tells a
        // cancel from a read error.
        if (count != nullptr && !count->advance(length))
            return false;
        done += length;
    }
    return true;
}

Outcome read_mod(Events& events, const std::string& path, ModSource& mod, OverlayPlanner& planner)
{
    mod.path = path;
    mod.name = mod_name_of(path);
    mod.folder = is_folder(path);
    // Asked before open_archive, so that a zip or 7z file gets the hint to unpack it instead of
    // that function's own report.
    if (const std::string kind = mod.folder ? "" : foreign_archive(path); !kind.empty()) {
        events.message(path, "a " + kind + " archive: unpack it, then install the folder");
        return Outcome::refused;
    }
    ArchiveFile archive;
    if (!mod.folder && !open_archive(events, mod.path, archive))
        return Outcome::refused;
    // Comes after the refusals, so that a refused mod takes no place in the plan, and before the
    // readers, whose names belong to this mod.
    planner.add_mod();
    return (mod.folder ? read_folder(events, mod, planner) : read_archive(events, mod, archive, planner))
               ? Outcome::ok
               : Outcome::problems;
}
