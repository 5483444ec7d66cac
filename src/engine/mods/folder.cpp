/*
 * Decides whether GAME.mods may be used, makes and marks it, and creates, lists and removes the
 * files in it. Ownership rests on two signs, the mark or, without one, a state that reads; file
 * names then divide what velarc may remove from what is a player's. The folder is listed anew for
 * each question, so an answer reflects what earlier steps removed. folder_usable comes before the
 * functions that make or remove anything, since they do not ask again whose the folder is.
 */
#include "engine/mods/folder.h"

#include <algorithm>

#include "engine/reporting.h"
#include "platform/kept_files.h"

namespace {

// What the mark says to a player who opens the folder.
constexpr std::string_view mark_text =
    "velarc mod keeps this game's original archive and its mods' copies here.\n"
    "Leave the files that velarc made as they are: velarc mod restore gives the original back.\n";

// Creates the mark only where no file has its name. One already there counts as success and is
// left as it is, so calling this again does no harm.
bool make_mark(Events& events, const Game& game)
{
    const std::string path = game.in(folder_mark_name);
    ByteFile mark;
    file_bind(mark, path);
    Status status = file_create_new(mark);
    if (status == Status::ok)
        status = file_write(mark, std::as_bytes(std::span(mark_text)));
    // The file is closed whatever happened before, and a failure to close counts only when nothing
    // failed earlier, so the message gives the first reason.
    if (const Status closed = file_close(mark); status == Status::ok)
        status = closed;
    if (status != Status::ok && status != Status::file_exists) {
        events.message(path, "cannot write it: " + reason(status));
        return false;
    }
    return true;
}

// A folder from before the mark: velarc's when its state file reads.
bool holds_sound_state(const Game& game)
{
    const std::string path = game.state_file();
    // A link is refused before anything is read, so a state file elsewhere cannot vouch for this
    // folder.
    if (is_link(path) || !is_plain_file(path))
        return false;
    std::string text;
    std::string problem;
    return read_whole(path, text) == Status::ok && read_state(text, problem).has_value();
}

FolderListing listing_of(const Game& game)
{
    FolderListing listing;
    list_folder(game.folder, listing);
    return listing;
}

} // namespace

Status read_whole(const std::string& path, std::string& text)
{
    ByteFile file;
    file_bind(file, path);
    Status status = file_open_for_reading(file);
    if (status == Status::ok)
        status = file_read_to_end(file, text);
    file_close(file);
    return status;
}

Game game_of(const std::string& name, const std::string& file)
{
    return {name, file, file + ".mods"};
}

// The checks go from what stands at the path to whose it is, and each refusal has its own message.
// `exists` turns true once a real folder is found and stays so when a later check refuses, so it
// means something only together with the result.
bool folder_usable(Events& events, const Game& game, bool may_write, bool& exists)
{
    const std::string& folder = game.folder;
    exists = false;
    if (is_link(folder)) {
        events.message(folder,
                       "a symbolic link, not a folder that velarc made; velarc mod keeps a game's mods only "
                       "in a folder of its own: move the link away (nothing it reaches was touched)");
        return false;
    }
    if (!is_folder(folder)) {
        if (!is_plain_file(folder))
            return true;
        events.message(folder,
                       "a file, not a folder that velarc made; velarc mod keeps the game's mods in a folder "
                       "of this name: move the file away");
        return false;
    }
    exists = true;
    if (!owned_here(folder, game.file)) {
        events.message(folder,
                       "a folder of another user's, not one that velarc made for you; move it away (nothing "
                       "in it was touched)");
        return false;
    }
    const std::string mark = game.in(folder_mark_name);
    // Only the presence of a plain file with the mark's name counts; its text is not read.
    if (!is_link(mark) && is_plain_file(mark))
        return true;
    const FolderListing listing = listing_of(game);
    // An empty folder is accepted too: make_mod_folder makes the folder first and the mark second,
    // and a stop between the two leaves just that. Without `may_write` the folder is accepted but
    // stays unmarked.
    if (holds_sound_state(game) || (listing.files.empty() && listing.folders.empty()))
        return !may_write || make_mark(events, game);
    events.message(folder,
                   "a folder that velarc did not make (it has neither velarc's mark nor a state file); move "
                   "it away or rename it (nothing in it was touched)");
    return false;
}

bool make_mod_folder(Events& events, const Game& game)
{
    // A folder already there is taken as it is, without a look at its mark; that was
    // folder_usable's to settle.
    if (is_folder(game.folder))
        return true;
    if (const Status status = make_folder(game.folder); status != Status::ok) {
        events.message(game.folder, "cannot make the folder: " + reason(status));
        return false;
    }
    return make_mark(events, game);
}

Status create_temporary(const Game& game, std::string_view name, ByteFile& file)
{
    const std::string path = game.in(name);
    // The result is not needed: if the old file could not be removed, the exclusive creation below
    // fails and its status tells the caller.
    file_remove(path);
    file_bind(file, path);
    // The temporary original marks a first install cut short, for the next
    // command to clear with the mods' copies kept meanwhile: an interrupt
    // leaves it as a crash would. The others go with the interrupt.
    return name == temporary_names[2] ? file_create_new(file) : file_create_temporary(file);
}

// Subfolders count as the player's whatever their names, so a single one is enough to make
// remove_mod_folder keep the folder.
std::vector<std::string> players_files(const Game& game)
{
    FolderListing listing = listing_of(game);
    std::vector<std::string> files;
    std::copy_if(listing.files.begin(), listing.files.end(), std::back_inserter(files),
                 [](const std::string& file) { return !velarc_file_name(file); });
    files.insert(files.end(), listing.folders.begin(), listing.folders.end());
    return files;
}

// The mark is left out because remove_mod_folder removes these files in any case, but the mark
// only when the folder goes too.
std::vector<std::string> velarc_files(const Game& game)
{
    FolderListing listing = listing_of(game);
    std::vector<std::string> files;
    std::copy_if(listing.files.begin(), listing.files.end(), std::back_inserter(files),
                 [](const std::string& file) { return velarc_file_name(file) && file != folder_mark_name; });
    return files;
}

// Stops at the first file that cannot be removed. Those before it are gone by then, and a later
// call lists the folder again and goes on with the rest.
bool remove_unnamed(Events& events, const Game& game, const ModState& state)
{
    const FolderListing listing = listing_of(game);
    for (const std::string& file : leftover_files(state, listing.files))
        if (const Status status = file_remove(game.in(file)); status != Status::ok) {
            events.message(game.in(file), "cannot remove it: " + reason(status));
            return false;
        }
    return true;
}

void remove_mod_folder(const Game& game, const ModState& state)
{
    file_remove(game.state_file());
    file_remove(game.in(state.original.file));
    for (const std::string& file : velarc_files(game))
        file_remove(game.in(file));
    // The mark goes after velarc's other files, so a run stopped earlier leaves a folder that
    // folder_usable still recognises. One stopped between the next two steps leaves an empty
    // folder, which it accepts as well.
    if (players_files(game).empty()) {
        file_remove(game.in(folder_mark_name));
        folder_remove(game.folder);
    }
}
