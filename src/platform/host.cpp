#include "platform/host.h"

#include "system.h"

void set_binary_standard_output()
{
    sys::set_binary_standard_output();
}

bool file_names_ignore_case()
{
    return sys::file_names_ignore_case();
}
