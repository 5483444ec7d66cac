// The work of velarc mod: GAME rebuilt from its kept original and the kept
// copies of the installed mods in GAME.mods/ on every change, in the order
// that mod_state.h gives, so that a kill at any moment leaves a state that
// the next command finds consistent or completes.
#pragma once

#include <string>
#include <vector>

#include "engine/outcome.h"

struct ModRequest {
    enum class Action { install, uninstall, order, restore, rebase, repair };
    Action action = Action::install;
    std::string game;
    std::vector<std::string> mods; // paths to install, or the names (or paths) of installed mods
    std::string name;              // install: the one MOD's name in place of its own, when not empty
    bool replace = false;          // install: a mod of an installed name takes that one's place
    // install: a MOD that looks like a game, all the same; restore and rebase:
    // a GAME that holds the mods' entries only in part, or whose original is lost
    bool force = false;
    bool dry_run = false;
    bool json = false;
    bool strict = false;
    bool quiet = false;
    bool undo = false; // rebase: the original before the last rebase back
    unsigned jobs = 1; // taken as every command takes it; velarc mod reads one file at a time
};

// Runs a change of the installed mods, told through `events`. A change that
// the caller cancels leaves GAME, GAME.mods (or its absence) and the lock as
// they were, and gives cancelled.
Outcome change_mods(Events& events, const ModRequest& request);

struct ModListOptions {
    std::string game;
    bool json = false;
    bool entries = false; // what each entry of each mod does
};

// velarc mod list: the installed mods in load order, what each supplies and
// wins, then the conflicts; or with `entries` what each entry of each does.
// Takes no lock.
Outcome list_mods(Events& events, const ModListOptions& options);

struct ModVerifyOptions {
    std::string game;
};

// velarc mod verify: GAME against what velarc last wrote, the kept original
// (and the one before a rebase) and every kept mod copy against their
// recorded size and SHA-256, each read whole. Tells "ok", or reports each
// mismatch (problems); refused when a file or the state cannot be read.
// Takes no lock.
Outcome verify_mods(Events& events, const ModVerifyOptions& options);
