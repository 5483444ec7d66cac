#include "platform/run.h"

#include <array>
#include <charconv>
#include <cstdio>

#include "platform/console.h"
#include "platform/console_buffer.h"
#include "platform/system.h"

namespace {

int current_status = 0;
RunExit exit_hook = nullptr;

std::string status_text(int code)
{
    switch (code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    default: return "I/O error " + std::to_string(code);
    }
}

} // namespace

void start_run(int argc, char** argv)
{
    current_status = 0;
    console_reset();
    sys::start(argc, argv);
}

void end_run(int exit_code)
{
    console_flush();
    if (exit_hook != nullptr)
        exit_hook(exit_code);
    sys::exit_process(exit_code);
}

int io_status()
{
    return current_status;
}

void io_fail(int status)
{
    if (current_status == 0)
        current_status = status;
}

std::string failure_report(int status, std::string_view module, std::uint32_t place)
{
    std::array<char, 9> place_digits{};
    std::snprintf(place_digits.data(), place_digits.size(), "%08X", place);
    std::string text = status_text(status);
    if (!text.ends_with('.'))
        text += '.';
    return "Exception EInOutError in module " + std::string(module) + " at " + place_digits.data() + ".\n" +
           text + "\r\n";
}

void io_check(std::uint32_t place)
{
    if (current_status == 0)
        return;
    console_write(failure_report(current_status, sys::module_name(), place));
    end_run(1);
}

void set_run_exit(RunExit run_exit)
{
    exit_hook = run_exit;
}
