/*
 * Hands the question to the system layer, so callers need not include system.h.
 */
#include "platform/device_names.h"

#include "system.h"

bool device_names_reserved()
{
    return sys::device_names_reserved();
}
