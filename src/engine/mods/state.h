// What velarc mod remembers about a game's archive GAME: the state file
// GAME.mods/state.json, beside the kept original and a kept copy of each
// installed mod (an archive of its entries), and the rules that keep GAME
// and the state consistent when a run is killed at any moment.
//
// GAME is always overlay(original, installed mods in load order), built anew
// from the files in GAME.mods/ on every change, or the original itself when
// no mod is installed. The files there are named by their content's SHA-256
// (kept_file_name), so a file is written once under its name, and writing it
// again writes the same bytes.
//
// A command that changes anything:
//  1. takes GAME's own lock (created exclusively beside the file GAME
//     resolves to) for its whole run, before it reads anything; a command
//     that only reads (list, verify) takes none;
//  2. reads the state, hashes GAME (unless its size and stamp are those
//     recorded for `written`) and asks check_game: a changed GAME is
//     judged by the entries that the mods win (a game update only rebase
//     takes, an edit only restore); an interrupted change needs nothing special,
//     since every command builds from the state's mods anyway. It plans the
//     overlay here, reading each mod once, one at a time, so that --strict
//     and --dry-run end before any write;
//  3. removes what the state does not name (leftover_files): the remains of
//     a run killed before it wrote its state;
//  4. keeps what the new state will name, each written to a temporary file,
//     flushed and renamed, the folder flushed: the original (first install,
//     after the empty original.tmp that marks it until the original is kept;
//     a hard link to GAME where the file system allows, which the rename
//     over GAME leaves holding the old bytes; a copy otherwise), the current
//     GAME as the new original (rebase), the new mods' copies (install);
//  5. writes the new archive into GAME's lock (the original's bytes when no
//     mod is left), hashing it as it goes out; each copy was checked against
//     its recorded size and SHA-256 as it was read in 2, the original is
//     hashed from the bytes that the copy reads unless its stamp shows it
//     unchanged; starts its flush;
//  6. writes the new state (the new mods, `written` = the new archive,
//     `previous` = GAME as found in 2) through a temporary file, flushed and
//     renamed, the folder flushed. From here the change is promised;
//  7. renames the new archive over GAME (the transaction's commit). With no
//     mod left and the kept original GAME's own old file, 5 writes nothing:
//     the original, checked by its hash and flushed, is renamed over GAME
//     instead, the state of 6 naming it as `written` with its stamp;
//  8. removes what the new state no longer names (an uninstalled mod's copy,
//     the old original after rebase; once no mod is left, velarc's files,
//     the state file before the original, and the folder with its mark
//     unless a player's file is in it); the lock goes with the commit or the
//     abort.
//
// A kill before 6 leaves GAME and the state as they were, and 3 clears the
// rest; between 6 and 7, GAME holds `previous`: the next command finds the
// change interrupted and, building from the state, completes it; after 7,
// GAME holds `written`. Nothing a state names is removed before a state that
// no longer names it is in place, so no state ever lacks the original or a
// mod, but for the original renamed back in 7: GAME then holds its bytes,
// and the next command, finding a state without mods and GAME holding
// `written`, only removes the folder (8). A failure in 7 writes the old
// state back. Without a state file, only the remains of a first install
// killed before 6 go: its original.tmp, or a kept original that holds
// GAME's bytes; anything else is refused (a state file lost must not cost
// the only original), and velarc mod repair rebuilds the state.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sha256.h"
#include "platform/kept_files.h"

// A file's size and SHA-256.
struct FileSum {
    std::uint64_t size = 0;
    Sha256Digest sha256{};
    friend bool operator==(const FileSum&, const FileSum&) = default;
};

// A file in GAME.mods/, by its name there.
struct KeptFile {
    std::string file;
    FileSum sum;
    friend bool operator==(const KeptFile&, const KeptFile&) = default;
};

struct InstalledMod {
    std::string name;   // its file's or folder's name without a final ".arc" (mod_name), or one given
    std::string source; // where it was installed from, as UTF-8 text
    KeptFile copy;      // an archive of its entries
    friend bool operator==(const InstalledMod&, const InstalledMod&) = default;
};

// What a rebase replaced, kept until the next change succeeds, so that
// rebase --undo can put it back.
struct BeforeRebase {
    KeptFile original;
    FileSum written;
    bool original_is_game_file = false; // as ModState has it
    friend bool operator==(const BeforeRebase&, const BeforeRebase&) = default;
};

struct ModState {
    KeptFile original;
    std::vector<InstalledMod> mods; // in load order: a later one wins
    FileSum written;                // the archive that GAME should hold
    // What GAME held when the change that wrote `written` began: GAME
    // holding it means that the change was cut short before its rename.
    std::optional<FileSum> previous;
    std::optional<BeforeRebase> before_rebase;
    // The stamps of GAME once it holds `written` and of the original, when
    // velarc wrote, kept or last checked them: the same stamp and size spare
    // a command the hashing of the whole file. Each is kept with the SHA-256
    // it vouches for: one whose recorded SHA-256 was changed by hand is
    // dropped as the state is read. States from before stamps have none, and
    // the files are hashed.
    std::optional<FileStamp> written_stamp;
    std::optional<FileStamp> original_stamp;
    bool original_is_game_file = false; // GAME's own old file (a hard link), which restore renames back
    friend bool operator==(const ModState&, const ModState&) = default;
};

inline constexpr int mod_state_version = 1;
inline constexpr std::string_view state_file_name = "state.json";
// The mark of a folder that velarc made for a game's mods.
inline constexpr std::string_view folder_mark_name = ".velarc-mods";
// The temporary files of a change, each renamed to its kept name when whole.
inline constexpr std::string_view temporary_names[] = {"state.json.tmp", "mod.tmp", "original.tmp"};

// The state as pretty JSON with a final newline, its keys always in one order.
std::string state_text(const ModState& state);

// The state that `text` holds; otherwise nothing, with `problem` telling what
// is wrong (e.g. `"mods"[1] has no "copy"`), to be reported under the state
// file's name.
std::optional<ModState> read_state(std::string_view text, std::string& problem);

enum class GameCheck {
    consistent,  // GAME holds what the state says velarc wrote
    interrupted, // GAME holds `previous`: a change was promised, not made
    changed,     // neither: a game update or an edit by hand
};
GameCheck check_game(const ModState& state, const FileSum& game);

// The name in GAME.mods/ of a kept file of this content: "original-HEX.arc"
// or "mod-HEX.arc", HEX the first 16 digits of its SHA-256.
std::string kept_file_name(std::string_view kind, const Sha256Digest& sha256);

// Whether `file` is a name that velarc gives the files it makes in GAME.mods/:
// the state file, the folder's mark, a kept original or mod copy
// (kept_file_name) or one of its temporary files. No other file there is
// velarc's to remove.
bool velarc_file_name(std::string_view file);

// The files of GAME.mods/ (`folder_files`, in any order) with velarc's names
// that `state` does not name, in the order given.
std::vector<std::string> leftover_files(const ModState& state, std::span<const std::string> folder_files);

// A mod's name from its file's or folder's name (the last part of its path):
// without a final ".arc" in any case, as UTF-8 text, read by the code page
// that the system names files in (name_in_utf8, then json_text).
std::string mod_name(std::string_view file_name);

// What mod names match by: velarc's rule for names (file_key) on their text,
// letters of ASCII and of the Western code page in any case, trailing dots
// and blanks left out.
std::string mod_key(std::string_view name);

// The load order after installing `mod`: in the place of the installed mod
// of its name when that came from the same source, or `replace` is given;
// or else last. False, and `problem`, when another source's mod has its
// name (nothing is changed then); a mod installed by the same command (its
// copy not yet kept) is never replaced by another.
bool install_mod(std::vector<InstalledMod>& mods, InstalledMod mod, bool replace, std::string& problem);

// Uninstalls the mods of `names`; false, and `problem`, when one of them is
// not installed (nothing is changed then).
bool uninstall_mods(std::vector<InstalledMod>& mods, std::span<const std::string> names,
                    std::string& problem);

// Puts the mods in the order of `names`, which names every installed mod once;
// false, and `problem`, otherwise (nothing is changed then).
bool order_mods(std::vector<InstalledMod>& mods, std::span<const std::string> names, std::string& problem);
