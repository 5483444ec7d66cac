/*
 * Takes one archive through its replacement: the lock is taken, the new archive is written into
 * the replacement's file, and a commit puts it in place or an abandon drops it. The Change carries
 * the state between these steps: the name as given, for messages, and the platform layer's
 * replacement. change_begin must succeed before the target, the file or the commit is asked for.
 * The platform layer tells a failure as a step and a status, which report_failure turns into a
 * message.
 */
#include "engine/change.h"

#include "engine/mods/state.h"
#include "engine/reporting.h"
#include "platform/folder.h"

namespace {

// The step chooses the sentence and the status gives its reason. `backup` matters only to the
// backup step, so change_begin passes an empty one.
void report_failure(Events& events, const Change& change, const ReplacementFailure& failure,
                    const std::string& backup)
{
    const std::string& archive = change.archive;
    const std::string why = reason(failure.status);
    switch (failure.step) {
    case ReplacementStep::lock:
        // Only an existing lock file points to another velarc, running or stopped; any other
        // status means that the lock could not be made.
        if (failure.status == Status::file_exists) {
            events.refusal(Refusal::locked);
            events.message(archive,
                           "another velarc is changing it, or one was stopped (" +
                               shown_path(replacement_lock(change.replacement)) +
                               " exists, holding the unfinished new archive; remove it if no velarc is "
                               "running)");
        } else {
            events.message(archive, "cannot lock it: " + why);
        }
        return;
    case ReplacementStep::shared_link:
        events.message(archive, "a link in a shared folder that another user owns; not followed");
        return;
    case ReplacementStep::target: events.message(archive, "cannot replace it: " + why); return;
    case ReplacementStep::flush:
        events.message(archive, "cannot flush the new archive to disk: " + why);
        return;
    case ReplacementStep::backup:
        events.message(archive, "cannot keep the old archive as " + shown_path(backup) + ": " + why);
        return;
    case ReplacementStep::rename:
        events.message(archive, "cannot put the new archive in its place: " + why);
        return;
    case ReplacementStep::write: events.message(archive, "cannot write the new archive: " + why); return;
    // This line already says that nothing was changed, so change_commit does not add its own for
    // this step.
    case ReplacementStep::held:
        events.message(archive, why + " (is the game running?); nothing was changed");
        return;
    case ReplacementStep::none: return;
    }
}

} // namespace

Outcome change_begin(Events& events, Change& change, const std::string& archive)
{
    change.archive = archive;
    // Caught here, before the lock: the system's refusal to replace a folder says less.
    if (is_folder(archive)) {
        report_wrong_kind(events, archive, true);
        return Outcome::refused;
    }
    // Writing into a device (NUL, /dev/null) would lose the archive.
    if (is_device(archive)) {
        events.message(archive, "a device, not a file");
        return Outcome::refused;
    }
    // From here on the lock may be held, so a later refusal has to abandon the change; the returns
    // above had nothing to undo.
    const ReplacementFailure failure = replacement_begin(change.replacement, archive);
    // Told before the failure is looked at, so the user learns of the removed lock even when the
    // beginning then fails.
    if (replacement_removed_stale_lock(change.replacement))
        events.message(archive, "removed the lock that a stopped velarc left");
    // Looked for only once the lock is held, since change_target works from the lock's path. For a
    // target game.arc the state file is sought in the folder game.arc.mods.
    if (failure.step == ReplacementStep::none && !change.over_mods &&
        is_plain_file(path_in(change_target(change) + ".mods", state_file_name))) {
        // A change behind velarc mod's back would be taken for a game update.
        change_abandon(events, change, false);
        events.message(archive,
                       "velarc mod manages its mods; change them with velarc mod, or give --force (velarc "
                       "mod then finds the archive changed and asks for a rebase)");
        return Outcome::problems;
    }
    if (failure.step == ReplacementStep::none)
        return Outcome::ok;
    report_failure(events, change, failure, {});
    // A link that is not followed counts as a refusal, like a folder or a device above; other
    // failures to begin count as problems.
    return failure.step == ReplacementStep::shared_link ? Outcome::refused : Outcome::problems;
}

std::string change_target(const Change& change)
{
    // The lock lies beside the file really replaced, so its path without the ending gives that
    // file even when change.archive is a link: dir/a.arc.lock gives dir/a.arc. The path must end
    // in ".lock", as the ending is cut off unchecked.
    const std::string lock = replacement_lock(change.replacement);
    return lock.substr(0, lock.size() - std::string_view(".lock").size());
}

Outcome begin_and_open(Events& events, Change& change, const std::string& archive, ArchiveFile& opened)
{
    if (const Outcome refused = change_begin(events, change, archive); refused != Outcome::ok)
        return refused;
    // Opened only under the lock, so that no other velarc replaces the archive between this
    // reading and the commit. Messages keep the name as given, while the file opened is the
    // target.
    return open_archive(events, archive, opened, change_target(change)) ? Outcome::ok : Outcome::refused;
}

bool change_existed(const Change& change)
{
    return replacement_existed(change.replacement);
}

ByteFile& change_file(Change& change)
{
    return replacement_file(change.replacement);
}

bool change_commit(Events& events, Change& change, std::span<ArchiveFile* const> sources,
                   const WriteOptions& options)
{
    // The archive being replaced is usually among the sources, and Windows can refuse to replace a
    // file that is still open. After this the sources cannot be read, even if the commit fails.
    for (ArchiveFile* source : sources)
        file_close(source->file);
    // Counted before the commit, because afterwards the name leads to the new file and no longer
    // to the one that the other links share.
    const std::uint64_t other_links = replacement_other_links(change.replacement);
    const std::string backup = options.backup ? change.archive + ".bak" : "";
    if (const ReplacementFailure failure = replacement_commit(change.replacement, backup);
        failure.step != ReplacementStep::none) {
        report_failure(events, change, failure, backup);
        if (failure.step != ReplacementStep::held)
            events.message(change.archive, "nothing was changed");
        return false;
    }
    if (other_links > 0 && !options.own_links)
        events.message(change.archive, "note: its other names (hard links) keep the old archive");
    return true;
}

void change_abandon(Events& events, Change& change, bool told)
{
    replacement_abandon(change.replacement);
    if (told)
        events.message(change.archive, "nothing was changed");
}
