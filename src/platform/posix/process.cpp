// The POSIX backend for the process: its arguments, its name and its end.
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/command_line.h"
#include "platform/system.h"

namespace {
std::string program_name;
std::vector<std::string> arguments;
} // namespace

namespace sys {

void start(int argc, char** argv)
{
    // A write to a closed pipe is a failed console operation with a report,
    // not a death by signal.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string_view path = argc > 0 && argv[0] != nullptr ? argv[0] : "";
    program_name = path.substr(path.rfind('/') + 1);
    arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string module_name()
{
    return program_name;
}

void exit_process(int exit_code)
{
    std::exit(exit_code);
}

} // namespace sys

// The shell has split the line already; an empty argument stands for an
// empty pair of quotes, which never counts as an argument.
std::string command_line_argument_1()
{
    for (const std::string& argument : arguments)
        if (!argument.empty())
            return argument;
    return {};
}
