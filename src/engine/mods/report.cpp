/*
 * Words what a mod command did, or would do, as text lines or as one JSON object, and tells of a
 * GAME that changed in between. The figures come ready in an OverlayPlan: plan.counts,
 * plan.entries and the names are all indexed by a mod's place in the load order, so they must come
 * from the same list of mods. print_change and print_list choose between text and JSON and share
 * the helpers above them. update_changes is the part that reads archives: it looks up each mod
 * entry's name in the old original and in GAME, then compares the two entries by size and SHA-256.
 */
#include "engine/mods/report.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "archive/verdict.h"
#include "engine/conflict_report.h"
#include "engine/entry_names.h"
#include "engine/json_output.h"
#include "engine/overlay_build.h"
#include "engine/reporting.h"
#include "platform/folder.h"

namespace {

using Action = ModRequest::Action;
using nlohmann::ordered_json;

// `one` is for a count of exactly 1, so 0 takes the plural: "1 entry", "0 entries".
std::string counted(std::size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "lives, hard".
std::string listed(std::span<const std::string> names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + shown_name(name);
    return text;
}

// What installing the mod does to the game: `replaces 2 game entries, adds 1`,
// and the entries that keep the game's bytes when it has any.
std::string installed_counts(const ModCounts& counts)
{
    std::string text = "replaces " + counted(counts.replaces, "game entry", "game entries") + ", adds " +
                       std::to_string(counts.adds);
    if (counts.same_as_base > 0)
        text += ", same as the game " + std::to_string(counts.same_as_base);
    return text;
}

// `N\tNAME\t2 entries: replaces 1, adds 1, same as the game 0, wins 2`.
void print_counts(Events& events, const OverlayPlan& plan, std::span<const std::string> names)
{
    // The plan numbers the mods from 0 and the printed load order from 1: plan.counts[0] is
    // printed as mod 1.
    for (std::size_t m = 0; m < names.size(); ++m) {
        const ModCounts& counts = plan.counts[m];
        events.output(std::to_string(m + 1) + '\t' + shown_name(names[m]) + '\t' +
                      counted(counts.supplies, "entry", "entries") + ": replaces " +
                      std::to_string(counts.replaces) + ", adds " + std::to_string(counts.adds) +
                      ", same as the game " + std::to_string(counts.same_as_base) + ", wins " +
                      std::to_string(counts.wins) + '\n');
    }
}

// The names given, each once, in their order.
std::vector<std::string> each_once(std::span<const std::string> given)
{
    // The first mention decides the place: "hard lives hard" gives hard, lives, so a mod named
    // twice on the command line is reported once.
    std::vector<std::string> names;
    for (const std::string& name : given)
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    return names;
}

// Install and uninstall report the names given, order and rebase the whole load order, and repair
// gives no line of its own. Only install, uninstall and order have a wording for a dry run.
std::vector<std::string> done_lines(const ModRequest& request, std::span<const std::string> given,
                                    std::span<const std::string> names, const OverlayPlan& plan)
{
    const bool would = request.dry_run;
    std::vector<std::string> lines;
    switch (request.action) {
    case Action::install:
        for (const std::string& name : each_once(given)) {
            // Each given name must stand in `names` in this very spelling: its place there is the
            // index into plan.counts, and a miss would give names.size(), one past the end.
            const auto m =
                static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
            lines.push_back((would ? "would install " : "installed ") + shown_name(name) + ": " +
                            installed_counts(plan.counts[m]));
        }
        break;
    case Action::uninstall:
        // An uninstalled mod is no longer in the load order that the plan covers, so there are no
        // counts to tell.
        for (const std::string& name : each_once(given))
            lines.push_back((would ? "would uninstall " : "uninstalled ") + shown_name(name));
        break;
    case Action::order: lines.push_back((would ? "would order: " : "ordered: ") + listed(names)); break;
    case Action::restore: lines.emplace_back("restored the original"); break;
    case Action::rebase: lines.push_back("rebased on the new original: " + listed(names)); break;
    case Action::repair: break;
    }
    return lines;
}

// The word for "action" in the JSON report. Without a default case a compiler can warn when an
// Action is added and not named here; the empty string is for a value outside the enumeration.
const char* action_name(Action action)
{
    switch (action) {
    case Action::install: return "install";
    case Action::uninstall: return "uninstall";
    case Action::order: return "order";
    case Action::restore: return "restore";
    case Action::rebase: return "rebase";
    case Action::repair: return "repair";
    }
    return "";
}

// The wording of the text output. entries_json has its own words, where the last case is
// "same_as_game", so a new EntryUse needs both.
const char* use_text(EntryUse use)
{
    switch (use) {
    case EntryUse::replaces: return "replaces";
    case EntryUse::adds: return "adds";
    case EntryUse::same_as_base: return "same as the game";
    }
    return "";
}

// What entry `entry` of mod `m` does, and whose bytes its name takes; an
// entry of the game's own bytes wins nothing.
std::string entry_text(const ModEntryPlan& entry, std::size_t m, std::span<const std::string> names)
{
    const bool same = entry.use == EntryUse::same_as_base;
    std::string text = use_text(entry.use);
    // Say lives is mod 0, hard is mod 1, both replace one entry and its winner is 1. The line of
    // hard then reads "replaces, wins", and that of lives "replaces, hard wins", or "replaces,
    // same bytes as hard" when winners_bytes is set.
    if (entry.winner == m) {
        if (!same)
            text += ", wins";
    } else if (!entry.winners_bytes) {
        text += ", " + shown_name(names[entry.winner]) + " wins";
    } else if (!same) {
        // An entry with the game's own bytes that agrees with its winner does not get here: "same
        // as the game" already tells the whole of it.
        text += ", same bytes as " + shown_name(names[entry.winner]);
    }
    return text;
}

// "wins" follows the rule of entry_text, so an entry with the game's own bytes has false even
// where "winner" names its own mod. plan.entries must have been filled for mod `m`.
ordered_json entries_json(const OverlayPlan& plan, std::size_t m, std::span<const std::string> names)
{
    ordered_json entries = ordered_json::array();
    for (const ModEntryPlan& entry : plan.entries[m]) {
        const char* does = entry.use == EntryUse::replaces ? "replaces"
                           : entry.use == EntryUse::adds   ? "adds"
                                                           : "same_as_game";
        entries.push_back({{"entry", json_text(decode_name_field(entry.field))},
                           {"does", does},
                           {"wins", entry.winner == m && entry.use != EntryUse::same_as_base},
                           {"winner", names[entry.winner]}});
    }
    return entries;
}

// Each name's first entry, by file key.
std::unordered_map<std::string, std::size_t> first_of_names(std::span<const DirectoryEntry> entries)
{
    std::unordered_map<std::string, std::size_t> first;
    // try_emplace leaves a key that is already there alone, so of two entries with one file key
    // the lower index stays.
    for (std::size_t k = 0; k < entries.size(); ++k)
        first.try_emplace(file_key(decode_name_field(entries[k].name)), k);
    return first;
}

// The answer goes into `same`; the return value tells whether it could be found out. Entries of
// different sizes are settled without reading. Otherwise both are hashed whole, and a read failure
// is reported under the archive that it came from.
bool same_bytes(Events& events, ArchiveFile& one, const DirectoryEntry& one_entry, ArchiveFile& other,
                const DirectoryEntry& other_entry, bool& same)
{
    same = one_entry.size == other_entry.size;
    if (!same)
        return true;
    Sha256 one_hash;
    Sha256 other_hash;
    Status status = Status::ok;
    if (!hash_piece(one.file, one_entry.offset, one_entry.size, one_hash, status)) {
        report_unreadable(events, one.name, status);
        return false;
    }
    if (!hash_piece(other.file, other_entry.offset, other_entry.size, other_hash, status)) {
        report_unreadable(events, other.name, status);
        return false;
    }
    same = one_hash.finish() == other_hash.finish();
    return true;
}

// The lines of update_changes, false when an entry cannot be read (reported).
bool compare_originals(Events& events, ArchiveFile& old, std::span<const DirectoryEntry> old_entries,
                       ArchiveFile& game, std::span<const DirectoryEntry> game_entries,
                       std::span<ModSource* const> mods, const OverlayPlan& plan,
                       std::vector<std::string>& lines)
{
    const auto old_first = first_of_names(old_entries);
    const auto game_first = first_of_names(game_entries);
    // Several mods may replace the same entry; with the result kept here, its old and new bytes
    // are read and hashed once.
    std::map<std::string, bool> changed; // by file key, once compared
    for (std::size_t m = 0; m < mods.size(); ++m)
        for (const ModEntryPlan& entry : plan.entries[m]) {
            const ModSource* mod = mods[m];
            const std::string key = file_key(decode_name_field(entry.field));
            const auto was = old_first.find(key);
            // The old original has no such name, so the mod added it and the update took nothing
            // from it.
            if (was == old_first.end())
                continue;
            // The name is spelled as in the old original, which may differ from the mod's spelling
            // under the same file key.
            const std::string name = in_quotes(decode_name_field(old_entries[was->second].name));
            const std::string mod_label = "mod " + in_quotes(mod->name) + ": the game update ";
            const auto now = game_first.find(key);
            if (now == game_first.end()) {
                lines.push_back(mod_label + "removed ");
                lines.back().append(name).append(", which it replaced; it is added at the end");
                continue;
            }
            if (!changed.contains(key)) {
                bool same = false;
                if (!same_bytes(events, old, old_entries[was->second], game, game_entries[now->second], same))
                    return false;
                changed[key] = !same;
            }
            // An entry that the update left as it was gives no line.
            if (changed[key]) {
                lines.push_back(mod_label + "changed ");
                lines.back().append(name).append(", which it replaces");
            }
        }
    return true;
}

} // namespace

void print_change(Events& events, const ModRequest& request, std::span<const std::string> given,
                  std::span<const std::string> names, const OverlayPlan& plan)
{
    if (request.json) {
        ordered_json report = conflict_json(plan, names);
        const bool of_given = request.action == Action::install || request.action == Action::uninstall;
        // ordered_json keeps the order of insertion, so "done" follows the members of
        // conflict_json. The dry run is a member here because the JSON branch returns before the
        // closing line of the text output.
        report["done"] = {
            {"action", action_name(request.action)},
            {"mods", of_given ? each_once(given) : std::vector<std::string>(names.begin(), names.end())},
            {"dry_run", request.dry_run}};
        events.output(json_output(report) + '\n');
        return;
    }
    for (const std::string& line : done_lines(request, given, names, plan))
        events.output(line + '\n');
    if (request.dry_run)
        print_counts(events, plan, names);
    // false leaves out the names whose mods agree; print_list passes true to have them told.
    events.output(conflict_lines(plan, names, false));
    if (request.dry_run)
        events.output("dry run: nothing was changed\n");
}

void print_list(Events& events, const OverlayPlan& plan, std::span<ModSource* const> mods, bool json,
                bool entries)
{
    const std::vector<std::string> names = mod_names(mods);
    if (json) {
        ordered_json report = conflict_json(plan, names);
        // This relies on conflict_json giving "mods" as a list with one object for each mod, in
        // load order.
        if (entries)
            for (std::size_t m = 0; m < mods.size(); ++m)
                report["mods"][m]["entries"] = entries_json(plan, m, names);
        events.output(json_output(report) + '\n');
        return;
    }
    if (!entries) {
        print_counts(events, plan, names);
        events.output(conflict_lines(plan, names, true));
        return;
    }
    for (std::size_t m = 0; m < mods.size(); ++m)
        for (const ModEntryPlan& entry : plan.entries[m])
            events.output(std::to_string(m + 1) + '\t' + shown_name(names[m]) + '\t' +
                          shown_name(decode_name_field(entry.field)) + '\t' + entry_text(entry, m, names) +
                          '\n');
}

void note_cut_names(Events& events, const ModSource& mod)
{
    // Only read_folder fills mod.files, so an archive mod gives no notes. Encoding a name and
    // decoding it again gives what the name field will hold, to be compared with the file's full
    // name.
    for (const std::string& file : mod.files)
        note_stored_name(events, file, path_name(file),
                         decode_name_field(encode_name_field(path_name(file))));
}

// Starts without a subject, as the caller puts GAME's name before it; note_game_state does so with
// a space between.
std::string changed_message(const std::string& game)
{
    return "changed since velarc last wrote it (a game update?); velarc mod rebase " + shown_path(game) +
           " takes it as the new original and installs the mods again";
}

void note_game_state(Events& events, const std::string& game, const ModState& state, const FileSum& sum)
{
    switch (check_game(state, sum)) {
    case GameCheck::consistent: break;
    case GameCheck::interrupted:
        // Notes name GAME inside the text: "velarc: note: GAME...".
        events.message("note", shown_path(game) +
                                   ": a stopped velarc left its change unfinished; the next velarc mod "
                                   "command finishes it");
        break;
    case GameCheck::changed: events.message("note", shown_path(game) + ' ' + changed_message(game)); break;
    }
}

std::vector<std::string> update_changes(Events& events, const std::string& old_original, ArchiveFile& game,
                                        std::span<const DirectoryEntry> game_entries,
                                        std::span<ModSource* const> mods, const OverlayPlan& plan)
{
    ArchiveFile old;
    std::vector<DirectoryEntry> old_entries;
    std::vector<std::string> lines;
    // Each step runs only when the one before it succeeded, so the entries are compared only once
    // the old directory has been read.
    const bool compared = open_archive(events, old_original, old) && read_base(events, old, old_entries) &&
                          compare_originals(events, old, old_entries, game, game_entries, mods, plan, lines);
    // Reached after a failure too, so that the old original is not left open.
    file_close(old.file);
    // Lines gathered before the failure are dropped, since a partial list would read like a
    // complete one.
    if (!compared)
        return {
            "the old original cannot be read: which entries of the mods the game update removed or changed "
            "is not told"};
    return lines;
}
