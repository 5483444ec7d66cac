#include "platform/thread_lock.h"

#include <atomic>

#include "system.h"

ThreadLock::ThreadLock() : lock_(sys::new_lock(), sys::delete_lock) {}

HeldLock::HeldLock(ThreadLock& lock) : lock_(lock)
{
    sys::acquire(lock_.lock_.get());
}

HeldLock::~HeldLock()
{
    sys::release(lock_.lock_.get());
}

std::uint64_t this_thread()
{
    // Counted, not an address: a thread that starts where a finished one
    // stood, at its addresses, gets a number of its own.
    static std::atomic<std::uint64_t> started{0};
    thread_local const std::uint64_t number = ++started;
    return number;
}
