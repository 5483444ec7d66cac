// The one handler of interrupts (SIGINT, SIGTERM, SIGHUP) in the POSIX
// backend (replacement.cpp): it removes the files that the process leaves
// only while it works, a replacement's leftovers and the files made ahead
// (made_ahead.cpp), and then ends the process as the signal would have.
#pragma once

namespace sys {

// Installs the handler, once; a signal that the process was started to
// ignore stays ignored (nohup).
void catch_interrupts();

// Removes the leftovers and the files made ahead, then raises `signal` with
// its default action, which ends the process once the signal is unblocked.
void end_by_interrupt(int signal);

// For the handler: whether `signal` came while this thread was between the
// creation of a file ahead and its slot's change. Then it waits, and ends
// the process once the slot is changed.
bool interrupt_deferred(int signal);

// Lets no file be made ahead or taken any more, waits for those under way,
// and removes those held. Async-signal-safe.
void remove_files_ahead();

} // namespace sys
