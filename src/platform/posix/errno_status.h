// The one table from errno values to statuses.
#pragma once

#include "platform/status.h"

namespace sys {

Status status_from_errno(int error);

} // namespace sys
