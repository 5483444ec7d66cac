#include "engine/change.h"

#include "platform/folder.h"
#include "engine/mods/state.h"
#include "engine/reporting.h"

namespace {

void report_failure(const Change& change, const ReplacementFailure& failure, const std::string& backup)
{
    const std::string& archive = change.archive;
    const std::string why = reason(failure.status);
    switch (failure.step) {
    case ReplacementStep::lock:
        if (failure.status == Status::file_exists)
            report(archive, "another velarc is changing it, or one was stopped (" +
                                shown_path(replacement_lock(change.replacement)) +
                                " exists, holding the unfinished new archive; remove it if no velarc is "
                                "running)");
        else
            report(archive, "cannot lock it: " + why);
        return;
    case ReplacementStep::shared_link:
        report(archive, "a link in a shared folder that another user owns; not followed");
        return;
    case ReplacementStep::target: report(archive, "cannot replace it: " + why); return;
    case ReplacementStep::flush: report(archive, "cannot flush the new archive to disk: " + why); return;
    case ReplacementStep::backup:
        report(archive, "cannot keep the old archive as " + shown_path(backup) + ": " + why);
        return;
    case ReplacementStep::rename: report(archive, "cannot put the new archive in its place: " + why); return;
    case ReplacementStep::write: report(archive, "cannot write the new archive: " + why); return;
    case ReplacementStep::held: report(archive, why + " (is the game running?); nothing was changed"); return;
    case ReplacementStep::none: return;
    }
}

} // namespace

int change_begin(Change& change, const std::string& archive)
{
    change.archive = archive;
    // Caught here, before the lock: the system's refusal to replace a folder says less.
    if (is_folder(archive)) {
        report_wrong_kind(archive, true);
        return exit_unusable;
    }
    // Writing into a device (NUL, /dev/null) would lose the archive.
    if (is_device(archive)) {
        report(archive, "a device, not a file");
        return exit_unusable;
    }
    const ReplacementFailure failure = replacement_begin(change.replacement, archive);
    if (replacement_removed_stale_lock(change.replacement))
        report(archive, "removed the lock that a stopped velarc left");
    if (failure.step == ReplacementStep::none && !change.over_mods &&
        is_plain_file(path_in(change_target(change) + ".mods", state_file_name))) {
        // A change behind velarc mod's back would be taken for a game update.
        change_abandon(change, false);
        report(archive, "velarc mod manages its mods; change them with velarc mod, or give --force (velarc "
                        "mod then finds the archive changed and asks for a rebase)");
        return exit_problems;
    }
    if (failure.step == ReplacementStep::none)
        return exit_ok;
    report_failure(change, failure, {});
    return failure.step == ReplacementStep::shared_link ? exit_unusable : exit_problems;
}

std::string change_target(const Change& change)
{
    const std::string lock = replacement_lock(change.replacement);
    return lock.substr(0, lock.size() - std::string_view(".lock").size());
}

int begin_and_open(Change& change, const std::string& archive, ArchiveFile& opened)
{
    if (const int refused = change_begin(change, archive); refused != exit_ok)
        return refused;
    return open_archive(archive, opened, change_target(change)) ? exit_ok : exit_unusable;
}

bool change_existed(const Change& change)
{
    return replacement_existed(change.replacement);
}

ByteFile& change_file(Change& change)
{
    return replacement_file(change.replacement);
}

bool change_commit(Change& change, std::span<ArchiveFile* const> sources, const WriteOptions& options)
{
    for (ArchiveFile* source : sources)
        file_close(source->file);
    const std::uint64_t other_links = replacement_other_links(change.replacement);
    const std::string backup = options.backup ? change.archive + ".bak" : "";
    if (const ReplacementFailure failure = replacement_commit(change.replacement, backup);
        failure.step != ReplacementStep::none) {
        report_failure(change, failure, backup);
        if (failure.step != ReplacementStep::held)
            report(change.archive, "nothing was changed");
        return false;
    }
    if (other_links > 0 && !options.own_links)
        report(change.archive, "note: its other names (hard links) keep the old archive");
    return true;
}

void change_abandon(Change& change, bool told)
{
    replacement_abandon(change.replacement);
    if (told)
        report(change.archive, "nothing was changed");
}
