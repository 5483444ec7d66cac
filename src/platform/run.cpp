/*
 * Frames a tool's run: it resets the shared I/O status and console, notes the module's name, and
 * leaves through one exit. A failed check queues its report as console text, then takes that same
 * exit. The name is kept at the start because the report needs it later.
 */
#include "platform/run.h"

#include <array>
#include <cstdio>

#include "console_buffer.h"
#include "name_limit.h"
#include "platform/console.h"
#include "system.h"

namespace {

std::string module;
RunExit exit_hook = nullptr;

} // namespace

void start_program()
{
    sys::start_program();
}

void start_run(const char* argument_0)
{
    io_status_reset();
    limit_names_to_the_tools();
    sys::start_process();
    module = sys::module_name(argument_0 != nullptr ? argument_0 : "");
    console_reset();
}

void end_run(int exit_code)
{
    console_flush();
    // Runs after the flush, so pending text is out even if the hook throws; if it returns, the
    // process still ends.
    if (exit_hook != nullptr)
        exit_hook(exit_code);
    sys::exit_process(exit_code);
}

// None of the status texts ends with a dot, so the report adds one.
std::string failure_report(Status status, std::string_view module_name, std::uint32_t place)
{
    // Eight hex digits and the terminator: 0x1A2B reads "00001A2B".
    std::array<char, 9> place_digits{};
    std::snprintf(place_digits.data(), place_digits.size(), "%08X", place);
    return "Exception EInOutError in module " + std::string(module_name) + " at " + place_digits.data() +
           ".\n" + status_text(status) + ".\r\n";
}

void io_check(std::uint32_t place)
{
    if (io_status() == Status::ok)
        return;
    console_write(failure_report(io_status(), module, place));
    end_run(1);
}

void set_run_exit(RunExit run_exit)
{
    exit_hook = run_exit;
}
