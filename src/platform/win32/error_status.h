// The failure that the last call of the system on this thread left, as a
// status. Private to the backend.
#pragma once

#include "platform/status.h"

namespace sys {

// The system's code; never one that reads as success, even where the system
// left none.
Status last_error();

// Whether the last failure found nothing at the name: neither the file nor
// the folder on its way.
bool nothing_there();

} // namespace sys
