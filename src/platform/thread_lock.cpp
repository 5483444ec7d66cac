#include "platform/thread_lock.h"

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

const void* this_thread()
{
    // Each running thread has its own, at its own address.
    thread_local const char marker = 0;
    return &marker;
}
