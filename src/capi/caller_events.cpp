/*
 * Passes the work's events on to a C caller's callbacks and turns the work's outcome into a
 * velarc_status. While the work runs, CallerEvents keeps the first message, the first refusal and
 * a bit for each refusal told, whether or not a callback is set. Once it ends, status_of or
 * command_status reads an outcome together with those refusals.
 */
#include "capi/caller_events.h"

namespace {

constexpr velarc_events no_callbacks{};

velarc_status status_of_refusal(Refusal why)
{
    switch (why) {
    case Refusal::locked: return VELARC_LOCKED;
    case Refusal::not_found: return VELARC_NOT_FOUND;
    case Refusal::name_refused: return VELARC_NAME_REFUSED;
    case Refusal::game_changed: return VELARC_GAME_CHANGED;
    case Refusal::not_an_archive: return VELARC_NOT_AN_ARCHIVE;
    }
    return VELARC_REFUSED;
}

// Only these outcomes let a refusal's reason replace the plain status: work that told a held lock
// and was then cancelled still gives VELARC_CANCELLED.
bool refuses(Outcome outcome)
{
    return outcome == Outcome::problems || outcome == Outcome::refused;
}

} // namespace

CallerEvents::CallerEvents(const velarc_events* callbacks)
    : callbacks_(callbacks == nullptr ? no_callbacks : *callbacks)
{
}

void CallerEvents::message(std::string_view subject, std::string_view what)
{
    if (first_message_.empty())
        first_message_ = std::string(subject) + ": " + std::string(what);
    // A string_view need not end with a zero byte, so the callback gets copies, which last only
    // until it returns.
    if (callbacks_.message != nullptr)
        callbacks_.message(callbacks_.context, std::string(subject).c_str(), std::string(what).c_str());
}

void CallerEvents::output(std::string_view text)
{
    if (callbacks_.output != nullptr)
        callbacks_.output(callbacks_.context, text.data(), text.size());
}

bool CallerEvents::progress(const Progress& where)
{
    // Without a callback the answer is the same as for a nonzero return.
    return callbacks_.progress == nullptr || callbacks_.progress(callbacks_.context, where.done, where.total,
                                                                 std::string(where.entry).c_str()) != 0;
}

void CallerEvents::refusal(Refusal why)
{
    if (!first_refusal_)
        first_refusal_ = why;
    refusals_ |= bit_of(why);
}

velarc_status status_of(Outcome outcome, std::optional<Refusal> why)
{
    if (why && refuses(outcome))
        return status_of_refusal(*why);
    switch (outcome) {
    case Outcome::ok: return VELARC_OK;
    case Outcome::problems: return VELARC_PROBLEMS;
    case Outcome::refused: return VELARC_REFUSED;
    case Outcome::cancelled: return VELARC_CANCELLED;
    case Outcome::no_memory: return VELARC_NO_MEMORY;
    }
    return VELARC_REFUSED;
}

velarc_status command_status(Outcome outcome, const CallerEvents& events)
{
    // The held lock comes first when both were told; other reasons, such as not_found, leave the
    // outcome's plain status.
    for (const Refusal why : {Refusal::locked, Refusal::game_changed})
        if (events.refused_for(why))
            return status_of(outcome, why);
    return status_of(outcome, std::nullopt);
}
