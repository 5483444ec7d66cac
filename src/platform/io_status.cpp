#include "platform/io_status.h"

#include <atomic>

namespace {

// Atomic because work beside the main thread (a hash, a reader ahead) may
// use the byte files, which record into it, while the main thread does.
std::atomic<Status> current_status = Status::ok;

} // namespace

Status io_status()
{
    return current_status.load(std::memory_order_relaxed);
}

void io_fail(Status status)
{
    Status none = Status::ok;
    if (status != Status::ok)
        current_status.compare_exchange_strong(none, status, std::memory_order_relaxed);
}

void io_status_reset()
{
    current_status.store(Status::ok, std::memory_order_relaxed);
}
