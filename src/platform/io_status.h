// The run's one I/O status: Status::ok while all is well, then the first
// failure's status. The console and the byte files record into it; the
// run's check (run.h) reads it.
#pragma once

#include "platform/status.h"

// Only io_status_reset clears it.
Status io_status();

// Records a failure, unless one is recorded already; Status::ok records
// nothing. Also for a failure that a tool decides on, such as a refused name.
void io_fail(Status status);

// Forgets the failure, at the start of a run.
void io_status_reset();
