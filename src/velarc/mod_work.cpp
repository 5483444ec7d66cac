#include "velarc/mod_work.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>

#include "archive/layout.h"
#include "platform/folder.h"
#include "platform/kept_files.h"
#include "platform/name_text.h"
#include "platform/work_beside.h"
#include "velarc/change.h"
#include "velarc/conflict_report.h"
#include "velarc/json_output.h"
#include "velarc/mod_folder.h"
#include "velarc/mod_operands.h"
#include "velarc/mod_report.h"
#include "velarc/mod_state.h"
#include "velarc/overlay_build.h"
#include "velarc/reporting.h"

namespace {

using Action = ModRequest::Action;

// The size and SHA-256 of the whole open file.
bool sum_of(ByteFile& file, FileSum& sum, Status& status)
{
    const std::int64_t length = file_length(file);
    if (length < 0) {
        status = Status::invalid_handle;
        return false;
    }
    Sha256 hash;
    if (!hash_piece(file, 0, static_cast<std::uint64_t>(length), hash, status))
        return false;
    sum = {static_cast<std::uint64_t>(length), hash.finish()};
    return true;
}

// The state file's text; nothing, and `exists` false, when there is none.
bool read_text(const std::string& path, std::string& text, bool& exists)
{
    if (is_link(path)) {
        report(path, "a symbolic link, not velarc's state file; nothing was changed");
        return false;
    }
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
        report(game.state_file(), "damaged state file: " + problem + "; velarc mod repair " +
                                      shown_path(game.name) +
                                      " rebuilds it from the kept files; nothing was changed");
        return exit_unusable;
    }
    return exit_ok;
}

// Writes the state file through a temporary file, flushed and renamed, the folder flushed.
bool write_state(const Game& game, const ModState& state)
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
        report(path, "cannot write it: " + reason(status));
        return false;
    }
    folder_flush_of(path);
    return true;
}

// The kept file `name` as an archive, its whole bytes checked against `sum`.
bool open_kept(const Game& game, const KeptFile& kept, ArchiveFile& archive)
{
    const std::string path = game.in(kept.file);
    if (is_link(path)) {
        report(path, "a symbolic link, not a file that velarc kept; nothing was changed");
        return false;
    }
    if (!is_plain_file(path)) {
        report(path, "missing: the state file names it; velarc mod repair " + shown_path(game.name) +
                         " tells what can be done; nothing was changed");
        return false;
    }
    if (!open_archive(path, archive))
        return false;
    FileSum sum;
    Status status = Status::ok;
    if (!sum_of(archive.file, sum, status)) {
        report_unreadable(path, status);
        return false;
    }
    if (sum != kept.sum) {
        report(path, "does not hold what the state file records (its size or SHA-256 differs); nothing was "
                     "changed");
        return false;
    }
    return true;
}

// A kept copy of an installed mod, read as a mod of its installed name.
bool read_kept_mod(const Game& game, const InstalledMod& installed, ModSource& mod)
{
    {
        ArchiveFile checked;
        if (!open_kept(game, installed.copy, checked))
            return false;
    }
    if (read_mod(game.in(installed.copy.file), mod) != exit_ok)
        return false;
    mod.name = installed.name;
    return true;
}

// Without a state file GAME has never been changed by velarc mod, unless the
// state was lost. A first install cut short before its state leaves kept
// originals that hold GAME's own bytes (or only its temporary original):
// those files are velarc's remains, which go with `remove`. Anything else
// velarc kept there stays, and the command is refused.
bool clear_stateless(const Game& game, const std::function<const FileSum*()>& game_sum, bool remove)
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
        const bool summed = status == Status::ok && sum_of(kept, sum, status);
        file_close(kept);
        const FileSum* game_has = game_sum();
        if (game_has == nullptr)
            return false;
        if (!summed || sum != *game_has) {
            report(game.folder, "has no state file, and keeps an original other than " +
                                    shown_path(game.name) + " (" + file + "); velarc mod repair " +
                                    shown_path(game.name) +
                                    " rebuilds the state from the kept files; nothing was changed");
            return false;
        }
        cut_install = true;
    }
    if (kept_mods && !cut_install) {
        report(game.folder, "has no state file, and keeps mods' copies; velarc mod repair " +
                                shown_path(game.name) +
                                " rebuilds the state from the kept files; nothing was changed");
        return false;
    }
    for (const std::string& file : files)
        if (const Status status = remove ? file_remove(game.in(file)) : Status::ok; status != Status::ok) {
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

// The first step of a first install or a rebase: an empty temporary
// original, which tells a later command without a state that a first
// install was cut short, until the original is kept.
bool mark_new_original(const Game& game)
{
    ByteFile placeholder;
    const Status status = create_temporary(game, temporary_names[2], placeholder);
    file_close(placeholder);
    if (status != Status::ok)
        report(game.in(temporary_names[2]), "cannot create it: " + reason(status));
    return status == Status::ok;
}

// GAME as the kept original: a hard link where the file system allows (the
// rename of the new archive over GAME leaves it the old bytes), a flushed
// copy otherwise; the temporary original goes once it is kept.
bool keep_original(const Game& game, const std::string& target, ArchiveFile& archive, const FileSum& sum,
                   KeptFile& kept)
{
    kept = {kept_file_name("original", sum.sha256), sum};
    const std::string path = game.in(kept.file);
    const std::string temporary = game.in(temporary_names[2]);
    if ((is_plain_file(path) && !is_link(path)) || file_hard_link(target, path) == Status::ok) {
        folder_flush_of(path);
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
// a folder's files read on `jobs` threads.
bool keep_mod_copy(const Game& game, ModSource& mod, unsigned jobs, KeptFile& kept)
{
    const std::string temporary = game.in(temporary_names[1]);
    ByteFile copy;
    if (const Status status = create_temporary(game, temporary_names[1], copy); status != Status::ok) {
        report(temporary, "cannot create it: " + reason(status));
        return false;
    }
    ArchiveFile* const sources[] = {&mod.archive};
    bool written = false;
    {
        ArchiveWriter writer(copy, temporary, mod.folder ? std::span<ArchiveFile* const>() : sources,
                             static_cast<std::uint32_t>(mod.bytes.size()));
        writer.read_ahead(mod.bytes, jobs);
        for (const NewEntry& entry : mod.bytes)
            writer.add(entry);
        written = writer.finish();
    }
    Status status = written ? file_flush(copy) : Status::ok;
    FileSum sum;
    if (written && status == Status::ok)
        sum_of(copy, sum, status);
    if (const Status closed = file_close(copy); status == Status::ok)
        status = closed;
    if (!written || status != Status::ok) {
        if (written)
            report(temporary, "cannot write it: " + reason(status));
        file_remove(temporary);
        return false;
    }
    kept = {kept_file_name("mod", sum.sha256), sum};
    // A copy of these bytes kept already stays: on Windows it may be open.
    const std::string path = game.in(kept.file);
    if (is_plain_file(path) && !is_link(path)) {
        file_remove(temporary);
        return true;
    }
    return keep_as(temporary, path);
}

// Writes the new GAME into the change's lock: the original's bytes as they
// are when no mod is left, else the overlay. Its sum in `written`.
bool write_game(Change& change, ArchiveFile& base, std::span<const DirectoryEntry> base_entries,
                std::span<ModSource* const> mods, const OverlayPlan& plan, bool quiet, FileSum& written,
                std::vector<ArchiveFile*>& sources)
{
    ByteFile& out = change_file(change);
    Status status = Status::ok;
    if (mods.empty()) {
        sources = {&base};
        status = file_seek(base.file, 0);
        if (status == Status::ok)
            status = file_copy(base.file, out, base.length).status;
    } else {
        OverlayWrite write = overlay_write(base, base_entries, mods, plan);
        sources = write.sources;
        if (write.entries.size() >= archive_length_limit) {
            report(change.archive,
                   "the new archive would reach 2 GiB, more than a 32-bit position can reach");
            return false;
        }
        ArchiveWriter writer(out, change.archive, sources, static_cast<std::uint32_t>(write.entries.size()),
                             bytes_to_copy(write.entries, quiet), quiet);
        for (const NewEntry& entry : write.entries)
            writer.add(entry);
        if (!writer.finish()) {
            if (writer.write_failed())
                report(change.archive, "nothing was changed");
            return false;
        }
    }
    // The disk takes the new archive while it is read back to hash it.
    file_start_flush(out);
    if (status == Status::ok)
        sum_of(out, written, status);
    if (status != Status::ok) {
        report(change.archive, "cannot write the new archive: " + reason(status));
        report(change.archive, "nothing was changed");
        return false;
    }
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
void undo(const Game& game, const std::optional<ModState>& state)
{
    if (state)
        remove_unnamed(game, *state);
    else
        remove_mod_folder(game, ModState{});
}

// One change of the installed mods, as read and planned before anything is written.
struct ModRun {
    explicit ModRun(const ModRequest& given) : request(given) {}

    const ModRequest& request;
    Game game;
    Change change;
    std::string target;                 // the file GAME names
    ArchiveFile current;                // GAME as found
    std::optional<FileSum> current_sum; // once hashed
    std::optional<ModState> state;      // as found
    bool new_original = false;          // GAME itself becomes the original: a first install, a rebase
    bool drops_edit = false;            // a restore of a GAME edited behind velarc's back
    // GAME holds what the state calls `previous`: this run only completes
    // the change that a stopped velarc promised; the command runs after it.
    bool completing = false;
    ArchiveFile kept_original;
    std::vector<DirectoryEntry> base_entries;
    ModState next;
    std::map<std::string, std::unique_ptr<ModSource>> fresh; // the mods installed now, by name
    std::vector<std::unique_ptr<ModSource>> kept;            // the installed mods' copies
    std::vector<ModSource*> mods;                            // in load order
    OverlayPlan plan;

    ArchiveFile& base() { return new_original ? current : kept_original; }
};

// GAME's size and SHA-256 as found, once.
bool sum_current(ModRun& run)
{
    if (run.current_sum)
        return true;
    FileSum sum;
    if (Status status = Status::ok; !sum_of(run.current.file, sum, status)) {
        report_unreadable(run.game.name, status);
        return false;
    }
    run.current_sum = sum;
    return true;
}

// The SHA-256 of an entry's bytes in `archive`; nothing, reported, when they cannot be read.
std::optional<Sha256Digest> entry_sha256(ArchiveFile& archive, const DirectoryEntry& entry)
{
    Sha256 hash;
    Status status = Status::ok;
    if (!hash_piece(archive.file, entry.offset, entry.size, hash, status)) {
        report_unreadable(archive.name, status);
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

// Whether GAME's entry of the name that `planned` has holds the bytes of `supplied`.
bool game_holds(ArchiveFile& game, std::span<const DirectoryEntry> game_entries,
                const std::unordered_map<std::string, std::size_t>& by_key, const NameField& field,
                const SourceEntry& supplied, bool& held)
{
    held = false;
    const auto found = by_key.find(file_key(decode_name_field(field)));
    if (found == by_key.end() || game_entries[found->second].size != supplied.size || !supplied.sha256)
        return true;
    const std::optional<Sha256Digest> sha256 = entry_sha256(game, game_entries[found->second]);
    held = sha256 == supplied.sha256;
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
    ArchiveFile original;
    std::vector<DirectoryEntry> original_entries;
    if (!open_kept(run.game, run.state->original, original) || !read_base(original, original_entries))
        return false;
    std::vector<std::unique_ptr<ModSource>> kept;
    std::vector<ModSource*> mods;
    for (const InstalledMod& installed : run.state->mods) {
        kept.push_back(std::make_unique<ModSource>());
        if (!read_kept_mod(run.game, installed, *kept.back()))
            return false;
        mods.push_back(kept.back().get());
    }
    std::vector<DirectoryEntry> game_entries;
    if (!read_base(run.current, game_entries))
        return false;
    const auto by_key = entries_by_key(game_entries);
    OverlayPlan plan;
    if (!plan_mods(original, original_entries, mods, plan))
        return false;
    for (const PlannedEntry& planned : plan.directory) {
        if (planned.bytes.mod == from_base)
            continue;
        bool held = false;
        if (!game_holds(run.current, game_entries, by_key, planned.field,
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
int check_changed(ModRun& run)
{
    const ModRequest& request = run.request;
    const bool rebase = request.action == Action::rebase;
    const bool restore = request.action == Action::restore;
    // Forced, neither the original nor the mods need reading: a way on when one is lost.
    if ((rebase || restore) && request.force) {
        run.drops_edit = restore;
        return exit_ok;
    }
    ChangedGame verdict;
    if (!judge_change(run, verdict))
        return exit_unusable;
    const std::string game = shown_path(request.game);
    const std::string counted = std::to_string(verdict.held) + " of " + std::to_string(verdict.won);
    if (verdict.held == 0) {
        if (rebase)
            return exit_ok;
        report(request.game, changed_message(request.game));
        return exit_unusable;
    }
    const bool edit = verdict.held == verdict.won;
    if (edit && restore) {
        run.drops_edit = true;
        return exit_ok;
    }
    if (edit && rebase) {
        report(request.game, "still holds the mods' entries (" + counted +
                                 "); this looks like an edit, not a game update: velarc mod restore " + game +
                                 " gives the original back");
        return exit_problems;
    }
    if (edit) {
        report(request.game, "changed since velarc last wrote it, but still holds the mods' entries (" +
                                 counted + "): an edit, not a game update?; velarc mod restore " + game +
                                 " gives the original back, without the edit");
        return exit_unusable;
    }
    report(request.game, "changed since velarc last wrote it, and holds the mods' entries only in part (" +
                             counted + "; not " + quoted_list(verdict.not_held) +
                             "): velarc mod rebase --force " + game +
                             " takes it as the new original, velarc mod restore --force " + game +
                             " gives the original back");
    return rebase || restore ? exit_problems : exit_unusable;
}

// Steps 4 to 7 of mod_state.h: the kept files, the new GAME, the new state, the rename.
int write_run(ModRun& run)
{
    const Game& game = run.game;
    if (!make_mod_folder(game))
        return exit_problems;
    if (run.new_original && !mark_new_original(game))
        return exit_problems;
    for (InstalledMod& installed : run.next.mods) {
        if (!installed.copy.file.empty())
            continue;
        ModSource* given = run.fresh.at(installed.name).get();
        if (!keep_mod_copy(game, *given, run.request.jobs, installed.copy))
            return exit_problems;
        run.kept.push_back(std::make_unique<ModSource>());
        if (!read_kept_mod(game, installed, *run.kept.back()))
            return exit_unusable;
        std::replace(run.mods.begin(), run.mods.end(), given, run.kept.back().get());
    }
    // A first install hashes GAME, through a handle of its own, while the new
    // archive is written and hashed.
    std::optional<FileSum> found_sum;
    Status found_status = Status::ok;
    std::optional<WorkBeside> hashing;
    if (!run.current_sum)
        hashing.emplace([&] {
            ByteFile file;
            file_bind(file, run.target);
            FileSum sum;
            found_status = file_open_for_reading(file);
            if (found_status == Status::ok && sum_of(file, sum, found_status))
                found_sum = sum;
            file_close(file);
        });
    std::vector<ArchiveFile*> sources;
    const bool written = write_game(run.change, run.base(), run.base_entries, run.mods, run.plan,
                                    run.request.quiet, run.next.written, sources);
    if (hashing) {
        hashing->wait();
        if (!found_sum) {
            report_unreadable(game.name, found_status);
            return exit_unusable;
        }
        run.current_sum = found_sum;
    }
    if (!written)
        return exit_problems;
    if (run.new_original &&
        !keep_original(game, run.target, run.current, *run.current_sum, run.next.original))
        return exit_problems;
    if (run.next.mods.empty() && run.next.written != run.next.original.sum) {
        report(game.name, "the original's bytes came out other than recorded; nothing was changed");
        return exit_unusable;
    }
    run.next.previous = *run.current_sum;
    if (!write_state(game, run.next)) {
        report(game.name, "nothing was changed");
        return exit_problems;
    }
    remove_unnamed(game, run.next);
    // Every file open in GAME's folder is closed before the rename: Windows
    // renames nothing over an open file.
    for (ArchiveFile* open : {&run.current, &run.kept_original})
        if ((open == &run.current || !run.new_original) &&
            std::find(sources.begin(), sources.end(), open) == sources.end())
            sources.push_back(open);
    const WriteOptions writing{.backup = false, .quiet = run.request.quiet, .own_links = true};
    if (!change_commit(run.change, sources, writing)) {
        // GAME holds what it held: so must the state.
        if (run.state)
            write_state(game, *run.state);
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
    run.change.over_mods = true;
    if (const int refused = change_begin(run.change, request.game); refused != exit_ok)
        return refused;
    if (!change_existed(run.change)) {
        report(request.game, "no such file");
        return exit_unusable;
    }
    run.target = change_target(run.change);
    run.game = game_of(request.game, run.target);
    if (!open_archive(request.game, run.current, run.target))
        return exit_unusable;
    bool folder_exists = false;
    if (!folder_usable(run.game, !request.dry_run, folder_exists))
        return exit_unusable;
    if (folder_exists)
        if (const int refused = read_state_file(run.game, run.state); refused != exit_ok)
            return refused;
    // A first install hashes GAME while it writes the new one.
    if (run.state && !sum_current(run))
        return exit_unusable;
    const auto game_sum = [&run] { return sum_current(run) ? &*run.current_sum : nullptr; };
    if (!run.state && folder_exists && !clear_stateless(run.game, game_sum, false))
        return exit_unusable;
    const Action action = request.action;
    if (!run.state && action != Action::install) {
        // What a stopped restore or last uninstall left goes all the same.
        if (!request.dry_run && folder_exists)
            remove_mod_folder(run.game, ModState{});
        report(request.game, "no mods installed");
        return exit_problems;
    }
    const GameCheck check = run.state ? check_game(*run.state, *run.current_sum) : GameCheck::consistent;
    if (request.undo)
        return exit_ok;
    if (check == GameCheck::changed)
        if (const int refused = check_changed(run); refused != exit_ok)
            return refused;
    if (action == Action::rebase && check == GameCheck::consistent) {
        report(request.game, "unchanged since velarc last wrote it; nothing to rebase");
        return exit_problems;
    }
    run.new_original = !run.state || (check == GameCheck::changed && action == Action::rebase);
    run.completing = check == GameCheck::interrupted && !request.dry_run;
    if (!run.new_original && !open_kept(run.game, run.state->original, run.kept_original))
        return exit_unusable;
    return read_base(run.base(), run.base_entries) ? exit_ok : exit_problems;
}

// A MOD that looks like the game, refused as a usage error unless --force.
bool operand_refused(ModRun& run, const std::string& path)
{
    if (run.request.force)
        return false;
    const std::optional<std::uint32_t> first_count =
        run.state ? std::nullopt : std::optional(run.current.count);
    const std::optional<SwappedOperand> swapped =
        swapped_operand(path, run.game.name, run.current.file, first_count);
    if (!swapped)
        return false;
    report(swapped->subject, swapped->why + "; are GAME and MOD swapped? (--force installs it anyway)");
    report("mod", "GAME comes first, then the MODs (velarc mod --help shows how to use it)");
    return true;
}

// The MOD at `path` read and put in the new load order.
int plan_install(ModRun& run, const std::string& path)
{
    if (operand_refused(run, path))
        return exit_unusable;
    auto mod = std::make_unique<ModSource>();
    if (const int unread = read_mod(path, *mod); unread != exit_ok)
        return unread;
    if (!run.request.name.empty())
        mod->name = json_text(name_in_utf8(run.request.name));
    if (mod->name.empty()) {
        report(path, "has no name of its own to install it by; give it one with --name");
        return exit_unusable;
    }
    std::string problem;
    if (!install_mod(run.next.mods, {mod->name, json_text(name_in_utf8(path)), {}}, run.request.replace,
                     problem)) {
        report(run.game.name, problem);
        return exit_problems;
    }
    run.fresh[mod->name] = std::move(mod);
    return exit_ok;
}

// The new load order, its mods read and the overlay planned.
int plan_run(ModRun& run)
{
    const ModRequest& request = run.request;
    run.next = run.state.value_or(ModState{});
    // The original before a rebase is kept until the next change.
    if (!run.completing)
        run.next.before_rebase.reset();
    const std::vector<std::string> names = names_of(request.mods);
    std::string problem;
    switch (run.completing ? Action::rebase : request.action) {
    case Action::install:
        for (const std::string& path : request.mods)
            if (const int refused = plan_install(run, path); refused != exit_ok)
                return refused;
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
    case Action::rebase:
        // An original that is lost already cannot be put back.
        if (!run.completing && is_plain_file(run.game.in(run.state->original.file)))
            run.next.before_rebase = BeforeRebase{run.state->original, run.state->written};
        break;
    case Action::repair: break;
    }
    for (const InstalledMod& installed : run.next.mods) {
        if (installed.copy.file.empty()) {
            run.mods.push_back(run.fresh.at(installed.name).get());
            continue;
        }
        run.kept.push_back(std::make_unique<ModSource>());
        if (!read_kept_mod(run.game, installed, *run.kept.back()))
            return exit_unusable;
        run.mods.push_back(run.kept.back().get());
    }
    return plan_mods(run.base(), run.base_entries, run.mods, run.plan) ? exit_ok : exit_problems;
}

// Writes the run's change, removing GAME.mods when no mod is left; a failed
// write takes back what it made there.
int write_and_settle(ModRun& run)
{
    if (const int failed = write_run(run); failed != exit_ok) {
        // Closed first: Windows removes no file that is open.
        run.mods.clear();
        run.kept.clear();
        run.fresh.clear();
        undo(run.game, run.state);
        return failed;
    }
    if (run.next.mods.empty())
        remove_mod_folder(run.game, run.next);
    return exit_ok;
}

// rebase --undo: GAME back to what the rebase took as its original, and the
// state to what it was before. GAME is written first; a kill before the state
// follows leaves GAME holding the rebase's original, which this command then
// finds and finishes.
int undo_rebase(ModRun& run)
{
    const ModState& state = *run.state;
    if (!state.before_rebase) {
        report(run.request.game,
               "no rebase to undo (the original before a rebase is kept only until the next "
               "change)");
        return exit_problems;
    }
    ArchiveFile earlier;
    if (!open_kept(run.game, state.before_rebase->original, earlier))
        return exit_unusable;
    ModState before = state;
    before.original = state.before_rebase->original;
    before.written = state.before_rebase->written;
    before.before_rebase.reset();
    before.previous.reset();
    const bool written_already = *run.current_sum == state.original.sum;
    if (!written_already) {
        if (check_game(state, *run.current_sum) != GameCheck::consistent) {
            report(run.request.game, changed_message(run.request.game));
            return exit_unusable;
        }
        if (!open_kept(run.game, state.original, run.kept_original))
            return exit_unusable;
        FileSum written;
        std::vector<ArchiveFile*> sources;
        if (!write_game(run.change, run.kept_original, {}, {}, run.plan, run.request.quiet, written, sources))
            return exit_problems;
        sources.push_back(&run.current);
        sources.push_back(&earlier);
        const WriteOptions writing{.backup = false, .quiet = run.request.quiet, .own_links = true};
        if (!change_commit(run.change, sources, writing))
            return exit_problems;
    } else {
        change_abandon(run.change, false);
    }
    if (!write_state(run.game, before))
        return exit_problems;
    remove_unnamed(run.game, before);
    return exit_ok;
}

// One run of the command, or of the completion of an interrupted change
// (`completed` then tells so).
int run_change(const ModRequest& request, bool& completed)
{
    ModRun run(request);
    if (const int refused = begin_run(run); refused != exit_ok)
        return refused;
    if (request.undo)
        return undo_rebase(run);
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
    const std::vector<std::string> given = names_of(request.mods);
    if (request.dry_run) {
        for (const auto& [name, mod] : run.fresh)
            note_cut_names(*mod);
        print_change(request, given, names, run.plan);
        return exit_ok;
    }
    // What the update changed under the mods, told from the old original.
    const std::vector<std::string> update =
        request.action == Action::rebase
            ? update_changes(run.game.in(run.state->original.file), run.current, run.base_entries, run.mods)
            : std::vector<std::string>();
    // Nothing is written before this point; from here each step leaves a
    // state that the next command finds consistent or completes (mod_state.h).
    if (run.state ? !remove_unnamed(run.game, *run.state)
                  : !clear_stateless(
                        run.game, [&run] { return sum_current(run) ? &*run.current_sum : nullptr; }, true))
        return exit_unusable;
    if (const int failed = write_and_settle(run); failed != exit_ok)
        return failed;
    if (run.drops_edit)
        report(request.game,
               "dropped what was changed in it since velarc last wrote it; it is the original again");
    for (const std::string& change : update)
        report(request.game, change);
    for (const auto& [name, mod] : run.fresh)
        note_cut_names(*mod);
    print_change(request, given, names, run.plan);
    return exit_ok;
}

// A file's size and SHA-256 by its path; false, reported, when it cannot be read.
bool sum_path(const std::string& path, FileSum& sum)
{
    ByteFile file;
    file_bind(file, path);
    Status status = file_open_for_reading(file);
    const bool summed = status == Status::ok && sum_of(file, sum, status);
    file_close(file);
    if (!summed)
        report_unreadable(path, status);
    return summed;
}

// A sound state: every file that it names is there with its recorded bytes.
int check_kept_files(ModRun& run)
{
    const ModState& state = *run.state;
    std::vector<const KeptFile*> named = {&state.original};
    if (state.before_rebase)
        named.push_back(&state.before_rebase->original);
    for (const InstalledMod& mod : state.mods)
        named.push_back(&mod.copy);
    bool sound = true;
    for (const KeptFile* kept : named) {
        ArchiveFile archive;
        sound = open_kept(run.game, *kept, archive) && sound;
    }
    if (!sound) {
        report(run.request.game, "the state names kept files that are missing or damaged: install those mods "
                                 "again, or velarc mod uninstall " +
                                     shown_path(run.request.game) +
                                     " NAME forgets one; a lost original cannot be rebuilt");
        return exit_problems;
    }
    std::cout << shown_path(run.game.state_file())
              << ": sound, with every file it names; nothing to repair\n";
    return exit_ok;
}

// The load order that GAME shows: a mod whose bytes GAME holds for an entry
// that others supply too comes after them; otherwise the kept files' order.
std::vector<std::size_t> order_shown_by(ModRun& run, std::span<ModSource* const> mods,
                                        std::span<const DirectoryEntry> original_entries)
{
    std::vector<DirectoryEntry> game_entries;
    std::vector<std::vector<bool>> after(mods.size(), std::vector<bool>(mods.size(), false));
    if (read_base(run.current, game_entries)) {
        const auto by_key = entries_by_key(game_entries);
        OverlayPlan plan;
        plan_mods(run.kept_original, original_entries, mods, plan);
        for (const SharedEntry& shared : plan.shared) {
            if (shared.same_bytes)
                continue;
            const NameField& field = plan.directory[shared.entry].field;
            for (const std::size_t winner : shared.suppliers) {
                const ModSource& mod = *mods[winner];
                const auto entry =
                    std::find_if(mod.entries.begin(), mod.entries.end(), [&](const SourceEntry& supplied) {
                        return file_key(decode_name_field(supplied.field)) ==
                               file_key(decode_name_field(field));
                    });
                bool held = false;
                if (entry == mod.entries.end() ||
                    !game_holds(run.current, game_entries, by_key, field, *entry, held) || !held)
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

// A state rebuilt from the kept files alone: the one kept original, the mods'
// copies named after their files, in the order that GAME shows. GAME counts
// as written only when it holds exactly what the rebuilt state gives.
int rebuild_state(ModRun& run)
{
    const Game& game = run.game;
    const std::string shown = shown_path(run.request.game);
    std::vector<std::string> originals, copies;
    for (const std::string& file : velarc_files(game))
        if (file.starts_with("original-"))
            originals.push_back(file);
        else if (file.starts_with("mod-"))
            copies.push_back(file);
    if (originals.size() != 1) {
        report(game.folder, originals.empty()
                                ? "keeps no original, so no state can be rebuilt; nothing was changed"
                                : "keeps " + std::to_string(originals.size()) + " originals (" +
                                      quoted_list(originals) + "); move away the one that is not " + shown +
                                      "'s own, then run velarc mod repair " + shown +
                                      " again; nothing was changed");
        return exit_problems;
    }
    ModState next;
    next.original.file = originals[0];
    if (!sum_path(game.in(next.original.file), next.original.sum) ||
        !open_archive(game.in(next.original.file), run.kept_original) ||
        !read_base(run.kept_original, run.base_entries))
        return exit_unusable;
    std::vector<InstalledMod> found;
    for (const std::string& file : copies) {
        InstalledMod mod{file.substr(0, file.size() - 4), file, {file, {}}};
        auto source = std::make_unique<ModSource>();
        if (!sum_path(game.in(file), mod.copy.sum) || read_mod(game.in(file), *source) != exit_ok) {
            report(game.in(file), "not a sound mod copy; left out of the state");
            continue;
        }
        source->name = mod.name;
        found.push_back(mod);
        run.kept.push_back(std::move(source));
        run.mods.push_back(run.kept.back().get());
    }
    const std::vector<std::size_t> order = order_shown_by(run, run.mods, run.base_entries);
    std::vector<ModSource*> ordered;
    for (const std::size_t m : order) {
        next.mods.push_back(found[m]);
        ordered.push_back(run.mods[m]);
    }
    // GAME as written: entry by entry the plan's names and bytes.
    OverlayPlan plan;
    if (!plan_mods(run.kept_original, run.base_entries, ordered, plan))
        return exit_unusable;
    std::vector<DirectoryEntry> game_entries;
    bool as_planned = read_base(run.current, game_entries) && game_entries.size() == plan.directory.size();
    for (std::size_t k = 0; as_planned && k < game_entries.size(); ++k) {
        const PlannedEntry& planned = plan.directory[k];
        as_planned = game_entries[k].name == planned.field;
        std::optional<Sha256Digest> expected;
        std::uint32_t size = 0;
        if (planned.bytes.mod == from_base) {
            size = run.base_entries[planned.bytes.entry].size;
            expected = entry_sha256(run.kept_original, run.base_entries[planned.bytes.entry]);
        } else {
            const SourceEntry& supplied = ordered[planned.bytes.mod]->entries[planned.bytes.entry];
            size = supplied.size;
            expected = supplied.sha256;
        }
        as_planned = as_planned && game_entries[k].size == size && expected &&
                     entry_sha256(run.current, game_entries[k]) == expected;
    }
    if (as_planned)
        next.written = *run.current_sum;
    if (!write_state(game, next))
        return exit_problems;
    std::vector<std::string> names;
    for (const InstalledMod& mod : next.mods)
        names.push_back(mod.name);
    std::cout << "rebuilt " << shown_path(game.state_file()) << ": the original " << next.original.file
              << (names.empty() ? ", no mods" : ", the mods " + quoted_list(names) + " in this order")
              << '\n';
    if (!as_planned)
        report(run.request.game,
               "does not hold what the original and these mods give: velarc mod takes it as "
               "changed since it last wrote it");
    return exit_ok;
}

// velarc mod repair: a sound state is checked; a lost or damaged one is
// rebuilt from the kept files. Nothing in GAME.mods is removed.
int repair_mods(const ModRequest& request)
{
    ModRun run(request);
    run.change.over_mods = true;
    if (const int refused = change_begin(run.change, request.game); refused != exit_ok)
        return refused;
    if (!change_existed(run.change)) {
        report(request.game, "no such file");
        return exit_unusable;
    }
    run.target = change_target(run.change);
    run.game = game_of(request.game, run.target);
    if (!open_archive(request.game, run.current, run.target) || !sum_current(run))
        return exit_unusable;
    bool folder_exists = false;
    if (!folder_usable(run.game, true, folder_exists))
        return exit_unusable;
    if (!folder_exists) {
        report(request.game, "no mods installed; nothing to repair");
        return exit_problems;
    }
    std::string text;
    bool exists = false;
    if (!read_text(run.game.state_file(), text, exists))
        return exit_unusable;
    std::string problem;
    if (exists)
        run.state = read_state(text, problem);
    const int done = run.state ? check_kept_files(run) : rebuild_state(run);
    change_abandon(run.change, false);
    return done;
}

} // namespace

int change_mods(const ModRequest& request)
{
    if (request.action == Action::repair)
        return repair_mods(request);
    bool completed = false;
    const int done = run_change(request, completed);
    // A rebase of an interrupted change is its completion.
    if (done != exit_ok || !completed || request.action == Action::rebase)
        return done;
    return run_change(request, completed);
}

int list_mods(const std::string& game_name, bool json, bool entries)
{
    if (is_folder(game_name)) {
        report(game_name, "a folder, not a game's archive");
        return exit_unusable;
    }
    const Game game = game_of(game_name, resolved_path(game_name));
    bool folder_exists = false;
    if (!folder_usable(game, false, folder_exists))
        return exit_unusable;
    std::optional<ModState> state;
    if (folder_exists)
        if (const int refused = read_state_file(game, state); refused != exit_ok)
            return refused;
    std::optional<FileSum> game_sum;
    if (!state && folder_exists &&
        !clear_stateless(
            game,
            [&] {
                FileSum sum;
                if (!game_sum && sum_path(game.file, sum))
                    game_sum = sum;
                return game_sum ? &*game_sum : nullptr;
            },
            false))
        return exit_unusable;
    if (const std::vector<std::string> players = players_files(game); !players.empty())
        report(game.folder, "note: holds files that velarc did not make, which it leaves as they are: " +
                                quoted_list(players));
    if (state && state->before_rebase)
        report(game_name,
               "note: the original before the last rebase is kept until the next change; velarc mod "
               "rebase --undo " +
                   shown_path(game_name) + " brings it back");
    if (!state || state->mods.empty()) {
        if (json)
            std::cout << json_output(conflict_json(OverlayPlan{}, {})) << '\n';
        else
            std::cout << "no mods installed\n";
        return exit_ok;
    }
    ArchiveFile original;
    std::vector<DirectoryEntry> base_entries;
    const std::string original_path = game.in(state->original.file);
    if (!open_archive(original_path, original) || !read_base(original, base_entries))
        return exit_unusable;
    std::vector<std::unique_ptr<ModSource>> kept;
    std::vector<ModSource*> mods;
    for (const InstalledMod& installed : state->mods) {
        kept.push_back(std::make_unique<ModSource>());
        if (read_mod(game.in(installed.copy.file), *kept.back()) != exit_ok)
            return exit_unusable;
        kept.back()->name = installed.name;
        mods.push_back(kept.back().get());
    }
    OverlayPlan plan;
    if (!plan_mods(original, base_entries, mods, plan))
        return exit_problems;
    if (const int unread = note_game_state(game_name, *state); unread != exit_ok)
        return unread;
    print_list(plan, mods, json, entries);
    return exit_ok;
}
