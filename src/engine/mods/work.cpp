#include "engine/mods/work.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>

#include "archive/directory_codec.h"
#include "archive/layout.h"
#include "engine/change.h"
#include "engine/conflict_report.h"
#include "engine/json_output.h"
#include "engine/mods/folder.h"
#include "engine/mods/operands.h"
#include "engine/mods/report.h"
#include "engine/mods/state.h"
#include "engine/mods/write.h"
#include "engine/overlay_build.h"
#include "engine/reporting.h"
#include "platform/folder.h"
#include "platform/kept_files.h"
#include "platform/name_text.h"

namespace {

using Action = ModRequest::Action;

// The size and SHA-256 of the whole open file, counted as progress (the
// total unless `quiet`); false once the caller cancels.
bool sum_of(Events& events, ByteFile& file, FileSum& sum, Status& status, bool quiet = true)
{
    const std::int64_t length = file_length(file);
    if (length < 0) {
        status = Status::invalid_handle;
        return false;
    }
    Sha256 hash;
    ProgressCount count(events, quiet ? 0 : static_cast<std::uint64_t>(length));
    const bool read = count.entry(file_name(file)) &&
                      hash_piece(file, 0, static_cast<std::uint64_t>(length), hash, status, nullptr, &count);
    if (!read)
        return false;
    sum = {static_cast<std::uint64_t>(length), hash.finish()};
    return true;
}

// Whether the open file is the one that `stamp` and `size` recorded.
bool unchanged(ByteFile& file, const std::optional<FileStamp>& stamp, std::uint64_t size)
{
    return stamp && file_stamp(file) == stamp && file_length(file) == static_cast<std::int64_t>(size);
}

std::string damaged_message()
{
    return "does not hold what the state file records (its size or SHA-256 differs); nothing was changed";
}

// The state file's text; nothing, and `exists` false, when there is none.
bool read_text(Events& events, const std::string& path, std::string& text, bool& exists)
{
    if (is_link(path)) {
        events.message(path, "a symbolic link, not velarc's state file; nothing was changed");
        return false;
    }
    exists = is_plain_file(path);
    if (!exists)
        return true;
    if (const Status status = read_whole(path, text); status != Status::ok) {
        report_unreadable(events, path, status);
        return false;
    }
    return true;
}

// The state of GAME.mods, or nothing when it has none: Outcome::ok, or the
// command's outcome once reported.
Outcome read_state_file(Events& events, const Game& game, std::optional<ModState>& state)
{
    std::string text;
    bool exists = false;
    if (!read_text(events, game.state_file(), text, exists))
        return Outcome::refused;
    if (!exists)
        return Outcome::ok;
    std::string problem;
    state = read_state(text, problem);
    if (!state) {
        events.message(game.state_file(), "damaged state file: " + problem + "; velarc mod repair " +
                                              shown_path(game.name) +
                                              " rebuilds it from the kept files; nothing was changed");
        return Outcome::refused;
    }
    return Outcome::ok;
}

// Writes the state file through a temporary file, flushed and renamed, the folder flushed.
bool write_state(Events& events, const Game& game, const ModState& state)
{
    const std::string path = game.state_file();
    const std::string temporary = game.in(temporary_names[0]);
    const std::string text = state_text(state);
    ByteFile file;
    Status status = create_temporary(game, temporary_names[0], file);
    if (status == Status::ok)
        status = file_write(file, std::as_bytes(std::span(text)));
    if (status == Status::ok)
        status = file_flush(file);
    if (const Status closed = file_close(file); status == Status::ok)
        status = closed;
    if (status == Status::ok)
        status = file_rename(temporary, path);
    if (status != Status::ok) {
        file_remove(temporary);
        events.message(path, "cannot write it: " + reason(status));
        return false;
    }
    folder_flush_of(path);
    return true;
}

// Whether the kept file at `path` is there to be read, reported otherwise.
bool kept_present(Events& events, const Game& game, const std::string& path)
{
    if (is_link(path)) {
        events.message(path, "a symbolic link, not a file that velarc kept; nothing was changed");
        return false;
    }
    if (!is_plain_file(path)) {
        events.message(path, "missing: the state file names it; velarc mod repair " + shown_path(game.name) +
                                 " tells what can be done; nothing was changed");
        return false;
    }
    return true;
}

// The kept file as an archive; `unchanged_since` tells whether `stamp`
// shows it as velarc kept or last checked it (otherwise the caller hashes
// it as it reads it).
bool open_kept(Events& events, const Game& game, const KeptFile& kept, const std::optional<FileStamp>& stamp,
               ArchiveFile& archive, bool& unchanged_since)
{
    const std::string path = game.in(kept.file);
    if (!kept_present(events, game, path) || !open_archive(events, path, archive))
        return false;
    unchanged_since = unchanged(archive.file, stamp, kept.sum.size);
    return true;
}

// The kept file as an archive, its whole bytes checked against the state
// unless `stamp` shows it unchanged.
bool open_checked(Events& events, const Game& game, const KeptFile& kept,
                  const std::optional<FileStamp>& stamp, ArchiveFile& archive)
{
    bool checked = false;
    if (!open_kept(events, game, kept, stamp, archive, checked))
        return false;
    if (checked)
        return true;
    FileSum sum;
    if (Status status = Status::ok; !sum_of(events, archive.file, sum, status)) {
        report_unreadable(events, archive.name, status);
        return false;
    }
    if (sum != kept.sum) {
        events.message(archive.name, damaged_message());
        return false;
    }
    return true;
}

// A kept copy read once into the plan as the next mod and closed: its
// entries lie end to end, as velarc wrote them, so that one read in order
// hashes each entry and the whole file, whose size and SHA-256 go to `sum`
// (nothing when they do not lie so). False when it cannot be read (reported).
bool read_copy(Events& events, const std::string& path, ModSource& mod, OverlayPlanner& planner,
               std::optional<FileSum>& sum)
{
    mod.path = path;
    ArchiveFile copy;
    if (!open_archive(events, path, copy))
        return false;
    planner.add_mod();
    planner.reserve(copy.count);
    mod.entries.reserve(copy.count);
    Sha256 whole;
    whole.update(encode_count(copy.count));
    std::uint64_t end = first_data_offset(copy.count);
    bool laid = true;
    if (!walk_entries(events, copy, [&](std::uint32_t index, const DirectoryEntry& entry) {
            whole.update(directory_bytes(std::span(&entry, 1)));
            laid = laid && entry.offset == end;
            end += entry.size;
            mod.entries.push_back({entry.offset, entry.size, {}});
            return !planner.add(index, entry.name);
        }))
        return false;
    Status status = Status::ok;
    laid = laid && end == copy.length && mod.entries.size() == copy.count;
    for (std::size_t k = 0; laid && k < mod.entries.size(); ++k) {
        Sha256 hash;
        if (!hash_piece(copy.file, mod.entries[k].offset, mod.entries[k].size, hash, status, &whole)) {
            report_unreadable(events, path, status);
            return false;
        }
        mod.entries[k].hash = entry_hash(hash.finish());
    }
    sum = laid ? std::optional(FileSum{copy.length, whole.finish()}) : std::nullopt;
    return true;
}

// A kept copy of an installed mod, read once into the plan as a mod of its
// installed name, checked against the state.
bool read_kept_mod(Events& events, const Game& game, const InstalledMod& installed, ModSource& mod,
                   OverlayPlanner& planner)
{
    const std::string path = game.in(installed.copy.file);
    mod.name = installed.name;
    std::optional<FileSum> sum;
    if (!kept_present(events, game, path) || !read_copy(events, path, mod, planner, sum))
        return false;
    if (sum != installed.copy.sum) {
        events.message(path, damaged_message());
        return false;
    }
    return true;
}

// Without a state file GAME has never been changed by velarc mod, unless the
// state was lost. A first install cut short before its state leaves kept
// originals that hold GAME's own bytes (or only its temporary original):
// those files are velarc's remains, which go with `remove`. Anything else
// velarc kept there stays, and the command is refused.
bool clear_stateless(Events& events, const Game& game, const std::function<const FileSum*()>& game_sum,
                     bool remove)
{
    const std::vector<std::string> files = velarc_files(game);
    bool cut_install = std::find(files.begin(), files.end(), temporary_names[2]) != files.end();
    bool kept_mods = false;
    for (const std::string& file : files) {
        if (file.starts_with("mod-"))
            kept_mods = true;
        if (!file.starts_with("original-"))
            continue;
        ByteFile kept;
        file_bind(kept, game.in(file));
        FileSum sum;
        Status status = file_open_for_reading(kept);
        const bool summed = status == Status::ok && sum_of(events, kept, sum, status);
        file_close(kept);
        const FileSum* game_has = game_sum();
        if (game_has == nullptr)
            return false;
        if (!summed || sum != *game_has) {
            events.message(game.folder, "has no state file, and keeps an original other than " +
                                            shown_path(game.name) + " (" + file + "); velarc mod repair " +
                                            shown_path(game.name) +
                                            " rebuilds the state from the kept files; nothing was changed");
            return false;
        }
        cut_install = true;
    }
    if (kept_mods && !cut_install) {
        events.message(game.folder, "has no state file, and keeps mods' copies; velarc mod repair " +
                                        shown_path(game.name) +
                                        " rebuilds the state from the kept files; nothing was changed");
        return false;
    }
    for (const std::string& file : files)
        if (const Status status = remove ? file_remove(game.in(file)) : Status::ok; status != Status::ok) {
            events.message(game.in(file), "cannot remove it: " + reason(status));
            return false;
        }
    return true;
}

// Renames a flushed temporary file to its kept name, the folder flushed.
bool keep_as(Events& events, const std::string& temporary, const std::string& kept)
{
    if (const Status status = file_rename(temporary, kept); status != Status::ok) {
        file_remove(temporary);
        events.message(kept, "cannot keep it: " + reason(status));
        return false;
    }
    folder_flush_of(kept);
    return true;
}

// The first step of a first install or a rebase: an empty temporary
// original, which tells a later command without a state that a first
// install was cut short, until the original is kept.
bool mark_new_original(Events& events, const Game& game)
{
    ByteFile placeholder;
    const Status status = create_temporary(game, temporary_names[2], placeholder);
    file_close(placeholder);
    if (status != Status::ok)
        events.message(game.in(temporary_names[2]), "cannot create it: " + reason(status));
    return status == Status::ok;
}

// GAME as the kept original, with its stamp: a hard link where the file
// system allows (the rename of the new archive over GAME leaves it the old
// bytes, and restore renames it back), made under its kept name, since
// Windows renames no link to a file that is open; a flushed copy otherwise.
// The temporary original goes once it is kept.
bool keep_original(Events& events, const Game& game, const std::string& target, ArchiveFile& archive,
                   const FileSum& sum, ModState& next)
{
    KeptFile& kept = next.original;
    kept = {kept_file_name("original", sum.sha256), sum};
    next.original_stamp = std::nullopt;
    next.original_is_game_file = false;
    const std::string path = game.in(kept.file);
    const std::string temporary = game.in(temporary_names[2]);
    if (is_plain_file(path) && !is_link(path)) {
        file_remove(temporary);
        return true;
    }
    if (file_hard_link(target, path) == Status::ok) {
        folder_flush_of(path);
        next.original_stamp = file_stamp(archive.file);
        next.original_is_game_file = true;
        file_remove(temporary);
        return true;
    }
    ByteFile copy;
    Status status = create_temporary(game, temporary_names[2], copy);
    if (status == Status::ok)
        status = file_seek(archive.file, 0);
    if (status == Status::ok)
        status = file_copy(archive.file, copy, sum.size).status;
    if (status == Status::ok)
        status = file_flush(copy);
    if (status == Status::ok)
        next.original_stamp = file_stamp(copy);
    if (const Status closed = file_close(copy); status == Status::ok)
        status = closed;
    if (status != Status::ok) {
        file_remove(temporary);
        events.message(path, "cannot keep the original: " + reason(status));
        return false;
    }
    return keep_as(events, temporary, path);
}

// A new mod's copy in GAME.mods: an archive of its entries, in its order,
// hashed as it is written. The mod is then its copy.
bool keep_mod_copy(Events& events, const Game& game, ModSource& mod, KeptFile& kept)
{
    const std::string temporary = game.in(temporary_names[1]);
    ByteFile copy;
    if (const Status status = create_temporary(game, temporary_names[1], copy); status != Status::ok) {
        events.message(temporary, "cannot create it: " + reason(status));
        return false;
    }
    FileSum sum;
    const bool written = write_mod_copy(events, mod, copy, temporary, sum);
    Status status = written ? file_flush(copy) : Status::ok;
    if (const Status closed = file_close(copy); status == Status::ok)
        status = closed;
    if (!written || status != Status::ok) {
        if (written)
            events.message(temporary, "cannot write it: " + reason(status));
        file_remove(temporary);
        return false;
    }
    kept = {kept_file_name("mod", sum.sha256), sum};
    // A copy of these bytes kept already stays: on Windows it may be open.
    const std::string path = game.in(kept.file);
    if (is_plain_file(path) && !is_link(path))
        file_remove(temporary);
    else if (!keep_as(events, temporary, path))
        return false;
    mod.path = path;
    mod.folder = false;
    return true;
}

// The names that `uninstall` and `order` take: a path stands for its name.
std::vector<std::string> names_of(const std::vector<std::string>& given)
{
    std::vector<std::string> names;
    names.reserve(given.size());
    for (const std::string& path : given)
        names.push_back(mod_name_of(path));
    return names;
}

std::string quoted_list(std::span<const std::string> names)
{
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ", ") + in_quotes(name);
    return list;
}

// What a failed change made in GAME.mods goes again: velarc's files that the
// old state does not name, or all of them when there was no state.
void undo(Events& events, const Game& game, const std::optional<ModState>& state)
{
    if (state)
        remove_unnamed(events, game, *state);
    else
        remove_mod_folder(game, ModState{});
}

// One change of the installed mods, as read and planned before anything is written.
struct ModRun {
    ModRun(Events& told, const ModRequest& given) : events(told), request(given) {}

    Events& events;
    const ModRequest& request;
    Game game;
    Change change;
    std::string target;                 // the file GAME names
    ArchiveFile current;                // GAME as found
    std::optional<FileSum> current_sum; // once hashed, or known by its stamp
    std::optional<ModState> state;      // as found
    bool new_original = false;          // GAME itself becomes the original: a first install, a rebase
    bool drops_edit = false;            // a restore of a GAME edited behind velarc's back
    // GAME holds what the state calls `previous`: this run only completes
    // the change that a stopped velarc promised; the command runs after it.
    bool completing = false;
    bool settled = false; // a stopped restore had only GAME.mods left to remove: it is gone
    ArchiveFile kept_original;
    bool original_checked = false; // known by its stamp; otherwise hashed as it is copied
    std::vector<DirectoryEntry> base_entries;
    ModState next;
    std::vector<std::unique_ptr<ModSource>> read; // the mods in load order, read into the plan
    std::vector<ModSource*> mods;
    std::map<std::string, ModSource*> fresh; // the mods installed now, by name
    OverlayPlan plan;

    ArchiveFile& base() { return new_original ? current : kept_original; }
};

// GAME's size and SHA-256 as found, once: what velarc wrote when its stamp
// shows it unchanged since, otherwise hashed.
bool sum_current(ModRun& run)
{
    Events& events = run.events;
    if (run.current_sum)
        return true;
    if (run.state && unchanged(run.current.file, run.state->written_stamp, run.state->written.size)) {
        run.current_sum = run.state->written;
        return true;
    }
    FileSum sum;
    if (Status status = Status::ok; !sum_of(events, run.current.file, sum, status, run.request.quiet)) {
        report_unreadable(events, run.game.name, status);
        return false;
    }
    run.current_sum = sum;
    return true;
}

// The SHA-256 of an entry's bytes in `archive`; nothing, reported, when they cannot be read.
std::optional<Sha256Digest> entry_sha256(Events& events, ArchiveFile& archive, const DirectoryEntry& entry)
{
    Sha256 hash;
    Status status = Status::ok;
    if (!hash_piece(archive.file, entry.offset, entry.size, hash, status)) {
        report_unreadable(events, archive.name, status);
        return std::nullopt;
    }
    return hash.finish();
}

// The entries of `archive` by the file each name gives, the first of a name.
std::unordered_map<std::string, std::size_t> entries_by_key(std::span<const DirectoryEntry> entries)
{
    std::unordered_map<std::string, std::size_t> by_key;
    for (std::size_t k = 0; k < entries.size(); ++k)
        by_key.emplace(file_key(decode_name_field(entries[k].name)), k);
    return by_key;
}

// Whether GAME's entry of the name `field` holds the bytes of `supplied`.
bool game_holds(Events& events, ArchiveFile& game, std::span<const DirectoryEntry> game_entries,
                const std::unordered_map<std::string, std::size_t>& by_key, const NameField& field,
                const ModEntry& supplied, bool& held)
{
    held = false;
    const auto found = by_key.find(file_key(decode_name_field(field)));
    if (found == by_key.end() || game_entries[found->second].size != supplied.size)
        return true;
    const std::optional<Sha256Digest> sha256 = entry_sha256(events, game, game_entries[found->second]);
    held = sha256 && entry_hash(*sha256) == supplied.hash;
    return sha256.has_value();
}

// How much of the installed mods a changed GAME still holds: of the entries
// that the mods win, those whose bytes GAME has under their names.
struct ChangedGame {
    std::size_t won = 0;
    std::size_t held = 0;
    std::vector<std::string> not_held;
};

bool judge_change(ModRun& run, ChangedGame& verdict)
{
    Events& events = run.events;
    ArchiveFile original;
    std::vector<DirectoryEntry> original_entries;
    OverlayPlanner planner;
    if (!open_checked(events, run.game, run.state->original, run.state->original_stamp, original) ||
        !read_base(events, original, original_entries, &planner))
        return false;
    std::vector<std::unique_ptr<ModSource>> kept;
    std::vector<ModSource*> mods;
    for (const InstalledMod& installed : run.state->mods) {
        kept.push_back(std::make_unique<ModSource>());
        if (!read_kept_mod(events, run.game, installed, *kept.back(), planner))
            return false;
        mods.push_back(kept.back().get());
    }
    std::vector<DirectoryEntry> game_entries;
    if (!read_base(events, run.current, game_entries))
        return false;
    const auto by_key = entries_by_key(game_entries);
    // Only the winners count: what they share with the original is not asked.
    const OverlayPlan plan = planner.finish([&mods](EntryOrigin a, EntryOrigin b) {
        return a.mod != from_base && same_bytes(mods[a.mod]->entries[a.entry], mods[b.mod]->entries[b.entry]);
    });
    for (const PlannedEntry& planned : plan.directory) {
        if (planned.bytes.mod == from_base)
            continue;
        bool held = false;
        if (!game_holds(events, run.current, game_entries, by_key, planned.field,
                        mods[planned.bytes.mod]->entries[planned.bytes.entry], held))
            return false;
        ++verdict.won;
        if (held)
            ++verdict.held;
        else
            verdict.not_held.push_back(decode_name_field(planned.field));
    }
    return true;
}

// A GAME changed behind velarc's back: a game update (it holds none of the
// entries that the mods win) only rebase takes; an edit (it holds them all)
// only restore, which drops the edit; anything in between takes --force.
Outcome check_changed(ModRun& run)
{
    Events& events = run.events;
    const ModRequest& request = run.request;
    const bool rebase = request.action == Action::rebase;
    const bool restore = request.action == Action::restore;
    // Forced, neither the original nor the mods need reading: a way on when one is lost.
    if ((rebase || restore) && request.force) {
        run.drops_edit = restore;
        return Outcome::ok;
    }
    ChangedGame verdict;
    if (!judge_change(run, verdict))
        return Outcome::refused;
    const std::string game = shown_path(request.game);
    const std::string counted = std::to_string(verdict.held) + " of " + std::to_string(verdict.won);
    if (verdict.held == 0) {
        if (rebase)
            return Outcome::ok;
        events.refusal(Refusal::game_changed);
        events.message(request.game, changed_message(request.game));
        return Outcome::refused;
    }
    const bool edit = verdict.held == verdict.won;
    if (edit && restore) {
        run.drops_edit = true;
        return Outcome::ok;
    }
    if (edit && rebase) {
        events.refusal(Refusal::game_changed);
        events.message(request.game,
                       "still holds the mods' entries (" + counted +
                           "); this looks like an edit, not a game update: velarc mod restore " + game +
                           " gives the original back");
        return Outcome::problems;
    }
    if (edit) {
        events.refusal(Refusal::game_changed);
        events.message(request.game,
                       "changed since velarc last wrote it, but still holds the mods' entries (" + counted +
                           "): an edit, not a game update?; velarc mod restore " + game +
                           " gives the original back, without the edit");
        return Outcome::refused;
    }
    events.refusal(Refusal::game_changed);
    events.message(request.game,
                   "changed since velarc last wrote it, and holds the mods' entries only in part (" +
                       counted + "; not " + quoted_list(verdict.not_held) + "): velarc mod rebase --force " +
                       game + " takes it as the new original, velarc mod restore --force " + game +
                       " gives the original back");
    return rebase || restore ? Outcome::problems : Outcome::refused;
}

// With no mod left, the kept original, GAME's own old file, is renamed back
// over GAME after its bytes are checked (whatever its stamp) and flushed:
// nothing is written, so that it works on a full disk. The state names it as
// `written` (with its stamp) before the rename; a kill between the two
// leaves GAME as `previous`, which the next command completes, and one after
// the rename a state whose GAME holds its original's bytes, which the next
// command settles by removing GAME.mods (begin_run).
Outcome rename_back(ModRun& run)
{
    Events& events = run.events;
    const Game& game = run.game;
    const std::string original = game.in(run.state->original.file);
    {
        FileSum sum;
        if (Status status = Status::ok;
            !sum_of(events, run.kept_original.file, sum, status, run.request.quiet)) {
            report_unreadable(events, original, status);
            return Outcome::refused;
        }
        if (sum != run.state->original.sum) {
            events.message(original, damaged_message());
            return Outcome::refused;
        }
    }
    ByteFile flushed;
    file_bind(flushed, original);
    Status status = file_open_existing(flushed);
    if (status == Status::ok)
        status = file_flush(flushed);
    if (const Status closed = file_close(flushed); status == Status::ok)
        status = closed;
    if (status != Status::ok) {
        events.message(original, "cannot flush it to disk: " + reason(status) + "; nothing was changed");
        return Outcome::problems;
    }
    run.next.written = run.state->original.sum;
    run.next.written_stamp = file_stamp(run.kept_original.file);
    run.next.previous = *run.current_sum;
    if (!write_state(events, game, run.next)) {
        events.message(game.name, "nothing was changed");
        return Outcome::problems;
    }
    remove_unnamed(events, game, run.next);
    // Windows renames nothing over an open file.
    file_close(run.current.file);
    file_close(run.kept_original.file);
    if (status = file_rename(original, run.target); status != Status::ok) {
        events.message(game.name, "cannot put the original in its place: " + reason(status));
        events.message(game.name, "nothing was changed");
        write_state(events, game, *run.state);
        return Outcome::problems;
    }
    folder_flush_of(run.target);
    change_abandon(events, run.change, false);
    return Outcome::ok;
}

// Steps 4 to 7 of mod_state.h: the kept files, the new GAME, the new state, the rename.
Outcome write_run(ModRun& run)
{
    Events& events = run.events;
    const Game& game = run.game;
    if (!make_mod_folder(events, game))
        return Outcome::problems;
    if (run.new_original && !mark_new_original(events, game))
        return Outcome::problems;
    for (std::size_t k = 0; k < run.next.mods.size(); ++k)
        if (run.next.mods[k].copy.file.empty() &&
            !keep_mod_copy(events, game, *run.mods[k], run.next.mods[k].copy))
            return Outcome::problems;
    if (run.next.mods.empty() && !run.new_original && run.state->original_is_game_file)
        return rename_back(run);
    // A base not known by its hash or its stamp is hashed from the bytes that the copy reads.
    const bool hash_base = run.new_original ? !run.current_sum : !run.original_checked;
    std::optional<FileSum> base_sum;
    ByteFile& out = change_file(run.change);
    const GameWrite write{out,      run.change.archive, run.base(),       run.base_entries,
                          run.mods, run.plan,           run.request.quiet};
    if (const Outcome written = write_game(events, write, run.next.written, hash_base ? &base_sum : nullptr);
        written != Outcome::ok)
        return written;
    // The disk takes the new archive while the rest is done.
    file_start_flush(out);
    run.next.written_stamp = file_stamp(out);
    if (run.new_original) {
        if (hash_base)
            run.current_sum = base_sum;
        if (!keep_original(events, game, run.target, run.current, *run.current_sum, run.next))
            return Outcome::problems;
    } else {
        if (hash_base && *base_sum != run.state->original.sum) {
            events.message(game.in(run.state->original.file), damaged_message());
            return Outcome::refused;
        }
        run.next.original_stamp = file_stamp(run.kept_original.file);
    }
    if (run.next.mods.empty() && run.next.written != run.next.original.sum) {
        events.message(game.name, "the original's bytes came out other than recorded; nothing was changed");
        return Outcome::refused;
    }
    run.next.previous = *run.current_sum;
    if (!write_state(events, game, run.next)) {
        events.message(game.name, "nothing was changed");
        return Outcome::problems;
    }
    remove_unnamed(events, game, run.next);
    // Every file open in GAME's folder is closed before the rename: Windows
    // renames nothing over an open file.
    std::vector<ArchiveFile*> sources = {&run.current};
    if (!run.new_original)
        sources.push_back(&run.kept_original);
    const WriteOptions writing{.backup = false, .quiet = run.request.quiet, .own_links = true};
    if (!change_commit(events, run.change, sources, writing)) {
        // GAME holds what it held: so must the state.
        if (run.state)
            write_state(events, game, *run.state);
        else
            file_remove(game.state_file());
        return Outcome::problems;
    }
    return Outcome::ok;
}

// GAME's lock taken, the file it names found and opened; ok or the
// command's outcome.
Outcome lock_game(ModRun& run)
{
    Events& events = run.events;
    const ModRequest& request = run.request;
    run.change.over_mods = true;
    if (const Outcome refused = change_begin(events, run.change, request.game); refused != Outcome::ok)
        return refused;
    if (!change_existed(run.change)) {
        events.message(request.game, "no such file");
        return Outcome::refused;
    }
    run.target = change_target(run.change);
    run.game = game_of(request.game, run.target);
    return open_archive(events, request.game, run.current, run.target) ? Outcome::ok : Outcome::refused;
}

// Steps 1 and 2: the locks, the state, GAME's check; ok or the command's outcome.
Outcome begin_run(ModRun& run)
{
    Events& events = run.events;
    const ModRequest& request = run.request;
    if (const Outcome refused = lock_game(run); refused != Outcome::ok)
        return refused;
    bool folder_exists = false;
    if (!folder_usable(events, run.game, !request.dry_run, folder_exists))
        return Outcome::refused;
    if (folder_exists)
        if (const Outcome refused = read_state_file(events, run.game, run.state); refused != Outcome::ok)
            return refused;
    // A first install hashes GAME as it copies it into the new one, and so
    // does a rebase of a GAME whose size shows it changed: neither the size
    // written nor the one found before the last change.
    const Action action = request.action;
    const bool changed_by_size = run.state && action == Action::rebase && !request.undo &&
                                 run.current.length != run.state->written.size &&
                                 (!run.state->previous || run.current.length != run.state->previous->size);
    if (run.state && !changed_by_size && !sum_current(run))
        return Outcome::refused;
    const auto game_sum = [&run] { return sum_current(run) ? &*run.current_sum : nullptr; };
    if (!run.state && folder_exists && !clear_stateless(events, run.game, game_sum, false))
        return Outcome::refused;
    if (!run.state && action != Action::install) {
        // What a stopped restore or last uninstall left goes all the same.
        if (!request.dry_run && folder_exists)
            remove_mod_folder(run.game, ModState{});
        events.message(request.game, "no mods installed");
        return Outcome::problems;
    }
    const GameCheck check = !run.state        ? GameCheck::consistent
                            : changed_by_size ? GameCheck::changed
                                              : check_game(*run.state, *run.current_sum);
    // GAME holds the original's bytes and no mod is left: a restore that
    // renamed the original back, stopped before it removed GAME.mods.
    if (run.state && run.state->mods.empty() && check == GameCheck::consistent && !request.dry_run) {
        remove_mod_folder(run.game, *run.state);
        run.settled = true;
        return Outcome::ok;
    }
    if (request.undo)
        return Outcome::ok;
    if (check == GameCheck::changed)
        if (const Outcome refused = check_changed(run); refused != Outcome::ok)
            return refused;
    if (action == Action::rebase && check == GameCheck::consistent) {
        events.message(request.game, "unchanged since velarc last wrote it; nothing to rebase");
        return Outcome::problems;
    }
    run.new_original = !run.state || (check == GameCheck::changed && action == Action::rebase);
    run.completing = check == GameCheck::interrupted && !request.dry_run;
    if (!run.new_original && !open_kept(events, run.game, run.state->original, run.state->original_stamp,
                                        run.kept_original, run.original_checked))
        return Outcome::refused;
    return Outcome::ok;
}

// A MOD that looks like the game, refused as a usage error unless --force.
bool operand_refused(ModRun& run, const std::string& path)
{
    Events& events = run.events;
    if (run.request.force)
        return false;
    const std::optional<std::uint32_t> first_count =
        run.state ? std::nullopt : std::optional(run.current.count);
    const std::optional<SwappedOperand> swapped =
        swapped_operand(path, run.game.name, run.current.file, first_count);
    if (!swapped)
        return false;
    events.message(swapped->subject,
                   swapped->why + "; are GAME and MOD swapped? (--force installs it anyway)");
    events.message("mod", "GAME comes first, then the MODs (velarc mod --help shows how to use it)");
    return true;
}

// The MOD at `path` put in the new load order by its name; it is read in
// that order, with the rest. `paths` takes its path by that name.
Outcome plan_install(ModRun& run, const std::string& path, std::map<std::string, std::string>& paths)
{
    Events& events = run.events;
    if (operand_refused(run, path))
        return Outcome::refused;
    const std::string name =
        run.request.name.empty() ? mod_name_of(path) : json_text(name_in_utf8(run.request.name));
    if (name.empty()) {
        events.message(path, "has no name of its own to install it by; give it one with --name");
        return Outcome::refused;
    }
    std::string problem;
    if (!install_mod(run.next.mods, {name, json_text(name_in_utf8(path)), {}}, run.request.replace,
                     problem)) {
        events.message(run.game.name, problem);
        return Outcome::problems;
    }
    paths[name] = path;
    return Outcome::ok;
}

// The new load order, the base and its mods read into the plan one at a time.
Outcome plan_run(ModRun& run)
{
    Events& events = run.events;
    const ModRequest& request = run.request;
    const Action action = run.completing ? Action::rebase : request.action;
    // A rebase tells what the update changed under each mod's entries.
    OverlayPlanner planner(action == Action::rebase && !run.completing);
    if (!read_base(events, run.base(), run.base_entries, &planner))
        return Outcome::problems;
    run.next = run.state.value_or(ModState{});
    // The original before a rebase is kept until the next change.
    if (!run.completing)
        run.next.before_rebase.reset();
    const std::vector<std::string> names = names_of(request.mods);
    std::map<std::string, std::string> paths; // of the mods installed now, by name
    std::string problem;
    switch (action) {
    case Action::install:
        for (const std::string& path : request.mods)
            if (const Outcome refused = plan_install(run, path, paths); refused != Outcome::ok)
                return refused;
        break;
    case Action::uninstall:
    case Action::order:
        if (!(action == Action::order ? order_mods(run.next.mods, names, problem)
                                      : uninstall_mods(run.next.mods, names, problem))) {
            events.message(request.game, problem);
            return Outcome::problems;
        }
        break;
    case Action::restore: run.next.mods.clear(); break;
    case Action::rebase:
        // An original that is lost already cannot be put back.
        if (!run.completing && is_plain_file(run.game.in(run.state->original.file)))
            run.next.before_rebase =
                BeforeRebase{run.state->original, run.state->written, run.state->original_is_game_file};
        break;
    case Action::repair: break;
    }
    for (const InstalledMod& installed : run.next.mods) {
        run.read.push_back(std::make_unique<ModSource>());
        ModSource& mod = *run.read.back();
        run.mods.push_back(&mod);
        if (!installed.copy.file.empty()) {
            if (!read_kept_mod(events, run.game, installed, mod, planner))
                return Outcome::refused;
            continue;
        }
        if (const Outcome unread = read_mod(events, paths.at(installed.name), mod, planner);
            unread != Outcome::ok)
            return unread;
        mod.name = installed.name;
        run.fresh[installed.name] = &mod;
    }
    return finish_plan(events, planner, run.base(), run.base_entries, run.mods, run.plan) ? Outcome::ok
                                                                                          : Outcome::problems;
}

// Writes the run's change, removing GAME.mods when no mod is left; a failed
// write takes back what it made there.
Outcome write_and_settle(ModRun& run)
{
    Events& events = run.events;
    if (const Outcome failed = write_run(run); failed != Outcome::ok) {
        undo(events, run.game, run.state);
        return failed;
    }
    if (run.next.mods.empty())
        remove_mod_folder(run.game, run.next);
    return Outcome::ok;
}

// rebase --undo: GAME back to what the rebase took as its original, and the
// state to what it was before. GAME is written first; a kill before the state
// follows leaves GAME holding the rebase's original, which this command then
// finds and finishes.
Outcome undo_rebase(ModRun& run)
{
    Events& events = run.events;
    const ModState& state = *run.state;
    if (!state.before_rebase) {
        events.message(run.request.game,
                       "no rebase to undo (the original before a rebase is kept only until the next "
                       "change)");
        return Outcome::problems;
    }
    ArchiveFile earlier;
    if (!open_checked(events, run.game, state.before_rebase->original, std::nullopt, earlier))
        return Outcome::refused;
    ModState before = state;
    before.original = state.before_rebase->original;
    before.original_stamp = file_stamp(earlier.file);
    before.original_is_game_file = state.before_rebase->original_is_game_file;
    before.written = state.before_rebase->written;
    before.written_stamp.reset();
    before.before_rebase.reset();
    before.previous.reset();
    const bool written_already = *run.current_sum == state.original.sum;
    if (!written_already) {
        if (check_game(state, *run.current_sum) != GameCheck::consistent) {
            events.refusal(Refusal::game_changed);
            events.message(run.request.game, changed_message(run.request.game));
            return Outcome::refused;
        }
        if (!open_kept(events, run.game, state.original, state.original_stamp, run.kept_original,
                       run.original_checked))
            return Outcome::refused;
        ByteFile& out = change_file(run.change);
        FileSum written;
        const GameWrite write{out, run.change.archive, run.kept_original, {},
                              {},  run.plan,           run.request.quiet};
        if (const Outcome rewritten = write_game(events, write, written, nullptr); rewritten != Outcome::ok)
            return rewritten;
        if (written != state.original.sum) {
            events.message(run.kept_original.name, damaged_message());
            return Outcome::refused;
        }
        file_start_flush(out);
        std::vector<ArchiveFile*> sources = {&run.current, &earlier, &run.kept_original};
        const WriteOptions writing{.backup = false, .quiet = run.request.quiet, .own_links = true};
        if (!change_commit(events, run.change, sources, writing))
            return Outcome::problems;
    } else {
        change_abandon(events, run.change, false);
    }
    if (!write_state(events, run.game, before))
        return Outcome::problems;
    remove_unnamed(events, run.game, before);
    return Outcome::ok;
}

// One run of the command, or of the completion of an interrupted change
// (`completed` then tells so).
Outcome run_change(Events& events, const ModRequest& request, bool& completed)
{
    ModRun run(events, request);
    if (const Outcome refused = begin_run(run); refused != Outcome::ok)
        return refused;
    if (run.settled) {
        events.message(request.game, "finished the change that a stopped velarc left unfinished");
        completed = true;
        return Outcome::ok;
    }
    if (request.undo)
        return undo_rebase(run);
    if (const Outcome refused = plan_run(run); refused != Outcome::ok)
        return refused;
    const std::vector<std::string> names = mod_names(run.mods);
    if (run.completing) {
        if (const Outcome failed = write_and_settle(run); failed != Outcome::ok)
            return failed;
        events.message(request.game, "finished the change that a stopped velarc left unfinished");
        completed = true;
        return Outcome::ok;
    }
    if (request.strict && has_conflict(run.plan)) {
        print_conflicts(events, run.plan, names, request.json);
        events.message(request.game,
                       "mods supply different bytes for one entry (--strict); nothing was changed");
        return Outcome::problems;
    }
    const std::vector<std::string> given = names_of(request.mods);
    if (request.dry_run) {
        for (const auto& [name, mod] : run.fresh)
            note_cut_names(events, *mod);
        print_change(events, request, given, names, run.plan);
        return Outcome::ok;
    }
    // What the update changed under the mods, told from the old original.
    const std::vector<std::string> update =
        request.action == Action::rebase ? update_changes(events, run.game.in(run.state->original.file),
                                                          run.current, run.base_entries, run.mods, run.plan)
                                         : std::vector<std::string>();
    // Nothing is written before this point; from here each step leaves a
    // state that the next command finds consistent or completes (mod_state.h).
    if (run.state
            ? !remove_unnamed(events, run.game, *run.state)
            : !clear_stateless(
                  events, run.game, [&run] { return sum_current(run) ? &*run.current_sum : nullptr; }, true))
        return Outcome::refused;
    if (const Outcome failed = write_and_settle(run); failed != Outcome::ok)
        return failed;
    if (run.drops_edit)
        events.message(request.game,
                       "dropped what was changed in it since velarc last wrote it; it is the original again");
    for (const std::string& change : update)
        events.message(request.game, change);
    for (const auto& [name, mod] : run.fresh)
        note_cut_names(events, *mod);
    print_change(events, request, given, names, run.plan);
    return Outcome::ok;
}

// A file's size and SHA-256 by its path; false, reported, when it cannot be read.
bool sum_path(Events& events, const std::string& path, FileSum& sum, bool quiet = true)
{
    ByteFile file;
    file_bind(file, path);
    Status status = file_open_for_reading(file);
    const bool summed = status == Status::ok && sum_of(events, file, sum, status, quiet);
    file_close(file);
    if (!summed)
        report_unreadable(events, path, status);
    return summed;
}

// A sound state: every file that it names is there with its recorded bytes.
Outcome check_kept_files(ModRun& run)
{
    Events& events = run.events;
    const ModState& state = *run.state;
    std::vector<const KeptFile*> named = {&state.original};
    if (state.before_rebase)
        named.push_back(&state.before_rebase->original);
    for (const InstalledMod& mod : state.mods)
        named.push_back(&mod.copy);
    bool sound = true;
    for (const KeptFile* kept : named) {
        ArchiveFile archive;
        sound = open_checked(events, run.game, *kept, std::nullopt, archive) && sound;
    }
    if (!sound) {
        events.message(run.request.game,
                       "the state names kept files that are missing or damaged: install those mods "
                       "again, or velarc mod uninstall " +
                           shown_path(run.request.game) +
                           " NAME forgets one; a lost original cannot be rebuilt");
        return Outcome::problems;
    }
    events.output(shown_path(run.game.state_file()) +
                  ": sound, with every file it names; nothing to repair\n");
    return Outcome::ok;
}

// The plan over the kept original of mods read already, by their entries' names.
bool plan_read(ModRun& run, std::span<ModSource* const> mods,
               std::span<const std::vector<NameField>* const> names, bool each_entry, OverlayPlan& plan)
{
    Events& events = run.events;
    OverlayPlanner planner(each_entry);
    planner.reserve(run.base_entries.size());
    for (const DirectoryEntry& entry : run.base_entries)
        planner.add_base(entry.name);
    for (const std::vector<NameField>* fields : names) {
        planner.add_mod();
        planner.reserve(fields->size());
        for (std::size_t k = 0; k < fields->size(); ++k)
            planner.add(static_cast<std::uint32_t>(k), (*fields)[k]);
    }
    return finish_plan(events, planner, run.kept_original, run.base_entries, mods, plan);
}

// The load order that GAME shows: a mod whose bytes GAME holds for an entry
// that others supply too comes after them; otherwise the kept files' order.
// `plan` is theirs in that order, with each entry's.
std::vector<std::size_t> order_shown_by(ModRun& run, std::span<ModSource* const> mods,
                                        const OverlayPlan& plan)
{
    Events& events = run.events;
    std::vector<DirectoryEntry> game_entries;
    std::vector<std::vector<bool>> after(mods.size(), std::vector<bool>(mods.size(), false));
    if (read_base(events, run.current, game_entries)) {
        const auto by_key = entries_by_key(game_entries);
        for (const SharedEntry& shared : plan.shared) {
            if (shared.same_bytes)
                continue;
            const NameField& field = plan.directory[shared.entry].field;
            for (const std::size_t winner : shared.suppliers) {
                const std::vector<ModEntryPlan>& entries = plan.entries[winner];
                const auto entry =
                    std::find_if(entries.begin(), entries.end(), [&](const ModEntryPlan& supplied) {
                        return supplied.planned == shared.entry;
                    });
                bool held = false;
                if (entry == entries.end() ||
                    !game_holds(events, run.current, game_entries, by_key, field,
                                mods[winner]->entries[static_cast<std::size_t>(entry - entries.begin())],
                                held) ||
                    !held)
                    continue;
                for (const std::size_t other : shared.suppliers)
                    if (other != winner)
                        after[winner][other] = true;
            }
        }
    }
    // Kahn's order, the first ready mod of the kept files' order each time;
    // what a cycle leaves goes last in that order.
    std::vector<std::size_t> order;
    std::vector<bool> placed(mods.size(), false);
    while (order.size() < mods.size()) {
        std::size_t next = mods.size();
        for (std::size_t m = 0; m < mods.size() && next == mods.size(); ++m) {
            bool ready = !placed[m];
            for (std::size_t other = 0; other < mods.size() && ready; ++other)
                ready = !(after[m][other] && !placed[other]);
            if (ready)
                next = m;
        }
        if (next == mods.size())
            next = static_cast<std::size_t>(std::find(placed.begin(), placed.end(), false) - placed.begin());
        placed[next] = true;
        order.push_back(next);
    }
    return order;
}

// The 16 bytes of an entry's SHA-256 that velarc mod compares by; nothing, reported, when unread.
std::optional<EntryHash> entry_hash_of(Events& events, ArchiveFile& archive, const DirectoryEntry& entry)
{
    const std::optional<Sha256Digest> sha256 = entry_sha256(events, archive, entry);
    return sha256 ? std::optional(entry_hash(*sha256)) : std::nullopt;
}

// A state rebuilt from the kept files alone: the one kept original, the mods'
// copies named after their files, in the order that GAME shows. GAME counts
// as written only when it holds exactly what the rebuilt state gives.
Outcome rebuild_state(ModRun& run)
{
    Events& events = run.events;
    const Game& game = run.game;
    const std::string shown = shown_path(run.request.game);
    std::vector<std::string> originals, copies;
    for (const std::string& file : velarc_files(game))
        if (file.starts_with("original-"))
            originals.push_back(file);
        else if (file.starts_with("mod-"))
            copies.push_back(file);
    if (originals.size() != 1) {
        events.message(game.folder, originals.empty()
                                        ? "keeps no original, so no state can be rebuilt; nothing was changed"
                                        : "keeps " + std::to_string(originals.size()) + " originals (" +
                                              quoted_list(originals) + "); move away the one that is not " +
                                              shown + "'s own, then run velarc mod repair " + shown +
                                              " again; nothing was changed");
        return Outcome::problems;
    }
    ModState next;
    next.original.file = originals[0];
    if (!sum_path(events, game.in(next.original.file), next.original.sum) ||
        !open_archive(events, game.in(next.original.file), run.kept_original) ||
        !read_base(events, run.kept_original, run.base_entries))
        return Outcome::refused;
    // Each copy read once, alone: its sum, its entries and their names.
    std::vector<InstalledMod> found;
    std::vector<std::vector<NameField>> names;
    for (const std::string& file : copies) {
        InstalledMod mod{file.substr(0, file.size() - 4), file, {file, {}}};
        auto source = std::make_unique<ModSource>();
        OverlayPlanner alone(true);
        std::optional<FileSum> sum;
        if (!read_copy(events, game.in(file), *source, alone, sum) || !sum) {
            events.message(game.in(file), "not a sound mod copy; left out of the state");
            continue;
        }
        mod.copy.sum = *sum;
        source->name = mod.name;
        const OverlayPlan own = alone.finish([](EntryOrigin, EntryOrigin) { return false; });
        names.emplace_back();
        for (const ModEntryPlan& entry : own.entries[0])
            names.back().push_back(entry.field);
        found.push_back(mod);
        run.read.push_back(std::move(source));
        run.mods.push_back(run.read.back().get());
    }
    std::vector<const std::vector<NameField>*> names_of_mods;
    names_of_mods.reserve(names.size());
    for (const std::vector<NameField>& fields : names)
        names_of_mods.push_back(&fields);
    OverlayPlan kept_order;
    if (!plan_read(run, run.mods, names_of_mods, true, kept_order))
        return Outcome::refused;
    const std::vector<std::size_t> order = order_shown_by(run, run.mods, kept_order);
    std::vector<ModSource*> ordered;
    std::vector<const std::vector<NameField>*> ordered_names;
    for (const std::size_t m : order) {
        next.mods.push_back(found[m]);
        ordered.push_back(run.mods[m]);
        ordered_names.push_back(&names[m]);
    }
    // GAME as written: entry by entry the plan's names and bytes.
    OverlayPlan plan;
    if (!plan_read(run, ordered, ordered_names, false, plan))
        return Outcome::refused;
    std::vector<DirectoryEntry> game_entries;
    bool as_planned =
        read_base(events, run.current, game_entries) && game_entries.size() == plan.directory.size();
    for (std::size_t k = 0; as_planned && k < game_entries.size(); ++k) {
        const PlannedEntry& planned = plan.directory[k];
        as_planned = game_entries[k].name == planned.field;
        std::optional<EntryHash> expected;
        std::uint32_t size = 0;
        if (planned.bytes.mod == from_base) {
            size = run.base_entries[planned.bytes.entry].size;
            expected = entry_hash_of(events, run.kept_original, run.base_entries[planned.bytes.entry]);
        } else {
            const ModEntry& supplied = ordered[planned.bytes.mod]->entries[planned.bytes.entry];
            size = supplied.size;
            expected = supplied.hash;
        }
        as_planned = as_planned && game_entries[k].size == size && expected &&
                     entry_hash_of(events, run.current, game_entries[k]) == expected;
    }
    if (as_planned)
        next.written = *run.current_sum;
    if (!write_state(events, game, next))
        return Outcome::problems;
    std::vector<std::string> installed;
    for (const InstalledMod& mod : next.mods)
        installed.push_back(mod.name);
    events.output(
        "rebuilt " + shown_path(game.state_file()) + ": the original " + next.original.file +
        (installed.empty() ? ", no mods" : ", the mods " + quoted_list(installed) + " in this order") + '\n');
    if (!as_planned)
        events.message(run.request.game,
                       "does not hold what the original and these mods give: velarc mod takes it as "
                       "changed since it last wrote it");
    return Outcome::ok;
}

// velarc mod repair: a sound state is checked; a lost or damaged one is
// rebuilt from the kept files. Nothing in GAME.mods is removed.
Outcome repair_mods(Events& events, const ModRequest& request)
{
    ModRun run(events, request);
    if (const Outcome refused = lock_game(run); refused != Outcome::ok)
        return refused;
    if (!sum_current(run))
        return Outcome::refused;
    bool folder_exists = false;
    if (!folder_usable(events, run.game, true, folder_exists))
        return Outcome::refused;
    if (!folder_exists) {
        events.message(request.game, "no mods installed; nothing to repair");
        return Outcome::problems;
    }
    std::string text;
    bool exists = false;
    if (!read_text(events, run.game.state_file(), text, exists))
        return Outcome::refused;
    std::string problem;
    if (exists)
        run.state = read_state(text, problem);
    const Outcome done = run.state ? check_kept_files(run) : rebuild_state(run);
    change_abandon(events, run.change, false);
    return done;
}

// For the commands that take no lock: GAME.mods of the file that GAME names,
// and its state, read and never written; ok or the command's outcome.
Outcome read_unlocked(Events& events, const std::string& game_name, Game& game, bool& folder_exists,
                      std::optional<ModState>& state)
{
    game = game_of(game_name, resolved_path(game_name));
    if (!folder_usable(events, game, false, folder_exists))
        return Outcome::refused;
    return folder_exists ? read_state_file(events, game, state) : Outcome::ok;
}

// The caller's Events, watched for a cancel: from then on the work only
// takes back what it made, on the way that a failure takes, and what it
// would tell of that is no news to the caller, who learns that nothing
// changed from the outcome alone.
class CancelWatch : public Events {
  public:
    explicit CancelWatch(Events& events) : events_(events) {}
    bool cancelled() const { return cancelled_; }
    void message(std::string_view subject, std::string_view what) override
    {
        if (!cancelled_)
            events_.message(subject, what);
    }
    void output(std::string_view text) override
    {
        if (!cancelled_)
            events_.output(text);
    }
    bool progress(const Progress& where) override
    {
        const bool going_on = events_.progress(where);
        cancelled_ = cancelled_ || (!going_on && !where.ended);
        return !cancelled_;
    }

  private:
    Events& events_;
    bool cancelled_ = false;
};

Outcome watched_change(Events& events, const ModRequest& request)
{
    if (request.action == Action::repair)
        return repair_mods(events, request);
    bool completed = false;
    const Outcome done = run_change(events, request, completed);
    // A rebase of an interrupted change is its completion.
    if (done != Outcome::ok || !completed || request.action == Action::rebase)
        return done;
    return run_change(events, request, completed);
}

} // namespace

Outcome change_mods(Events& events, const ModRequest& request)
{
    CancelWatch watch(events);
    const Outcome outcome = watched_change(watch, request);
    return watch.cancelled() ? Outcome::cancelled : outcome;
}

Outcome list_mods(Events& events, const ModListOptions& options)
{
    const std::string& game_name = options.game;
    const bool json = options.json;
    const bool entries = options.entries;
    if (is_folder(game_name)) {
        events.message(game_name, "a folder, not a game's archive");
        return Outcome::refused;
    }
    Game game;
    bool folder_exists = false;
    std::optional<ModState> state;
    if (const Outcome refused = read_unlocked(events, game_name, game, folder_exists, state);
        refused != Outcome::ok)
        return refused;
    std::optional<FileSum> game_sum;
    if (!state && folder_exists &&
        !clear_stateless(
            events, game,
            [&] {
                FileSum sum;
                if (!game_sum && sum_path(events, game.file, sum))
                    game_sum = sum;
                return game_sum ? &*game_sum : nullptr;
            },
            false))
        return Outcome::refused;
    if (const std::vector<std::string> players = players_files(game); !players.empty())
        events.message(game.folder,
                       "note: holds files that velarc did not make, which it leaves as they are: " +
                           quoted_list(players));
    if (state && state->before_rebase)
        events.message(game_name,
                       "note: the original before the last rebase is kept until the next change; velarc mod "
                       "rebase --undo " +
                           shown_path(game_name) + " brings it back");
    if (!state || state->mods.empty()) {
        if (json)
            events.output(json_output(conflict_json(OverlayPlan{}, {})) + '\n');
        else
            events.output("no mods installed\n");
        return Outcome::ok;
    }
    ArchiveFile original;
    std::vector<DirectoryEntry> base_entries;
    OverlayPlanner planner(entries);
    const std::string original_path = game.in(state->original.file);
    if (!open_archive(events, original_path, original) ||
        !read_base(events, original, base_entries, &planner))
        return Outcome::refused;
    std::vector<std::unique_ptr<ModSource>> kept;
    std::vector<ModSource*> mods;
    for (const InstalledMod& installed : state->mods) {
        kept.push_back(std::make_unique<ModSource>());
        if (!read_kept_mod(events, game, installed, *kept.back(), planner))
            return Outcome::refused;
        mods.push_back(kept.back().get());
    }
    OverlayPlan plan;
    if (!finish_plan(events, planner, original, base_entries, mods, plan))
        return Outcome::problems;
    // GAME as velarc last wrote it, by its stamp; hashed otherwise.
    ByteFile current;
    file_bind(current, game_name);
    FileSum sum = state->written;
    Status status = file_open_for_reading(current);
    const bool known =
        status == Status::ok && (unchanged(current, state->written_stamp, state->written.size) ||
                                 sum_of(events, current, sum, status));
    file_close(current);
    if (!known) {
        report_unreadable(events, game_name, status);
        return Outcome::refused;
    }
    note_game_state(events, game_name, *state, sum);
    print_list(events, plan, mods, json, entries);
    return Outcome::ok;
}

namespace {

// Whether the file at `path` holds `sum`: 1 when not (reported), 2 when it cannot be read.
Outcome check_sum(Events& events, const std::string& path, const FileSum& sum, std::string_view what)
{
    if (!is_plain_file(path)) {
        events.message(path, "missing: the state file names it");
        return Outcome::problems;
    }
    FileSum found;
    if (!sum_path(events, path, found, false))
        return Outcome::refused;
    if (found == sum)
        return Outcome::ok;
    events.message(path,
                   std::string("does not hold ") + std::string(what) + " (its size or SHA-256 differs)");
    return Outcome::problems;
}

} // namespace

Outcome verify_mods(Events& events, const ModVerifyOptions& options)
{
    const std::string& game_name = options.game;
    Game game;
    bool folder_exists = false;
    std::optional<ModState> state;
    if (const Outcome refused = read_unlocked(events, game_name, game, folder_exists, state);
        refused != Outcome::ok)
        return refused;
    if (!state) {
        events.output("no mods installed\n");
        return Outcome::ok;
    }
    std::vector<const KeptFile*> kept = {&state->original};
    if (state->before_rebase)
        kept.push_back(&state->before_rebase->original);
    for (const InstalledMod& installed : state->mods)
        kept.push_back(&installed.copy);
    Outcome found = check_sum(events, game_name, state->written, "what velarc last wrote");
    for (const KeptFile* file : kept)
        found =
            std::max(found, check_sum(events, game.in(file->file), file->sum, "what the state file records"));
    if (found == Outcome::ok)
        events.output("ok\n");
    return found;
}
