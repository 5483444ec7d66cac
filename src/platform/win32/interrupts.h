// The one console handler of the Win32 backend (replacement.cpp), for
// Ctrl-C, Ctrl-Break and a console's close: it runs on a thread of its own,
// removes the files that the process leaves only while it works, a
// replacement's leftovers and the files made ahead (made_ahead.cpp), and
// lets the system end the process.
#pragma once

namespace sys {

// Installs the handler, once.
void catch_interrupts();

// Lets no file be made ahead or taken any more, waits for those under way,
// and removes those held.
void remove_files_ahead();

} // namespace sys
