#include "velarc/mod_work.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "archive/directory_codec.h"
#include "archive/layout.h"
#include "platform/folder.h"
#include "platform/kept_files.h"
#include "velarc/change.h"
#include "velarc/conflict_report.h"
#include "velarc/mod_state.h"
#include "velarc/mod_write.h"
#include "velarc/overlay_build.h"
#include "velarc/progress.h"
#include "velarc/reporting.h"

namespace {

using Action = ModRequest::Action;

// GAME and its folder of kept files, GAME.mods beside the file GAME names.
struct Game {
    std::string name;   // as given, for messages
    std::string folder; // GAME.mods
    std::string in(std::string_view file) const { return path_in(folder, file); }
    std::string state_file() const { return in(state_file_name); }
};

// The size and SHA-256 of the whole open file, the progress line counting them.
bool sum_of(ByteFile& file, FileSum& sum, Status& status, bool quiet = true)
{
    const std::int64_t length = file_length(file);
    if (length < 0) {
        status = Status::invalid_handle;
        return false;
    }
    Sha256 hash;
    progress_begin(static_cast<std::uint64_t>(length), quiet);
    progress_entry(file_name(file));
    const bool read = hash_piece(file, 0, static_cast<std::uint64_t>(length), hash, status);
    progress_end();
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
bool read_text(const std::string& path, std::string& text, bool& exists)
{
    exists = is_plain_file(path);
    if (!exists)
        return true;
    ByteFile file;
    file_bind(file, path);
    Status status = file_open_for_reading(file);
    const std::int64_t length = status == Status::ok ? file_length(file) : -1;
    if (length >= 0) {
        text.assign(static_cast<std::size_t>(length), '\0');
        status = file_read(file, std::as_writable_bytes(std::span(text)));
    }
    file_close(file);
    if (length < 0 || status != Status::ok) {
        report_unreadable(path, status);
        return false;
    }
    return true;
}

// The state of GAME.mods, or nothing when it has none: exit_ok, or the
// command's exit code once reported.
int read_state_file(const Game& game, std::optional<ModState>& state)
{
    std::string text;
    bool exists = false;
    if (!read_text(game.state_file(), text, exists))
        return exit_unusable;
    if (!exists)
        return exit_ok;
    std::string problem;
    state = read_state(text, problem);
    if (!state) {
        report(game.state_file(), "damaged state file: " + problem + "; nothing was changed");
        return exit_unusable;
    }
    return exit_ok;
}

// Writes `text` to `path` through a temporary file, flushed and renamed, the folder flushed.
bool write_atomically(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".tmp";
    ByteFile file;
    file_bind(file, temporary);
    Status status = file_create(file);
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
        report(path, "cannot write it: " + reason(status));
        return false;
    }
    folder_flush_of(path);
    return true;
}

// The kept file as an archive; `unchanged_since` tells whether `stamp`
// shows it as velarc kept or last checked it (otherwise the caller hashes
// it as it reads it).
bool open_kept(const Game& game, const KeptFile& kept, const std::optional<FileStamp>& stamp,
               ArchiveFile& archive, bool& unchanged_since)
{
    const std::string path = game.in(kept.file);
    if (!is_plain_file(path)) {
        report(path, "missing: the state file names it; nothing was changed");
        return false;
    }
    if (!open_archive(path, archive))
        return false;
    unchanged_since = unchanged(archive.file, stamp, kept.sum.size);
    return true;
}

// A kept copy of an installed mod, read once into the plan as a mod of its
// installed name and closed: its entries lie end to end, as velarc wrote
// them, so that one read in order hashes each entry and the whole file.
bool read_kept_mod(const Game& game, const InstalledMod& installed, ModSource& mod, OverlayPlanner& planner)
{
    mod.path = game.in(installed.copy.file);
    mod.name = installed.name;
    ArchiveFile copy;
    if (!is_plain_file(mod.path)) {
        report(mod.path, "missing: the state file names it; nothing was changed");
        return false;
    }
    if (!open_archive(mod.path, copy))
        return false;
    planner.add_mod();
    planner.reserve(copy.count);
    mod.entries.reserve(copy.count);
    Sha256 whole;
    whole.update(encode_count(copy.count));
    std::uint64_t end = first_data_offset(copy.count);
    bool laid = true;
    if (!walk_entries(copy, [&](std::uint32_t index, const DirectoryEntry& entry) {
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
            report_unreadable(mod.path, status);
            return false;
        }
        mod.entries[k].hash = entry_hash(hash.finish());
    }
    if (!laid || FileSum{copy.length, whole.finish()} != installed.copy.sum) {
        report(mod.path, damaged_message());
        return false;
    }
    return true;
}

// Without a state file GAME has never been changed here: what a first
// install killed before its state left in GAME.mods goes, a kept original
// only when it holds GAME's bytes.
bool clear_stateless(const Game& game, const std::function<const FileSum*()>& game_sum)
{
    FolderListing listing;
    if (list_folder(game.folder, listing) != Status::ok)
        return true;
    for (const std::string& file : listing.files) {
        const std::string path = game.in(file);
        if (file.starts_with("original-")) {
            ByteFile kept;
            file_bind(kept, path);
            FileSum sum;
            Status status = file_open_for_reading(kept);
            const bool summed = status == Status::ok && sum_of(kept, sum, status);
            file_close(kept);
            const FileSum* game_has = game_sum();
            if (game_has == nullptr)
                return false;
            if (!summed || sum != *game_has) {
                report(path,
                       "a kept original, but " + shown_path(game.folder) +
                           " has no state file and it is not the game's archive; move it away to go on");
                return false;
            }
        }
        if (const Status status = file_remove(path); status != Status::ok) {
            report(path, "cannot remove it: " + reason(status));
            return false;
        }
    }
    return true;
}

// Removes the files of GAME.mods that `state` does not name.
bool remove_unnamed(const Game& game, const ModState& state)
{
    FolderListing listing;
    if (list_folder(game.folder, listing) != Status::ok)
        return true;
    for (const std::string& file : leftover_files(state, listing.files))
        if (const Status status = file_remove(game.in(file)); status != Status::ok) {
            report(game.in(file), "cannot remove it: " + reason(status));
            return false;
        }
    return true;
}

// Renames a flushed temporary file to its kept name, the folder flushed.
bool keep_as(const std::string& temporary, const std::string& kept)
{
    if (const Status status = file_rename(temporary, kept); status != Status::ok) {
        file_remove(temporary);
        report(kept, "cannot keep it: " + reason(status));
        return false;
    }
    folder_flush_of(kept);
    return true;
}

// GAME as the kept original: a hard link where the file system allows
// (the rename of the new archive over GAME leaves it the old bytes, and
// restore renames it back), a flushed copy otherwise; with its stamp.
bool keep_original(const Game& game, const std::string& target, ArchiveFile& archive, const FileSum& sum,
                   ModState& next)
{
    KeptFile& kept = next.original;
    kept = {kept_file_name("original", sum.sha256), sum};
    next.original_stamp = std::nullopt;
    next.original_is_game_file = false;
    const std::string path = game.in(kept.file);
    if (is_plain_file(path))
        return true;
    if (file_hard_link(target, path) == Status::ok) {
        folder_flush_of(path);
        next.original_stamp = file_stamp(archive.file);
        next.original_is_game_file = true;
        return true;
    }
    const std::string temporary = game.in("original.tmp");
    ByteFile copy;
    file_bind(copy, temporary);
    Status status = file_create(copy);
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
        report(path, "cannot keep the original: " + reason(status));
        return false;
    }
    return keep_as(temporary, path);
}

// A new mod's copy in GAME.mods: an archive of its entries, in its order,
// hashed as it is written. The mod is then its copy.
bool keep_mod_copy(const Game& game, ModSource& mod, KeptFile& kept)
{
    const std::string temporary = game.in("mod.tmp");
    ByteFile copy;
    file_bind(copy, temporary);
    if (const Status status = file_create(copy); status != Status::ok) {
        report(temporary, "cannot create it: " + reason(status));
        return false;
    }
    FileSum sum;
    const bool written = write_mod_copy(mod, copy, temporary, sum);
    Status status = written ? file_flush(copy) : Status::ok;
    if (const Status closed = file_close(copy); status == Status::ok)
        status = closed;
    if (!written || status != Status::ok) {
        if (written)
            report(temporary, "cannot write it: " + reason(status));
        file_remove(temporary);
        return false;
    }
    kept = {kept_file_name("mod", sum.sha256), sum};
    if (!keep_as(temporary, game.in(kept.file)))
        return false;
    mod.path = game.in(kept.file);
    mod.folder = false;
    mod.files = {};
    return true;
}

// Removes GAME.mods once no mod is left: the state file first, so that a
// kill on the way leaves a kept original without a state, which the next
// command checks against GAME before it removes it.
void remove_folder(const Game& game, const ModState& state)
{
    file_remove(game.state_file());
    file_remove(game.in(state.original.file));
    FolderListing listing;
    list_folder(game.folder, listing);
    for (const std::string& file : listing.files)
        file_remove(game.in(file));
    folder_remove(game.folder);
}

std::string changed_message(const std::string& game)
{
    return "changed since velarc last wrote it (a game update?); velarc mod rebase " + shown_path(game) +
           " takes it as the new original and installs the mods again";
}

// The names that `uninstall` and `order` take: a path stands for its name.
std::vector<std::string> names_of(const std::vector<std::string>& given)
{
    std::vector<std::string> names;
    for (std::string path : given) {
        while (path.size() > 1 && path_name(path).empty())
            path.pop_back();
        names.push_back(mod_name(path_name(path)));
    }
    return names;
}

// After a rebase: the entries of each mod that the new original lacks, now added.
void report_lost_entries(const Game& game, std::span<ModSource* const> mods, const OverlayPlan& plan)
{
    for (std::size_t k = plan.first_added; k < plan.directory.size(); ++k) {
        const EntryOrigin& origin = plan.directory[k].bytes;
        report(game.name, "mod " + in_quotes(mods[origin.mod]->name) + ": the new original has no entry " +
                              in_quotes(decode_name_field(plan.directory[k].field)) +
                              "; it is added at the end");
    }
}

// What a failed change made in GAME.mods goes again: the files that the old
// state does not name, or the whole folder when there was no state.
void undo(const Game& game, const std::optional<ModState>& state)
{
    if (state) {
        remove_unnamed(game, *state);
        return;
    }
    FolderListing listing;
    list_folder(game.folder, listing);
    for (const std::string& file : listing.files)
        file_remove(game.in(file));
    folder_remove(game.folder);
}

// One change of the installed mods, as read and planned before anything is written.
struct ModRun {
    explicit ModRun(const ModRequest& given) : request(given), game{given.game, given.game + ".mods"} {}

    const ModRequest& request;
    Game game;
    Change change;
    std::string target;                 // the file GAME names
    ArchiveFile current;                // GAME as found
    std::optional<FileSum> current_sum; // once hashed, or known by its stamp
    std::optional<ModState> state;      // as found
    bool new_original = false;          // GAME itself becomes the original: a first install, a rebase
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
    OverlayPlan plan;

    ArchiveFile& base() { return new_original ? current : kept_original; }
};

// GAME's size and SHA-256 as found, once: what velarc wrote when its stamp
// shows it unchanged since, otherwise hashed.
bool sum_current(ModRun& run)
{
    if (run.current_sum)
        return true;
    if (run.state && unchanged(run.current.file, run.state->written_stamp, run.state->written.size)) {
        run.current_sum = run.state->written;
        return true;
    }
    FileSum sum;
    if (Status status = Status::ok; !sum_of(run.current.file, sum, status, run.request.quiet)) {
        report_unreadable(run.game.name, status);
        return false;
    }
    run.current_sum = sum;
    return true;
}

// With no mod left, the kept original, GAME's own old file, is renamed back
// over GAME after its bytes are checked (whatever its stamp) and flushed: nothing is written, so
// that it works on a full disk. The state names it as `written` (with its
// stamp) before the rename; a kill between the two leaves GAME as
// `previous`, which the next command completes, and one after the rename a
// state whose GAME holds its original's bytes, which the next command
// settles by removing GAME.mods (begin_run).
int rename_back(ModRun& run)
{
    const Game& game = run.game;
    const std::string original = game.in(run.state->original.file);
    {
        FileSum sum;
        if (Status status = Status::ok; !sum_of(run.kept_original.file, sum, status, run.request.quiet)) {
            report_unreadable(original, status);
            return exit_unusable;
        }
        if (sum != run.state->original.sum) {
            report(original, damaged_message());
            return exit_unusable;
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
        report(original, "cannot flush it to disk: " + reason(status) + "; nothing was changed");
        return exit_problems;
    }
    run.next.written = run.state->original.sum;
    run.next.written_stamp = file_stamp(run.kept_original.file);
    run.next.previous = *run.current_sum;
    if (!write_atomically(game.state_file(), state_text(run.next))) {
        report(game.name, "nothing was changed");
        return exit_problems;
    }
    remove_unnamed(game, run.next);
    // Windows renames nothing over an open file.
    file_close(run.current.file);
    file_close(run.kept_original.file);
    if (status = file_rename(original, run.target); status != Status::ok) {
        report(game.name, "cannot put the original in its place: " + reason(status));
        report(game.name, "nothing was changed");
        write_atomically(game.state_file(), state_text(*run.state));
        return exit_problems;
    }
    folder_flush_of(run.target);
    change_abandon(run.change, false);
    return exit_ok;
}

// Steps 4 to 7 of mod_state.h: the kept files, the new GAME, the new state, the rename.
int write_run(ModRun& run)
{
    const Game& game = run.game;
    if (const Status status = make_folder(game.folder); status != Status::ok) {
        report(game.folder, "cannot make the folder: " + reason(status));
        return exit_problems;
    }
    for (std::size_t k = 0; k < run.next.mods.size(); ++k)
        if (run.next.mods[k].copy.file.empty() && !keep_mod_copy(game, *run.mods[k], run.next.mods[k].copy))
            return exit_problems;
    if (run.next.mods.empty() && !run.new_original && run.state->original_is_game_file)
        return rename_back(run);
    // A base not known by its hash or its stamp is hashed from the bytes that the copy reads.
    const bool hash_base = run.new_original ? !run.current_sum : !run.original_checked;
    std::optional<FileSum> base_sum;
    ByteFile& out = change_file(run.change);
    const GameWrite write{out,      run.change.archive, run.base(),       run.base_entries,
                          run.mods, run.plan,           run.request.quiet};
    if (!write_game(write, run.next.written, hash_base ? &base_sum : nullptr))
        return exit_problems;
    // The disk takes the new archive while the rest is done.
    file_start_flush(out);
    run.next.written_stamp = file_stamp(out);
    if (run.new_original) {
        if (hash_base)
            run.current_sum = base_sum;
        if (!keep_original(game, run.target, run.current, *run.current_sum, run.next))
            return exit_problems;
    } else {
        if (hash_base && *base_sum != run.state->original.sum) {
            report(game.in(run.state->original.file), damaged_message());
            return exit_unusable;
        }
        run.next.original_stamp = file_stamp(run.kept_original.file);
    }
    if (run.next.mods.empty() && run.next.written != run.next.original.sum) {
        report(game.name, "the original's bytes came out other than recorded; nothing was changed");
        return exit_unusable;
    }
    run.next.previous = *run.current_sum;
    if (!write_atomically(game.state_file(), state_text(run.next))) {
        report(game.name, "nothing was changed");
        return exit_problems;
    }
    remove_unnamed(game, run.next);
    // Every file open in GAME's folder is closed before the rename: Windows
    // renames nothing over an open file.
    std::vector<ArchiveFile*> sources = {&run.current};
    if (!run.new_original)
        sources.push_back(&run.kept_original);
    const WriteOptions writing{.backup = false, .quiet = run.request.quiet, .own_links = true};
    if (!change_commit(run.change, sources, writing)) {
        // GAME holds what it held: so must the state.
        if (run.state)
            write_atomically(game.state_file(), state_text(*run.state));
        else
            file_remove(game.state_file());
        return exit_problems;
    }
    return exit_ok;
}

// Steps 1 and 2: the locks, the state, GAME's check; exit_ok or the command's exit code.
int begin_run(ModRun& run)
{
    const ModRequest& request = run.request;
    if (const int refused = change_begin(run.change, request.game); refused != exit_ok)
        return refused;
    if (!change_existed(run.change)) {
        report(request.game, "no such file");
        return exit_unusable;
    }
    run.target = change_target(run.change);
    if (!open_archive(request.game, run.current, run.target))
        return exit_unusable;
    if (const int refused = read_state_file(run.game, run.state); refused != exit_ok)
        return refused;
    // A first install hashes GAME while it writes the new one.
    if (run.state && !sum_current(run))
        return exit_unusable;
    const Action action = request.action;
    if (!run.state && action != Action::install) {
        // What a stopped restore or last uninstall left goes all the same.
        if (!request.dry_run && is_folder(run.game.folder)) {
            if (!clear_stateless(run.game, [&run] { return sum_current(run) ? &*run.current_sum : nullptr; }))
                return exit_unusable;
            folder_remove(run.game.folder);
        }
        report(request.game, "no mods installed");
        return exit_problems;
    }
    const GameCheck check = run.state ? check_game(*run.state, *run.current_sum) : GameCheck::consistent;
    // GAME holds the original's bytes and no mod is left: a restore that
    // renamed the original back, stopped before it removed GAME.mods.
    if (run.state && run.state->mods.empty() && check == GameCheck::consistent && !request.dry_run) {
        remove_folder(run.game, *run.state);
        run.settled = true;
        return exit_ok;
    }
    if (check == GameCheck::changed && action != Action::rebase) {
        report(request.game, changed_message(request.game));
        return exit_unusable;
    }
    if (action == Action::rebase && check == GameCheck::consistent) {
        report(request.game, "unchanged since velarc last wrote it; nothing to rebase");
        return exit_problems;
    }
    run.new_original = !run.state || check == GameCheck::changed;
    run.completing = check == GameCheck::interrupted && !request.dry_run;
    if (!run.new_original && !open_kept(run.game, run.state->original, run.state->original_stamp,
                                        run.kept_original, run.original_checked))
        return exit_unusable;
    return exit_ok;
}

// The new load order, the base and its mods read into the plan one at a time.
int plan_run(ModRun& run)
{
    const ModRequest& request = run.request;
    OverlayPlanner planner;
    if (!read_base(run.base(), run.base_entries, planner))
        return exit_problems;
    run.next = run.state.value_or(ModState{});
    const std::vector<std::string> names = names_of(request.mods);
    std::map<std::string, std::string> fresh; // the paths of the mods installed now, by name
    std::string problem;
    switch (run.completing ? Action::rebase : request.action) {
    case Action::install:
        for (std::size_t k = 0; k < names.size(); ++k) {
            install_mod(run.next.mods, {names[k], json_text(request.mods[k]), {}});
            fresh[names[k]] = request.mods[k];
        }
        break;
    case Action::uninstall:
    case Action::order:
        if (!(request.action == Action::order ? order_mods(run.next.mods, names, problem)
                                              : uninstall_mods(run.next.mods, names, problem))) {
            report(request.game, problem);
            return exit_problems;
        }
        break;
    case Action::restore: run.next.mods.clear(); break;
    case Action::rebase: break;
    }
    for (const InstalledMod& installed : run.next.mods) {
        run.read.push_back(std::make_unique<ModSource>());
        run.mods.push_back(run.read.back().get());
        if (!installed.copy.file.empty()) {
            if (!read_kept_mod(run.game, installed, *run.read.back(), planner))
                return exit_unusable;
        } else if (const int unread = read_mod(fresh.at(installed.name), *run.read.back(), planner);
                   unread != exit_ok) {
            return unread;
        }
    }
    run.plan = finish_plan(planner, run.mods);
    return exit_ok;
}

// Writes the run's change, removing GAME.mods when no mod is left; a failed
// write takes back what it made there.
int write_and_settle(ModRun& run)
{
    if (const int failed = write_run(run); failed != exit_ok) {
        undo(run.game, run.state);
        return failed;
    }
    if (run.next.mods.empty())
        remove_folder(run.game, run.next);
    return exit_ok;
}

// One run of the command, or of the completion of an interrupted change
// (`completed` then tells so).
int run_change(const ModRequest& request, bool& completed)
{
    ModRun run(request);
    if (const int refused = begin_run(run); refused != exit_ok)
        return refused;
    if (run.settled) {
        report(request.game, "finished the change that a stopped velarc left unfinished");
        completed = true;
        return exit_ok;
    }
    if (const int refused = plan_run(run); refused != exit_ok)
        return refused;
    const std::vector<std::string> names = mod_names(run.mods);
    if (run.completing) {
        if (const int failed = write_and_settle(run); failed != exit_ok)
            return failed;
        report(request.game, "finished the change that a stopped velarc left unfinished");
        completed = true;
        return exit_ok;
    }
    if (request.strict && has_conflict(run.plan)) {
        print_conflicts(run.plan, names, request.json);
        report(request.game, "mods supply different bytes for one entry (--strict); nothing was changed");
        return exit_problems;
    }
    if (request.dry_run) {
        print_conflicts(run.plan, names, request.json);
        return exit_ok;
    }
    // Nothing is written before this point; from here each step leaves a
    // state that the next command finds consistent or completes (mod_state.h).
    if (run.state ? !remove_unnamed(run.game, *run.state) : !clear_stateless(run.game, [&run] {
            return sum_current(run) ? &*run.current_sum : nullptr;
        }))
        return exit_unusable;
    if (const int failed = write_and_settle(run); failed != exit_ok)
        return failed;
    if (request.action == Action::rebase)
        report_lost_entries(run.game, run.mods, run.plan);
    if (request.action != Action::restore)
        print_conflicts(run.plan, names, request.json);
    return exit_ok;
}

} // namespace

int change_mods(const ModRequest& request)
{
    bool completed = false;
    const int done = run_change(request, completed);
    // A rebase of an interrupted change is its completion.
    if (done != exit_ok || !completed || request.action == Action::rebase)
        return done;
    return run_change(request, completed);
}

int list_mods(const std::string& game_name, bool json)
{
    const Game game{game_name, game_name + ".mods"};
    std::optional<ModState> state;
    if (const int refused = read_state_file(game, state); refused != exit_ok)
        return refused;
    if (!state || state->mods.empty()) {
        if (json)
            std::cout << conflict_json(OverlayPlan{}, {}).dump(2) << '\n';
        else
            std::cout << "no mods installed\n";
        return exit_ok;
    }
    ArchiveFile original;
    std::vector<DirectoryEntry> base_entries;
    OverlayPlanner planner;
    const std::string original_path = game.in(state->original.file);
    if (!open_archive(original_path, original) || !read_base(original, base_entries, planner))
        return exit_unusable;
    std::vector<std::unique_ptr<ModSource>> kept;
    std::vector<ModSource*> mods;
    for (const InstalledMod& installed : state->mods) {
        kept.push_back(std::make_unique<ModSource>());
        if (!read_kept_mod(game, installed, *kept.back(), planner))
            return exit_unusable;
        mods.push_back(kept.back().get());
    }
    const OverlayPlan plan = finish_plan(planner, mods);
    const std::vector<std::string> names = mod_names(mods);
    if (json) {
        std::cout << conflict_json(plan, names).dump(2) << '\n';
        return exit_ok;
    }
    for (std::size_t m = 0; m < names.size(); ++m)
        std::cout << m + 1 << '\t' << shown_name(names[m]) << '\t' << plan.counts[m].supplies
                  << (plan.counts[m].supplies == 1 ? " entry" : " entries") << ", wins "
                  << plan.counts[m].wins << '\n';
    std::cout << conflict_lines(plan, names, true);
    return exit_ok;
}

namespace {

// Whether the file at `path` holds `sum`: 1 when not (reported), 2 when it cannot be read.
int check_sum(const std::string& path, const std::string& shown, const FileSum& sum, std::string_view what)
{
    if (!is_plain_file(path)) {
        report(shown, "missing: the state file names it");
        return exit_problems;
    }
    ByteFile file;
    file_bind(file, path);
    FileSum found;
    Status status = file_open_for_reading(file);
    const bool read = status == Status::ok && sum_of(file, found, status, false);
    file_close(file);
    if (!read) {
        report_unreadable(shown, status);
        return exit_unusable;
    }
    if (found == sum)
        return exit_ok;
    report(shown, std::string("does not hold ") + std::string(what) + " (its size or SHA-256 differs)");
    return exit_problems;
}

} // namespace

int verify_mods(const std::string& game_name)
{
    const Game game{game_name, game_name + ".mods"};
    std::optional<ModState> state;
    if (const int refused = read_state_file(game, state); refused != exit_ok)
        return refused;
    if (!state) {
        std::cout << "no mods installed\n";
        return exit_ok;
    }
    int found = check_sum(game_name, game_name, state->written, "what velarc last wrote");
    found = std::max(found, check_sum(game.in(state->original.file), game.in(state->original.file),
                                      state->original.sum, "what the state file records"));
    for (const InstalledMod& installed : state->mods)
        found = std::max(found, check_sum(game.in(installed.copy.file), game.in(installed.copy.file),
                                          installed.copy.sum, "what the state file records"));
    if (found == exit_ok)
        std::cout << "ok\n";
    return found;
}
