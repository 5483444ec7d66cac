// GAME.mods, the folder beside the file that GAME names where velarc mod
// keeps the original, the mods' copies and the state. Every path that
// reaches the file (symbolic links, relative or absolute) reaches the same
// folder. The folder is velarc's only when velarc made it: a real folder of
// this user's (or of GAME's owner's) with velarc's mark inside, or one of the
// same layout from before the mark. In it velarc creates each file
// exclusively, a link in its place never followed, and removes only files
// with the names it gives (velarc_file_name); a player's own files stay.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/mods/state.h"
#include "engine/outcome.h"
#include "platform/byte_file.h"
#include "platform/folder.h"

struct Game {
    std::string name;   // as given, for messages
    std::string file;   // the file that it names, through links
    std::string folder; // `file` + ".mods"
    std::string in(std::string_view kept) const { return path_in(folder, kept); }
    std::string state_file() const { return in(state_file_name); }
};

// The whole of the small file `path` (the state) in `text`.
Status read_whole(const std::string& path, std::string& text);

// GAME as given and the file it names.
Game game_of(const std::string& name, const std::string& file);

// Whether GAME.mods may be used: true when nothing is there, or when it is
// velarc's (`exists` then true); a folder from before the mark gets it when
// `may_write`. Otherwise reported: a link, a file, a folder of another user's
// or one that velarc did not make; nothing in it is touched.
bool folder_usable(Events& events, const Game& game, bool may_write, bool& exists);

// Makes GAME.mods with its mark, where it is not yet; false once reported.
bool make_mod_folder(Events& events, const Game& game);

// Creates the temporary file `name` in GAME.mods, only where none is: what a
// stopped run left under that name goes first (a link goes itself; where it
// points is never written). An interrupt removes it until it is renamed or
// removed (kept_files.h), but for the temporary original.
Status create_temporary(const Game& game, std::string_view name, ByteFile& file);

// The files of GAME.mods that are not velarc's, a player's own.
std::vector<std::string> players_files(const Game& game);

// The files of GAME.mods with velarc's names, but for the mark.
std::vector<std::string> velarc_files(const Game& game);

// Removes the files of GAME.mods that `state` does not name, velarc's alone.
bool remove_unnamed(Events& events, const Game& game, const ModState& state);

// Once no mod is left: removes the state file (first, so that a kill on the
// way leaves a kept original without a state, which the next command checks
// against GAME), the kept files and the mark, and the folder itself, unless
// a player's file is still in it: then the mark stays with it.
void remove_mod_folder(const Game& game, const ModState& state);
