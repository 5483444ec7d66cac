// The Win32 backend for threads: system threads, slim reader/writer locks,
// condition variables and the processors that the process may run on.
#include <windows.h>

#include <bit>
#include <memory>

#include "system.h"

namespace sys {

struct Lock {
    SRWLOCK lock = SRWLOCK_INIT;
};

Lock* new_lock()
{
    return new Lock;
}

void delete_lock(Lock* lock)
{
    delete lock;
}

void acquire(Lock* lock)
{
    AcquireSRWLockExclusive(&lock->lock);
}

void release(Lock* lock)
{
    ReleaseSRWLockExclusive(&lock->lock);
}

struct Condition {
    CONDITION_VARIABLE condition = CONDITION_VARIABLE_INIT;
};

Condition* new_condition()
{
    return new Condition;
}

void delete_condition(Condition* condition)
{
    delete condition;
}

void wait(Condition* condition, Lock* lock)
{
    SleepConditionVariableSRW(&condition->condition, &lock->lock, INFINITE, 0);
}

void wake_one(Condition* condition)
{
    WakeConditionVariable(&condition->condition);
}

namespace {

struct Start {
    void (*body)(void*);
    void* argument;
};

DWORD WINAPI run_thread(LPVOID start)
{
    const std::unique_ptr<Start> taken(static_cast<Start*>(start));
    taken->body(taken->argument);
    return 0;
}

// The threads' work needs little stack; a small reservation leaves the
// 32-bit address space to the process.
constexpr SIZE_T stack_size = SIZE_T{512} << 10;

} // namespace

bool start_thread(void (*body)(void*), void* argument, Handle& thread)
{
    // The thread owns its start once it runs.
    auto* start = new Start{body, argument};
    const HANDLE started =
        CreateThread(nullptr, stack_size, run_thread, start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (started == nullptr) {
        delete start;
        return false;
    }
    thread = reinterpret_cast<Handle>(started);
    return true;
}

void join_thread(Handle thread)
{
    const auto handle = reinterpret_cast<HANDLE>(thread); // NOLINT(performance-no-int-to-ptr)
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
}

bool threads_take_any_work()
{
    return false;
}

unsigned processors_available()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0 || process == 0)
        return 1;
    return static_cast<unsigned>(std::popcount(static_cast<std::uintptr_t>(process)));
}

} // namespace sys
