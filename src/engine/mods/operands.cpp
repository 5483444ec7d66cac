/*
 * Looks for signs that the game's archive and a mod were given in each other's place.
 * swapped_operand tries them in turn and returns the first that holds, as the path to blame and
 * the words for it. No result means only that no sign was found, not that the operand is a usable
 * mod.
 */
#include "engine/mods/operands.h"

#include "archive/directory_codec.h"
#include "engine/mods/state.h"
#include "engine/reporting.h"
#include "platform/folder.h"

namespace {

// Whether the folder `path` holds the open file `game` under any name.
bool holds(const std::string& path, ByteFile& game)
{
    FolderListing listing;
    if (list_folder(path, listing) != Status::ok)
        return false;
    for (const std::string& file : listing.files)
        if (file_reaches(path_in(path, file), game))
            return true;
    return false;
}

// The count of the archive at `path`, when it is one whose directory fits in it.
std::optional<std::uint32_t> archive_count(const std::string& path)
{
    ByteFile file;
    file_bind(file, path);
    std::uint32_t count = 0;
    const bool opened = file_open_for_reading(file) == Status::ok;
    // A failed open becomes length -1, which stops the chain below before anything is read and
    // keeps the cast to unsigned from seeing a negative number.
    const std::int64_t length = opened ? file_length(file) : -1;
    const bool read = length >= 0 && read_count(file, count) == Status::ok &&
                      first_data_offset(count) <= static_cast<std::uint64_t>(length);
    file_close(file);
    return read ? std::optional(count) : std::nullopt;
}

} // namespace

std::optional<SwappedOperand> swapped_operand(const std::string& path, const std::string& game,
                                              ByteFile& game_file, std::optional<std::uint32_t> game_count)
{
    if (is_folder(path))
        return holds(path, game_file)
                   ? std::optional<SwappedOperand>({path, "the folder that holds the game's archive " +
                                                              shown_path(game) + ", not a mod"})
                   : std::nullopt;
    // The suffix has to stay the one that game_of appends.
    if (const std::string state = path_in(path + ".mods", state_file_name); is_plain_file(state))
        return SwappedOperand{path, "a game's archive that velarc mod manages (" + shown_path(state) +
                                        " is beside it)"};
    const std::optional<std::uint32_t> count = game_count ? archive_count(path) : std::nullopt;
    // With 40 entries in the game and 55 in the mod, the game is the one blamed; equal counts
    // pass.
    if (count && *count > *game_count)
        return SwappedOperand{game, "has fewer entries (" + std::to_string(*game_count) + ") than the mod " +
                                        shown_path(path) + " (" + std::to_string(*count) + ")"};
    return std::nullopt;
}
