// How velarc's work tells its caller what happened. The work never prints
// and never exits: each piece of it returns an Outcome, and tells what it
// finds on the way through the caller's Events. The command line prints
// those as it always has; a library caller keeps them.
#pragma once

#include <cstdint>
#include <functional>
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
    case Outcome::ok: return 0;
    case Outcome::problems: return 1;
    default: return 2;
    }
}

// Why the work refused, for a caller that tells refusals apart without
// reading the messages' words (the C API's statuses): the command line's
// exit code is the outcome's alone. Told through Events::refusal where the
// work refuses, the first one meant.
enum class Refusal {
    locked,         // another change holds the archive, or a stopped one left its lock
    not_found,      // no such file, or no entry of the name
    name_refused,   // a name that velarc refuses, or one that gives an entry's file already
    game_changed,   // velarc mod finds the game changed behind its back: rebase or restore
    not_an_archive, // too short for a count, or a directory that runs past the file's end
};

// Where the work of a copy stands: bytes done of the total, and the entry
// whose bytes are copied now. A copy tells its start (done 0), each piece,
// and its end (`ended`), after which a line that shows it goes; a piece of
// work may make several copies one after the other.
struct Progress {
    std::uint64_t done = 0;
    std::uint64_t total = 0; // 0 when no one asked for it to be counted (--quiet): nothing to show
    std::string_view entry;
    bool ended = false;
};

// What the work tells while it runs. The work calls these only from the
// thread that runs it: its helper threads (extract's writers, the readers
// ahead of a new archive) read and write bytes and tell nothing, so the
// calls come one at a time without a lock. No view that it passes is kept
// beyond the call.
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
    // A copy has moved on. Returning false cancels the work: it stops at the
    // next piece, a change leaves nothing changed and nothing behind, and the
    // work gives Outcome::cancelled. The return of an `ended` call counts
    // for nothing.
    virtual bool progress(const Progress& where)
    {
        (void)where;
        return true;
    }
    // Why the work refuses, told beside the message that says it.
    virtual void refusal(Refusal why) { (void)why; }
};

// Runs a piece of work and gives its outcome; running out of memory inside
// it is told as "out of memory" about `subject` and gives no_memory, so that
// no std::bad_alloc reaches the caller. Every caller of the works goes
// through it.
Outcome guarded(Events& events, std::string_view subject, const std::function<Outcome()>& work);
