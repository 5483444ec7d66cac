// The caller's callbacks of the C API as the engine's Events, and the
// status of the work's outcome.
#pragma once

#include <optional>
#include <string>

#include "engine/outcome.h"
#include "velarc.h"

// A missing callback, or missing callbacks, drop their text. Keeps the
// first message and the refusals told, for the status and the handle's message.
class CallerEvents final : public Events {
  public:
    explicit CallerEvents(const velarc_events* callbacks);

    void message(std::string_view subject, std::string_view what) override;
    void output(std::string_view text) override;
    bool progress(const Progress& where) override;
    void refusal(Refusal why) override;

    // "SUBJECT: WHAT" of the first message; "" when none came.
    const std::string& first_message() const { return first_message_; }
    std::optional<Refusal> first_refusal() const { return first_refusal_; }
    // Whether the work refused for `why` at any point, first or not.
    bool refused_for(Refusal why) const { return (refusals_ & bit_of(why)) != 0; }

  private:
    velarc_events callbacks_;
    std::string first_message_;
    std::optional<Refusal> first_refusal_;
    unsigned refusals_ = 0; // a bit for each kind told

    static unsigned bit_of(Refusal why) { return 1U << static_cast<unsigned>(why); }
};

// The status of an outcome: a refusal told apart by why, when the work said.
velarc_status status_of(Outcome outcome, std::optional<Refusal> why);

// The status of a one-shot command, whose statuses are its exit codes' (ok,
// problems, refused): only a held lock and a game changed behind velarc
// mod's back are told apart, whenever the work told them, since a command may
// refuse lesser things before it comes to the one that ends it.
velarc_status command_status(Outcome outcome, const CallerEvents& events);
