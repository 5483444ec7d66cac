// The POSIX backend for threads: POSIX threads, mutexes, condition variables
// and the processors that the process may run on.
#include <pthread.h>
#include <sched.h>

#include <memory>

#include "system.h"

namespace sys {

struct Lock {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
};

Lock* new_lock()
{
    return new Lock;
}

void delete_lock(Lock* lock)
{
    pthread_mutex_destroy(&lock->mutex);
    delete lock;
}

void acquire(Lock* lock)
{
    pthread_mutex_lock(&lock->mutex);
}

void release(Lock* lock)
{
    pthread_mutex_unlock(&lock->mutex);
}

struct Condition {
    pthread_cond_t condition = PTHREAD_COND_INITIALIZER;
};

Condition* new_condition()
{
    return new Condition;
}

void delete_condition(Condition* condition)
{
    pthread_cond_destroy(&condition->condition);
    delete condition;
}

void wait(Condition* condition, Lock* lock)
{
    pthread_cond_wait(&condition->condition, &lock->mutex);
}

void wake_one(Condition* condition)
{
    pthread_cond_signal(&condition->condition);
}

namespace {

struct Start {
    void (*body)(void*);
    void* argument;
};

void* run_thread(void* start)
{
    const std::unique_ptr<Start> taken(static_cast<Start*>(start));
    taken->body(taken->argument);
    return nullptr;
}

// The threads' work needs little stack; a small reservation leaves the
// address space to the process where it is bounded.
constexpr std::size_t stack_size = std::size_t{512} << 10;

} // namespace

bool start_thread(void (*body)(void*), void* argument, Handle& thread)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_attr_setstacksize(&attributes, stack_size);
    // The thread owns its start once it runs.
    auto* start = new Start{body, argument};
    pthread_t started{};
    const bool ok = pthread_create(&started, &attributes, run_thread, start) == 0;
    pthread_attr_destroy(&attributes);
    if (!ok) {
        delete start;
        return false;
    }
    thread = static_cast<Handle>(started);
    return true;
}

void join_thread(Handle thread)
{
    pthread_join(static_cast<pthread_t>(thread), nullptr);
}

bool threads_take_any_work()
{
    return true;
}

unsigned processors_available()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<unsigned>(count) : 1U;
}

} // namespace sys
