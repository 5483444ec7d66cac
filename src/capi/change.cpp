// A change as a transaction through the C API: the handle holds the
// engine's edit plan, each edit runs guarded against running out of memory,
// and its first message becomes the handle's message when it fails.
#include <cstddef>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "capi/caller_events.h"
#include "capi/guarded.h"
#include "capi/messages.h"
#include "engine/edit_plan.h"
#include "platform/work_ahead.h"
#include "velarc.h"

// The caller owns it from velarc_change_begin until velarc_change_commit or velarc_change_abort
// deletes it. The plan gathers the edits of all calls in between.
struct velarc_change {   // NOLINT(readability-identifier-naming): the C API's own name
    std::string archive; // as given, for messages
    bool open = false;   // false after a failed begin: the handle only tells why
    Messages messages;
    EditPlan plan;
};

namespace {

// Runs `work(events)` on the change and gives its status; a failure's first
// message becomes the calling thread's message on the handle.
template <typename Work>
velarc_status run_on(velarc_change& change, const velarc_events* callbacks, Work work) noexcept
{
    // Two guards are nested: the inner one turns a failure of the work into an Outcome, told
    // through the events, and the outer one covers what lies around it, such as keeping the
    // message. An exception that got past both would end the program, since this function is
    // noexcept.
    return guarded(&change.messages, change.archive, [&] {
        // New for each run, so that the message and the refusal reported belong to this edit and
        // not to an earlier one.
        CallerEvents events(callbacks);
        const Outcome outcome = guarded(events, change.archive, [&] { return work(events); });
        const velarc_status status = status_of(outcome, events.first_refusal());
        if (status != VELARC_OK)
            change.messages.tell(events.first_message());
        return status;
    });
}

bool is_null(const void* pointer)
{
    return pointer == nullptr;
}

// Runs an edit on a change begun, telling `callbacks`; a NULL among `needed` is a misuse.
template <typename Work, typename... Pointers>
velarc_status edit_telling(velarc_change* change, const velarc_events* callbacks, Work work,
                           const Pointers*... needed) noexcept
{
    // The order matters: the handle must exist before its messages can be used, and the pointers
    // are checked before `work` runs, because the work uses them unchecked. A misuse leaves the
    // plan as it was.
    if (change == nullptr)
        return VELARC_MISUSE;
    if (!change->open) {
        tell_if_possible(&change->messages, change->archive, "not begun: its begin failed");
        return VELARC_MISUSE;
    }
    if ((is_null(needed) || ...)) {
        tell_if_possible(&change->messages, change->archive, "a NULL pointer where one is needed");
        return VELARC_MISUSE;
    }
    return run_on(*change, callbacks, [&](Events& events) { return work(events, change->plan); });
}

// Runs an edit on a change begun, which tells nothing but its failure.
template <typename Work, typename... Pointers>
velarc_status edit(velarc_change* change, Work work, const Pointers*... needed) noexcept
{
    // Without callbacks the texts are dropped, but CallerEvents still keeps the first message for
    // the handle.
    return edit_telling(change, nullptr, work, needed...);
}

// Copies the bytes, so the caller's buffer need only last for the call. A size of 0 gives an empty
// vector, also from NULL.
std::vector<std::byte> bytes_of(const void* bytes, std::size_t size)
{
    const auto* first = static_cast<const std::byte*>(bytes);
    return {first, first + size};
}

// A C caller can pass any int, so a value outside the set gives nullopt, which velarc_change_begin
// answers with VELARC_MISUSE.
std::optional<EditMode> mode_of(int mode)
{
    switch (mode) {
    case VELARC_CHANGE_EDIT: return EditMode::edit;
    case VELARC_CHANGE_CREATE: return EditMode::create;
    case VELARC_CHANGE_CREATE_OR_REPLACE: return EditMode::create_or_replace;
    default: return std::nullopt;
    }
}

WriteOptions write_options(const velarc_change_options* options)
{
    WriteOptions writing;
    writing.quiet = true; // the caller draws its own progress
    writing.jobs = default_threads();
    if (options != nullptr) {
        writing.backup = options->backup != 0;
        writing.force = options->force != 0;
        // 0 jobs means the default: 0 keeps default_threads(), 3 gives 3. NULL options keep it
        // too.
        writing.jobs = options->jobs == 0 ? writing.jobs : options->jobs;
    }
    return writing;
}

} // namespace

extern "C" {

// Leaves a handle in `*change` even when it fails, so that velarc_change_message can tell why; the
// caller must still end that handle with commit or abort. `*change` is NULL only when the handle
// itself could not be allocated.
velarc_status velarc_change_begin(const char* archive, int mode, const velarc_change_options* options,
                                  velarc_change** change)
{
    if (change == nullptr)
        return VELARC_MISUSE;
    *change = new (std::nothrow) velarc_change;
    if (*change == nullptr)
        return VELARC_NO_MEMORY;
    velarc_change& begun = **change;
    const std::optional<EditMode> edit_mode = mode_of(mode);
    if (archive == nullptr || !edit_mode) {
        // The handle has no path yet, so the function's name stands as the message's subject.
        tell_if_possible(&begun.messages, "velarc_change_begin",
                         archive == nullptr ? "a NULL where a path is needed" : "a mode outside the set");
        return VELARC_MISUSE;
    }
    // This guard covers copying the path and setting the options, which come before run_on and its
    // own guards. Both must be in place by then: run_on names the archive in its messages, and
    // edit_begin works with the plan's options.
    const velarc_status status = guarded(&begun.messages, archive, [&] {
        begun.archive = archive;
        begun.plan.options = write_options(options);
        return run_on(begun, nullptr, [&](Events& events) {
            return edit_begin(events, begun.plan, begun.archive, *edit_mode);
        });
    });
    // Set only after success; until then edit_telling and commit answer VELARC_MISUSE.
    begun.open = status == VELARC_OK;
    return status;
}

velarc_status velarc_change_add_file(velarc_change* change, const char* path, const char* name)
{
    // Only `path` is required: a NULL name is passed on as nullopt, meaning that the caller gave
    // none.
    return edit(
        change,
        [&](Events& events, EditPlan& plan) {
            return edit_add_file(events, plan, path,
                                 name == nullptr ? std::nullopt : std::optional<std::string>(name));
        },
        path);
}

velarc_status velarc_change_add_bytes(velarc_change* change, const char* name, const void* bytes, size_t size)
{
    // With a size of 0, `bytes` may be NULL: `name`, which is checked anyway, takes its place in
    // the check. NULL with a size of 5 is a misuse.
    return edit(
        change,
        [&](Events& events, EditPlan& plan) {
            return edit_add_bytes(events, plan, name, bytes_of(bytes, size));
        },
        name, size == 0 ? name : bytes);
}

velarc_status velarc_change_replace_file(velarc_change* change, const char* name, const char* path)
{
    return edit(
        change, [&](Events& events, EditPlan& plan) { return edit_replace_file(events, plan, name, path); },
        name, path);
}

velarc_status velarc_change_replace_bytes(velarc_change* change, const char* name, const void* bytes,
                                          size_t size)
{
    return edit(
        change,
        [&](Events& events, EditPlan& plan) {
            return edit_replace_bytes(events, plan, name, bytes_of(bytes, size));
        },
        name, size == 0 ? name : bytes);
}

velarc_status velarc_change_remove(velarc_change* change, const char* name)
{
    return edit(
        change, [&](Events& events, EditPlan& plan) { return edit_remove(events, plan, name); }, name);
}

velarc_status velarc_change_rename(velarc_change* change, const char* old_name, const char* new_name)
{
    return edit(
        change, [&](Events& events, EditPlan& plan) { return edit_rename(events, plan, old_name, new_name); },
        old_name, new_name);
}

velarc_status velarc_change_update(velarc_change* change, const char* folder, const velarc_events* events)
{
    // The one edit before the commit that reports to the caller's callbacks while it runs.
    return edit_telling(
        change, events, [&](Events& told, EditPlan& plan) { return edit_update(told, plan, folder); },
        folder);
}

// Ends the handle whatever the outcome, even one whose begin failed, so the caller must not use or
// abort it afterwards. Its message goes with it: the reason for a failure reaches the caller only
// through `events` and the status.
velarc_status velarc_change_commit(velarc_change* change, const velarc_events* events)
{
    if (change == nullptr)
        return VELARC_MISUSE;
    const velarc_status status =
        change->open ? run_on(*change, events, [&](Events& told) { return edit_commit(told, change->plan); })
                     : VELARC_MISUSE;
    velarc_change_abort(change);
    return status;
}

void velarc_change_abort(velarc_change* change)
{
    // NULL is allowed, so a caller can abort whatever velarc_change_begin left, even after a
    // failed allocation.
    if (change == nullptr)
        return;
    // The lock goes with the plan's change, which tells nothing.
    delete change;
}

const char* velarc_change_message(const velarc_change* change)
{
    // A NULL handle is what velarc_change_begin leaves when it cannot allocate one, hence this
    // fixed text.
    return change == nullptr ? "out of memory" : change->messages.last();
}

} // extern "C"
