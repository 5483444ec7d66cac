// The conflict report of a plan: which mod wins each entry that several
// supply, as lines for people and as one JSON object for scripts.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>

#include "engine/overlay_plan.h"

// One line per entry that mods supply with bytes not all the same, in the
// order of the entries: `ENTRY: MOD-A, MOD-B -> MOD-B wins`, naming before
// the winner only the mods whose bytes differ from its bytes; with
// `same_bytes_too`, also `ENTRY: same bytes in MOD-A and MOD-B` in its place.
// ENTRY is the new archive's name for it; `mod_names` are in load order.
std::string conflict_lines(const OverlayPlan& plan, std::span<const std::string> mod_names,
                           bool same_bytes_too);

// {"mods": [{"name", "supplies", "wins", "replaces", "adds", "same_as_game"}
// ...], "conflicts": [{"entry", "suppliers", "winner"}...], "same_bytes":
// [{"entry", "suppliers"}...], "added": [{"entry", "mod"}...]}, mods by name,
// each list in order; the counts as ModCounts has them.
nlohmann::ordered_json conflict_json(const OverlayPlan& plan, std::span<const std::string> mod_names);
