// Failures of the backend's calls on demand, for the unit tests of what the
// layer does when a call fails (after SQLite's overridable system calls).
// Only a test that links the layer sets them; nothing in the tools does.
// Private to the layer.
#pragma once

#include <optional>

#include "platform/status.h"

namespace sys {

// held_open's "failure" is a file held open by another program; lock_file
// is the operating-system lock on a replacement's lock, the writer's or a
// later velarc's that finds it.
enum class Call { create_new, write, flush, link, rename_over, held_open, lock_file };

// The `nth` call of `call` from now on (1 the next) fails with `status`
// without being made; 0 makes none fail.
void fail_call(Call call, int nth, Status status);

// The `nth` call of `call` from now on first runs `stop`, and then is made
// (or fails as planned): a probe waits there, so that a test can kill it or
// race it at exactly that step.
void stop_before_call(Call call, int nth, void (*stop)());

// Whether a failure of `call` is still to come: then a backend takes the way
// that makes that call, such as writes rather than a copy inside the kernel.
bool failure_planned(Call call);

// Counts a call that a backend is about to make: the status that it must
// fail with instead, when its turn has come.
std::optional<Status> injected_failure(Call call);

} // namespace sys
