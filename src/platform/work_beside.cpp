/*
 * Runs the given work on its own thread or, failing that, within the constructor; the destructor
 * waits for a thread still running.
 */
#include "platform/work_beside.h"

#include <utility>

#include "system.h"

WorkBeside::WorkBeside(std::function<void()> work) : work_(std::move(work))
{
    running_ = sys::threads_take_any_work() && sys::start_thread(run, this, thread_);
    if (!running_)
        work_();
}

WorkBeside::~WorkBeside()
{
    wait();
}

void WorkBeside::run(void* beside)
{
    static_cast<WorkBeside*>(beside)->work_();
}

void WorkBeside::wait()
{
    if (running_)
        sys::join_thread(thread_);
    // Keeps the destructor from joining the thread again after an explicit wait().
    running_ = false;
}
