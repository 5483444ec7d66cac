// The run of a tool: its start, the one I/O status with its check, the failure
// report and the end of the process.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/io_status.h"
#include "platform/status.h"

// Sets up the process of a program that is no tool (velarc), first in main():
// a write beyond the file-size limit then fails (file_too_large) as a write
// to a full disk does, instead of ending the process. start_run does it too.
void start_program();

// Starts a run of the program whose path argument 0 gives (main()'s argv[0],
// which may be null): resets the status and the console, and holds the byte
// files to names of at most the system's longest path. Call first.
void start_run(const char* argument_0);

// Writes out pending console text (a failure there is not reported) and ends
// the process with `exit_code`.
[[noreturn]] void end_run(int exit_code);

// Ends the run with the failure report and exit code 1 when the status is not
// ok. `place` identifies the check site in the report.
void io_check(std::uint32_t place);

// The two-line report for `status` raised at `place` in `module`.
std::string failure_report(Status status, std::string_view module, std::uint32_t place);

// How end_run leaves: by default the process ends. A test or fuzz harness
// installs a function that throws instead, to get control back.
using RunExit = void (*)(int exit_code);
void set_run_exit(RunExit run_exit);
