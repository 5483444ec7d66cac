// Failures of the backend's calls on demand, for the unit tests of what the
// layer does when a call fails (after SQLite's overridable system calls).
// Only a test that links the layer sets them; nothing in the tools does.
// Private to the layer.
#pragma once

#include <optional>

#include "platform/status.h"

namespace sys {

// held_open's "failure" is a file held open by another program.
enum class Call { create_new, write, flush, link, rename_over, held_open };

// The `nth` call of `call` from now on (1 the next) fails with `status`
// without being made; 0 makes none fail.
void fail_call(Call call, int nth, Status status);

// Whether a failure of `call` is still to come: then a backend takes the way
// that makes that call, such as writes rather than a copy inside the kernel.
bool failure_planned(Call call);

// Counts a call that a backend is about to make: the status that it must
// fail with instead, when its turn has come.
std::optional<Status> injected_failure(Call call);

} // namespace sys
