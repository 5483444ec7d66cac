// velarc's Events: what the work tells, printed as velarc prints it.
// Messages go to standard error as "velarc: SUBJECT: WHAT", SUBJECT shown as
// shown_path shows it, so that no byte of it reaches a terminal raw; output
// goes to standard output; the progress of a copy that lasts shows on a
// terminal as one line on standard error.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/outcome.h"

class Printer : public Events {
  public:
    // `quiet` (or standard error that is not a terminal) keeps the progress line away.
    explicit Printer(bool quiet);
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;
    ~Printer() override;

    void message(std::string_view subject, std::string_view what) override;
    void output(std::string_view text) override;
    // Once a copy has taken longer than about a second, the line with the
    // bytes done of the total, the rate and the entry at work, rewritten at
    // most five times a second and cleared at the copy's end.
    bool progress(const Progress& where) override;

  private:
    using Clock = std::chrono::steady_clock;
    void show(const Progress& where, Clock::time_point now);
    void clear();

    bool line_allowed_;
    bool counting_ = false; // a copy has begun and not ended
    Clock::time_point start_;
    Clock::time_point shown_;
    std::size_t shown_width_ = 0; // of the line on the screen, 0 when there is none
};

// Runs `work` with a Printer, out of memory told about `subject`, and gives
// velarc's exit code for its outcome.
int run_printed(std::string_view subject, bool quiet, const std::function<Outcome(Events& events)>& work);
