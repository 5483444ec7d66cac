// The POSIX backend for the process: its arguments, its name, and its
// standard streams (its end is in process_exit.cpp).
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

#include "system.h"

namespace {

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

void start_program()
{
    // A write beyond the file-size limit (ulimit -f) fails with EFBIG, as a
    // write to a full disk fails, instead of ending the process by a signal
    // with no report.
    std::signal(SIGXFSZ, SIG_IGN);
}

void start_process()
{
    start_program();
    // A write to a closed pipe is a failed console operation with a report,
    // not a death by signal.
    std::signal(SIGPIPE, SIG_IGN);
    hold_missing_standard_streams();
}

std::string module_name(std::string_view argument_0)
{
    return std::string(argument_0.substr(argument_0.rfind('/') + 1));
}

// The shell has split the line already; an empty argument stands for an
// empty pair of quotes, which never counts as an argument.
std::string argument_1(int argc, char** argv)
{
    for (int k = 1; k < argc; ++k)
        if (argv[k][0] != '\0')
            return argv[k];
    return {};
}

std::vector<std::string> arguments(int argc, char** argv)
{
    return {argv, argv + argc};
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

Handle standard_error()
{
    return started_without[STDERR_FILENO] ? -1 : STDERR_FILENO;
}

} // namespace sys
