/*
 * Reads one mod, a folder or an archive, into a ModSource whose `entries` and `bytes` run in
 * parallel: the hash and size of each entry, and where its bytes come from. read_mod is the way
 * in: it names the mod, turns away foreign archives, lets read_folder or read_archive fill the two
 * vectors, and checks the names last. The readers mostly go on after a problem, so that one run
 * reports as many as it can, and tell by their result that the mod must not be used. Both hash
 * through hash_piece, which other code may call too.
 */
#include "velarc/mod_source.h"

#include <algorithm>
#include <array>
#include <memory>
#include <span>

#include "platform/file_search.h"
#include "platform/folder.h"
#include "velarc/entry_names.h"
#include "velarc/mod_state.h"
#include "velarc/reporting.h"

namespace {

// Refuses the names that create refuses, and two that give one file.
bool names_allowed(const ModSource& mod)
{
    // One name is pushed for each entry, so the indexes that same_files gives fit `names`.
    bool allowed = true;
    std::vector<std::string> names;
    for (const SourceEntry& entry : mod.entries) {
        names.push_back(decode_name_field(entry.field));
        // name_allowed stands before "&& allowed" so that it is called for every entry; the other
        // way round, the first refusal would silence the rest.
        allowed = name_allowed(mod.path, "entry " + in_quotes(names.back()), entry.field) && allowed;
    }
    for (const auto& [later, earlier] : same_files(names)) {
        report(mod.path, "entry " + in_quotes(names[later]) + ": gives the same file as entry " +
                             in_quotes(names[earlier]));
        allowed = false;
    }
    return allowed;
}

// The binary search needs listing.links to be sorted.
bool is_link(const FolderListing& listing, const std::string& name)
{
    return std::binary_search(listing.links.begin(), listing.links.end(), name);
}

// A folder's links are left out: one may reach any file of the system,
// which installing would copy into the game.
bool read_folder(ModSource& mod)
{
    FolderListing listing;
    if (const Status status = list_folder(mod.path, listing); status != Status::ok) {
        report(mod.path, "cannot list the folder: " + reason(status));
        return false;
    }
    for (const std::string& link : listing.links)
        report(mod.path, shown_name(link) + ": a symbolic link; left out");
    // A problem clears this and the loops go on to the next folder or file.
    bool sound = true;
    for (const std::string& folder : listing.folders) {
        // A link to a folder was noted above as left out, so it does not make the mod unsound.
        if (is_link(listing, folder))
            continue;
        report(mod.path, "holds the folder " + in_quotes(folder) + "; a mod is a folder of plain files");
        sound = false;
    }
    for (const FoundFile& found : find_files(path_in(mod.path, "*"), "").files) {
        if (is_link(listing, found.name))
            continue;
        const std::string file = path_in(mod.path, found.name);
        if (!name_held(file, found.name)) {
            sound = false;
            continue;
        }
        ByteFile bytes;
        file_bind(bytes, file);
        Sha256 hash;
        Status status = file_open_for_reading(bytes);
        // A file that did not open gets the length -1, which fails the first test below and is
        // reported by the second with the status of the opening.
        const std::int64_t length = status == Status::ok ? file_length(bytes) : -1;
        if (length >= position_limit) {
            report(file, "too large for an entry (2 GiB or more)");
            sound = false;
        } else if (length < 0 || !hash_piece(bytes, 0, static_cast<std::uint64_t>(length), hash, status)) {
            report_unreadable(file, status);
            sound = false;
        }
        file_close(bytes);
        // A file that failed gets its entry too, which keeps `entries` and `bytes` in step. Its
        // size and hash mean nothing then, but `sound` is already false and read_mod returns
        // exit_problems.
        const NameField field = encode_name_field(found.name);
        mod.entries.push_back({field, static_cast<std::uint32_t>(length < 0 ? 0 : length), hash.finish()});
        mod.bytes.push_back(file_entry(field, file));
    }
    return sound;
}

// The entries of the archive mod, open in `mod.archive`.
bool read_archive(ModSource& mod)
{
    bool sound = true;
    Status status = Status::ok;
    // The visitor's result tells the walk whether to go on: an unsound entry is skipped and the
    // next one looked at, while a failed read ends the walk.
    const bool walked = walk_entries(mod.archive, [&](std::uint32_t index, const DirectoryEntry& entry) {
        if (!data_sound(mod.archive, index, entry)) {
            sound = false;
            return true;
        }
        Sha256 hash;
        if (!hash_piece(mod.archive.file, entry.offset, entry.size, hash, status)) {
            report_unreadable(mod.path, status);
            sound = false;
            return false;
        }
        mod.entries.push_back({entry.name, entry.size, hash.finish()});
        mod.bytes.push_back(kept_entry(entry));
        return true;
    });
    return walked && sound;
}

// The kind of archive that velarc does not read, by the file's name or its
// first bytes: "zip", "7z", or empty.
std::string foreign_archive(const std::string& path)
{
    // Only ASCII letters are lowered, so the locale has no say: "Mod.ZIP" counts as a zip.
    std::string ending(path_name(path));
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    std::array<char, 6> magic{};
    ByteFile file;
    file_bind(file, path);
    const bool read = file_open_for_reading(file) == Status::ok &&
                      file_length(file) >= std::int64_t{magic.size()} &&
                      file_read(file, std::as_writable_bytes(std::span(magic))) == Status::ok;
    file_close(file);
    // Empty when the file could not be read or is shorter than six bytes; then the ending of the
    // name alone decides.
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
    // For "mods/hd/" the last part is empty, so the separator goes and "hd" is left. The size test
    // keeps a lone "/" from becoming an empty string.
    while (path_name(trimmed).empty() && trimmed.size() > 1)
        trimmed.pop_back();
    const std::string_view last = path_name(trimmed);
    if (last != "." && last != "..")
        return mod_name(last);
    return mod_name(path_name(full_path(trimmed)));
}

// Adds the bytes to `hash` without finishing it, which is left to the caller. It moves the file's
// position, and on failure the hash may hold part of the bytes, so it must not be used.
bool hash_piece(ByteFile& file, std::uint64_t offset, std::uint64_t size, Sha256& hash, Status& status)
{
    // A piece of its own for each call, no larger than the bytes: a game is
    // hashed on a thread beside the writing of its new archive.
    constexpr std::uint64_t largest_piece = std::uint64_t{1} << 20;
    // With 2.5 MiB the loop reads 1 MiB, 1 MiB and 0.5 MiB. With a size of 0 it neither seeks nor
    // reads, leaves `status` as it was and returns true.
    const auto piece_size = static_cast<std::size_t>(std::min(size, largest_piece));
    const std::unique_ptr<std::byte[]> piece(new std::byte[piece_size]);
    if (size > 0 && (status = file_seek(file, static_cast<std::int64_t>(offset))) != Status::ok)
        return false;
    for (std::uint64_t done = 0; done < size;) {
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, piece_size));
        const std::span<std::byte> bytes(piece.get(), length);
        if ((status = file_read(file, bytes)) != Status::ok)
            return false;
        hash.update(bytes);
        done += length;
    }
    return true;
}

int read_mod(const std::string& path, ModSource& mod)
{
    mod.path = path;
    mod.name = mod_name_of(path);
    mod.folder = is_folder(path);
    // Asked before open_archive, so that a zip or 7z file gets the hint to unpack it and not the
    // complaint about a bad ARC archive.
    if (const std::string kind = mod.folder ? "" : foreign_archive(path); !kind.empty()) {
        report(path, "a " + kind + " archive: unpack it, then install the folder");
        return exit_unusable;
    }
    if (!mod.folder && !open_archive(mod.path, mod.archive))
        return exit_unusable;
    if (!(mod.folder ? read_folder(mod) : read_archive(mod)))
        return exit_problems;
    // Reached only when every entry was read, so the names are checked on the complete list.
    return names_allowed(mod) ? exit_ok : exit_problems;
}
