// velarc's commands through the C API: each fills its command's options
// from C values, runs the engine's work guarded against running out of
// memory, with the caller's callbacks as its Events, and gives its outcome
// as a status.
#include <string>
#include <vector>

#include "capi/caller_events.h"
#include "engine/command_work.h"
#include "engine/mods/work.h"
#include "engine/outcome.h"
#include "velarc.h"

namespace {

// velarc_mod casts the caller's number straight to ModRequest::Action, so the two lists must agree
// number for number. Renumbering either side stops the build here instead of letting one action
// run as another.
static_assert(static_cast<int>(ModRequest::Action::install) == VELARC_MOD_INSTALL);
static_assert(static_cast<int>(ModRequest::Action::uninstall) == VELARC_MOD_UNINSTALL);
static_assert(static_cast<int>(ModRequest::Action::order) == VELARC_MOD_ORDER);
static_assert(static_cast<int>(ModRequest::Action::restore) == VELARC_MOD_RESTORE);
static_assert(static_cast<int>(ModRequest::Action::rebase) == VELARC_MOD_REBASE);
static_assert(static_cast<int>(ModRequest::Action::repair) == VELARC_MOD_REPAIR);

// Building a std::string from NULL is undefined, so NULL becomes an empty text. This lets each
// `fill` copy all its arguments first and decide in its return value which of them had to be
// given; an optional one that was NULL reaches the engine as "".
std::string text_or_empty(const char* text)
{
    return text == nullptr ? std::string() : std::string(text);
}

// The `count` texts; false when one of them is NULL.
bool texts_of(const char* const* texts, std::size_t count, std::vector<std::string>& into)
{
    // A NULL array is accepted with a count of 0, the way to say "no texts": the loop is skipped
    // and the answer is true. With a count of 2 it is turned down here, before texts[0] is read.
    if (count > 0 && texts == nullptr)
        return false;
    for (std::size_t k = 0; k < count; ++k) {
        // The texts before a NULL have already been added: {"a", NULL} leaves "a" in `into` and
        // gives false. That has no effect, because run_command does not run the work after a
        // false.
        if (texts[k] == nullptr)
            return false;
        into.emplace_back(texts[k]);
    }
    return true;
}

// Turns the C struct into the engine's options. With NULL, backup, force and jobs keep the values
// that WriteOptions starts with, and only `quiet` is set.
WriteOptions write_options(const velarc_write_options* writing)
{
    WriteOptions options;
    options.quiet = true; // the caller draws its own progress
    if (writing != nullptr) {
        options.backup = writing->backup != 0;
        options.force = writing->force != 0;
        // A zeroed struct asks for 0 jobs, which is taken as 1; any other number, such as 4, goes
        // through as it is.
        options.jobs = writing->jobs == 0 ? 1 : writing->jobs;
    }
    return options;
}

// Runs `work(events)` on the caller's callbacks: `fill` makes the options,
// false for a NULL where a path is needed. No exception leaves it.
template <typename Fill, typename Work> velarc_status
run_command(const velarc_events* callbacks, std::string_view subject, Fill fill, Work work) noexcept
{
    // The function is noexcept, so an exception that got past this block would end the caller's
    // process. The try therefore also covers making CallerEvents, which happens before guarded()
    // takes over.
    try {
        CallerEvents events(callbacks);
        // guarded() hands back only an Outcome, and Outcome::refused can also be the engine's own
        // answer. This flag, set from inside the lambda, is what tells a misuse apart from such a
        // refusal.
        bool misused = false;
        // `fill` runs in here and not before, because it copies texts and can run out of memory
        // just as the work can.
        const Outcome outcome = guarded(events, subject, [&] {
            if (!fill()) {
                misused = true;
                events.message(subject, "a NULL where a path or a name is needed");
                return Outcome::refused;
            }
            // `fill` and `work` are lambdas over the same options object in the calling function,
            // so the work must come after a successful `fill` to see the caller's values.
            return work(events);
        });
        // A misuse goes before the outcome. Otherwise command_status works out the status from the
        // outcome together with what `events` holds, which is why `events` must outlive the
        // guarded call.
        return misused ? VELARC_MISUSE : command_status(outcome, events);
    } catch (...) {
        // Only a callback's own exception (a C++ caller's) can come here.
        return VELARC_MISUSE;
    }
}

} // namespace

extern "C" {

// This is the pattern of the commands below: the options live in this frame, the first lambda
// fills them, and the second hands them to the engine. Both hold references, which is sound
// because run_command finishes both before it returns.
velarc_status velarc_check_report(const char* archive, int json, const velarc_events* events)
{
    CheckOptions options;
    return run_command(
        events, "velarc_check_report",
        [&] {
            options.archive = text_or_empty(archive);
            options.json = json != 0;
            // False here becomes VELARC_MISUSE, and check_entries is not called.
            return archive != nullptr;
        },
        [&](Events& told) { return check_entries(told, options); });
}

// Only the archive is needed. A NULL folder arrives as an empty text, and NULL patterns with a
// count of 0 arrive as an empty list.
velarc_status velarc_extract(const char* archive, const char* folder, const char* const* patterns,
                             size_t count, int keep_old, unsigned jobs, const velarc_events* events)
{
    ExtractOptions options;
    return run_command(
        events, "velarc_extract",
        [&] {
            options.archive = text_or_empty(archive);
            options.folder = text_or_empty(folder);
            options.keep_old = keep_old != 0;
            options.quiet = true;
            // The same rule as in write_options, repeated because extraction takes its jobs as a
            // plain argument: 0 becomes 1.
            options.jobs = jobs == 0 ? 1 : jobs;
            // The archive is tested first, so the patterns are not copied when the call is a
            // misuse anyway.
            return archive != nullptr && texts_of(patterns, count, options.patterns);
        },
        [&](Events& told) { return extract_archive(told, options); });
}

// As in velarc_extract, a NULL folder is no misuse and arrives empty. The files are a list that
// may be empty, but none of its texts may be NULL.
velarc_status velarc_create(const char* archive, const char* folder, const char* const* files, size_t count,
                            const velarc_write_options* writing, const velarc_events* events)
{
    CreateOptions options;
    return run_command(
        events, "velarc_create",
        [&] {
            options.archive = text_or_empty(archive);
            options.folder = text_or_empty(folder);
            options.writing = write_options(writing);
            return archive != nullptr && texts_of(files, count, options.files);
        },
        [&](Events& told) { return create_archive(told, options); });
}

velarc_status velarc_add(const char* archive, const char* const* files, size_t count, const char* as_name,
                         const velarc_write_options* writing, const velarc_events* events)
{
    AddOptions options;
    return run_command(
        events, "velarc_add",
        [&] {
            options.archive = text_or_empty(archive);
            // Assigned only when given, unlike the texts that go through text_or_empty: with NULL,
            // as_name keeps whatever AddOptions starts it with, while "" is passed on as a name
            // that was given.
            if (as_name != nullptr)
                options.as_name = as_name;
            options.writing = write_options(writing);
            return archive != nullptr && texts_of(files, count, options.files);
        },
        [&](Events& told) { return add_entries(told, options); });
}

// All three texts are needed; one NULL among them is a misuse, though text_or_empty has by then
// copied it as "".
velarc_status velarc_replace(const char* archive, const char* name, const char* file,
                             const velarc_write_options* writing, const velarc_events* events)
{
    ReplaceOptions options;
    return run_command(
        events, "velarc_replace",
        [&] {
            options.archive = text_or_empty(archive);
            options.name = text_or_empty(name);
            options.file = text_or_empty(file);
            options.writing = write_options(writing);
            return archive != nullptr && name != nullptr && file != nullptr;
        },
        [&](Events& told) { return replace_entry(told, options); });
}

// A count of 0 passes `fill`, so remove_entries is called with an empty list of names; what that
// means is left to the engine.
velarc_status velarc_remove(const char* archive, const char* const* names, size_t count,
                            const velarc_write_options* writing, const velarc_events* events)
{
    RemoveOptions options;
    return run_command(
        events, "velarc_remove",
        [&] {
            options.archive = text_or_empty(archive);
            options.writing = write_options(writing);
            return archive != nullptr && texts_of(names, count, options.names);
        },
        [&](Events& told) { return remove_entries(told, options); });
}

// Both names are needed as well as the archive. Only NULL is turned down here: an empty name goes
// on to rename_entry.
velarc_status velarc_rename(const char* archive, const char* old_name, const char* new_name,
                            const velarc_write_options* writing, const velarc_events* events)
{
    RenameOptions options;
    return run_command(
        events, "velarc_rename",
        [&] {
            options.archive = text_or_empty(archive);
            options.old_name = text_or_empty(old_name);
            options.new_name = text_or_empty(new_name);
            options.writing = write_options(writing);
            return archive != nullptr && old_name != nullptr && new_name != nullptr;
        },
        [&](Events& told) { return rename_entry(told, options); });
}

// Here the folder is needed, while velarc_extract and velarc_create accept NULL for theirs.
velarc_status velarc_update(const char* archive, const char* folder, int dry_run,
                            const velarc_write_options* writing, const velarc_events* events)
{
    UpdateOptions options;
    return run_command(
        events, "velarc_update",
        [&] {
            options.archive = text_or_empty(archive);
            options.folder = text_or_empty(folder);
            options.dry_run = dry_run != 0;
            options.writing = write_options(writing);
            return archive != nullptr && folder != nullptr;
        },
        [&](Events& told) { return update_archive(told, options); });
}

velarc_status velarc_diff(const char* first, const char* second, const char* changes_to, int json,
                          const velarc_events* events)
{
    DiffOptions options;
    return run_command(
        events, "velarc_diff",
        [&] {
            options.first = text_or_empty(first);
            options.second = text_or_empty(second);
            // Optional: it is left out of the test below, so NULL and "" reach diff_archives
            // alike.
            options.changes_to = text_or_empty(changes_to);
            options.json = json != 0;
            options.quiet = true;
            return first != nullptr && second != nullptr;
        },
        [&](Events& told) { return diff_archives(told, options); });
}

// `out` and `base` are needed, but the list of mods may be empty. The jobs follow the rule of the
// other commands, 0 meaning 1.
velarc_status velarc_overlay(const char* out, const char* base, const char* const* mods, size_t count,
                             int json, int strict, int force, unsigned jobs, const velarc_events* events)
{
    OverlayOptions options;
    return run_command(
        events, "velarc_overlay",
        [&] {
            options.out = text_or_empty(out);
            options.base = text_or_empty(base);
            options.json = json != 0;
            options.strict = strict != 0;
            options.force = force != 0;
            options.quiet = true;
            options.jobs = jobs == 0 ? 1 : jobs;
            return out != nullptr && base != nullptr && texts_of(mods, count, options.mods);
        },
        [&](Events& told) { return overlay(told, options); });
}

velarc_status velarc_mod(const velarc_mod_request* request, const velarc_events* events)
{
    // Checked before run_command, so this misuse comes back without a message on `events`. The
    // range test takes INSTALL and REPAIR as the two ends of the action numbers; an action added
    // outside them would be turned down until the bounds move.
    if (request == nullptr || request->action < VELARC_MOD_INSTALL || request->action > VELARC_MOD_REPAIR)
        return VELARC_MISUSE;
    ModRequest options;
    return run_command(
        events, "velarc_mod",
        [&] {
            // The cast gives a real Action because of the range test above and the static_asserts
            // at the top.
            options.action = static_cast<ModRequest::Action>(request->action);
            options.game = text_or_empty(request->game);
            options.name = text_or_empty(request->name);
            options.replace = request->replace != 0;
            options.force = request->force != 0;
            options.dry_run = request->dry_run != 0;
            options.json = request->json != 0;
            options.strict = request->strict != 0;
            options.undo = request->undo != 0;
            options.quiet = true;
            // Only the game is needed for every action. A NULL name becomes an empty text, and
            // change_mods decides whether the action can do without it.
            return request->game != nullptr && texts_of(request->mods, request->mod_count, options.mods);
        },
        [&](Events& told) { return change_mods(told, options); });
}

// The flags arrive as C ints, and any value but 0 counts as set: `entries` of 1 or of -1 both
// become true.
velarc_status velarc_mod_list(const char* game, int json, int entries, const velarc_events* events)
{
    ModListOptions options;
    return run_command(
        events, "velarc_mod_list",
        [&] {
            options.game = text_or_empty(game);
            options.json = json != 0;
            options.entries = entries != 0;
            return game != nullptr;
        },
        [&](Events& told) { return list_mods(told, options); });
}

// Takes nothing but the game's path, so the only misuse that `fill` can find is a NULL there.
velarc_status velarc_mod_verify(const char* game, const velarc_events* events)
{
    ModVerifyOptions options;
    return run_command(
        events, "velarc_mod_verify",
        [&] {
            options.game = text_or_empty(game);
            return game != nullptr;
        },
        [&](Events& told) { return verify_mods(told, options); });
}

} // extern "C"
