// The C run-time writes LF as CR LF on a stream in text mode; file systems on
// Windows compare names without regard to case.
#include "platform/host.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

void set_binary_standard_output()
{
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

bool file_names_ignore_case()
{
    return true;
}
