// POSIX streams pass bytes unchanged, and file names are case-sensitive.
#include "platform/host.h"

void set_binary_standard_output() {}

bool file_names_ignore_case()
{
    return false;
}
