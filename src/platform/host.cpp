/*
 * Passes each call straight to the system's backend, keeping no state and checking no result on
 * the way.
 */
#include "platform/host.h"

#include "system.h"

void set_binary_standard_output()
{
    sys::set_binary_standard_output();
}

bool standard_error_is_terminal()
{
    return sys::is_terminal(sys::standard_error());
}

bool file_names_ignore_case()
{
    return sys::file_names_ignore_case();
}

bool device_names_reserved()
{
    return sys::device_names_reserved();
}
