// What velarc mod tells a player: what a change did (or, with --dry-run,
// would do) to the game, mod list's counts and entries, the names that a mod
// folder's files are cut to, a game changed behind velarc's back, and the
// entries of the mods that a game update removed or changed.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "engine/mods/source.h"
#include "engine/mods/state.h"
#include "engine/mods/work.h"
#include "engine/overlay_plan.h"

// On standard output, once GAME is changed: a line per mod installed now
// (`installed hard: replaces 2 game entries, adds 1`) or uninstalled now
// (`uninstalled hard`), `ordered: lives, hard`, `restored the original` or
// `rebased on the new original: lives, hard`, then the conflict lines. With
// --dry-run the lines say `would install ...`, each mod of the load order
// follows as mod list counts it, and `dry run: nothing was changed` ends it.
// With --json, the one object of conflict_json with "done": {"action",
// "mods", "dry_run"}. `given` are the names that the command line gives,
// `names` the load order after the change.
void print_change(Events& events, const ModRequest& request, std::span<const std::string> given,
                  std::span<const std::string> names, const OverlayPlan& plan);

// mod list on standard output: `N\tNAME\tCOUNTS` per mod in load order, then
// the conflicts and the names whose mods agree; with `entries`, instead, a
// line `N\tNAME\tENTRY\tWHAT` per entry of each mod in its order (`plan`
// then has each entry's), WHAT as
// `replaces, wins`, `adds, hard wins`, `replaces, same bytes as hard` or
// `same as the game`. With `json`, the one object of conflict_json, with
// `entries` each mod's "entries": [{"entry", "does", "wins", "winner"}...].
void print_list(Events& events, const OverlayPlan& plan, std::span<ModSource* const> mods, bool json,
                bool entries);

// For a folder mod, create's note on standard error for each file whose
// name the name field cuts.
void note_cut_names(Events& events, const ModSource& mod);

// What every command but list tells of a GAME that does not hold what velarc
// last wrote, after GAME's name.
std::string changed_message(const std::string& game);

// mod list's note on standard error when GAME, of `sum`, does not hold what
// velarc last wrote: changed behind its back, or a change left unfinished.
void note_game_state(Events& events, const std::string& game, const ModState& state, const FileSum& sum);

// Before a rebase: for each mod, in load order, each entry of a name that the
// old original at `old_original` has and the game update removed or changed,
// the line to report under GAME's name once the rebase is done; `plan` (with
// each entry's) tells the mods' entries. What the mods add is not the
// update's concern. When the old original cannot be read (reported), a line
// that says so instead.
std::vector<std::string> update_changes(Events& events, const std::string& old_original, ArchiveFile& game,
                                        std::span<const DirectoryEntry> game_entries,
                                        std::span<ModSource* const> mods, const OverlayPlan& plan);
