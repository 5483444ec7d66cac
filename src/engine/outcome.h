// How velarc's work tells its caller what happened. The work never prints
// and never exits: each piece of it returns an Outcome, and tells what it
// finds on the way through the caller's Events. The command line prints
// those as it always has; a library caller keeps them.
#pragma once

#include <cstdint>
#include <string_view>

// The end of one piece of work: a closed set. The command line's exit code
// is exit_code(outcome).
enum class Outcome {
    ok,        // done
    problems,  // problems found, or the work done in part (exit 1)
    refused,   // nothing done: a usage error, or an archive that cannot be read at all (exit 2)
    cancelled, // stopped by the caller through Events::progress: nothing changed, nothing left behind
    no_memory, // out of memory: nothing changed
};

// 0, 1 or 2, as velarc's commands exit; cancelled and no_memory give 2.
constexpr int exit_code(Outcome outcome)
{
    switch (outcome) {
    case Outcome::ok:
        return 0;
    case Outcome::problems:
        return 1;
    default:
        return 2;
    }
}

// Where the work of a copy stands: bytes done of the total, and the entry
// whose bytes are copied now.
struct Progress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::string_view entry;
};

// What the work tells while it runs. The work calls these from one thread
// at a time (work on several threads takes one lock for them), and never
// keeps a view that it passes beyond the call.
class Events {
public:
    virtual ~Events() = default;
    // A message about SUBJECT (a path or an archive's name, as given, raw):
    // the command line prints "velarc: SUBJECT: WHAT" on standard error, the
    // subject shown as shown_path shows it.
    virtual void message(std::string_view subject, std::string_view what) = 0;
    // The text of the result, in pieces: what the command line writes to
    // standard output (list lines, JSON).
    virtual void output(std::string_view text) = 0;
    // A copy has moved on. Returning false cancels the work.
    virtual bool progress(const Progress& where)
    {
        (void)where;
        return true;
    }
};
