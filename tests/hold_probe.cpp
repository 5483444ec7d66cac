// Holds a file open as a running game holds its archive, for reading and
// shared for reading only, while it runs a command, so that the end-to-end
// tests see what the tools do beside it:
//
//   hold_probe [--lock] FILE PROGRAM [ARGUMENT...]
//
// With --lock, FILE is held as a live velarc holds its lock: on POSIX also
// with an open-file-description lock on the whole file (on Windows the open
// handle is that hold). Exits with the program's exit code, or 125 when FILE
// cannot be opened or locked or the program cannot be run. The program's
// streams are the probe's own.
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

constexpr int cannot = 125;

// Runs `argv[0]` with its arguments and waits for it: its exit code.
int run(char** argv)
{
#ifdef _WIN32
    const intptr_t code = _spawnv(_P_WAIT, argv[0], argv);
    return code < 0 ? cannot : static_cast<int>(code);
#else
    const pid_t child = ::fork();
    if (child == 0) {
        ::execv(argv[0], argv);
        ::_exit(cannot);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return cannot;
    return WEXITSTATUS(status);
#endif
}

} // namespace

int main(int argc, char** argv)
{
    const bool lock = argc > 1 && std::strcmp(argv[1], "--lock") == 0;
    if (lock) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fputs("usage: hold_probe [--lock] FILE PROGRAM [ARGUMENT...]\n", stderr);
        return cannot;
    }
#ifdef _WIN32
    const HANDLE held = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
#else
    const int held = ::open(argv[1], lock ? O_RDWR : O_RDONLY);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (held < 0 || (lock && ::fcntl(held, F_OFD_SETLK, &whole) != 0)) {
#endif
        std::fputs("hold_probe: cannot open the file\n", stderr);
        return cannot;
    }
    const int code = run(argv + 2);
#ifdef _WIN32
    CloseHandle(held);
#else
    ::close(held);
#endif
    return code;
}
