/*
 * Passes a standard stream's handle to the backend's own terminal test.
 */
#include "platform/terminal.h"

#include "system.h"

bool standard_error_is_terminal()
{
    return sys::is_terminal(sys::standard_error());
}

bool standard_output_is_terminal()
{
    return sys::is_terminal(sys::standard_output());
}
