// The POSIX backend for the process: its arguments, its name, its standard
// streams and its end.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/command_line.h"
#include "platform/system.h"

namespace {

std::string program_name;
std::vector<std::string> arguments;

// Standard input, output and error, for each whether the process started
// without it. Such a descriptor is held by /dev/null, since the next file
// opened would take its number and console text would go into that file (a
// damaged archive); the stream itself stays unusable, as it came.
std::array<bool, 3> started_without{};

void hold_missing_standard_streams()
{
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        started_without[static_cast<std::size_t>(fd)] = true;
        // Every lower descriptor is open, so this one is the lowest free.
        ::open("/dev/null", O_RDWR);
    }
}

} // namespace

namespace sys {

void start(int argc, char** argv)
{
    // A write to a closed pipe is a failed console operation with a report,
    // not a death by signal.
    std::signal(SIGPIPE, SIG_IGN);
    hold_missing_standard_streams();
    const std::string_view path = argc > 0 && argv[0] != nullptr ? argv[0] : "";
    program_name = path.substr(path.rfind('/') + 1);
    arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// -1 for a stream that the process started without: every use fails with EBADF.
Handle standard_input()
{
    return started_without[STDIN_FILENO] ? -1 : STDIN_FILENO;
}

Handle standard_output()
{
    return started_without[STDOUT_FILENO] ? -1 : STDOUT_FILENO;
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
