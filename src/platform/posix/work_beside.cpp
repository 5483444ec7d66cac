// Work beside the caller's on POSIX: a pthread.
#include <pthread.h>

#include "platform/work_beside.h"

namespace {

void* run_work(void* beside)
{
    WorkBeside::run(*static_cast<WorkBeside*>(beside));
    return nullptr;
}

} // namespace

// If no thread can be made, the work is done here before the constructor returns, and wait() has
// nothing to join.
WorkBeside::WorkBeside(std::function<void()> work) : work_(std::move(work))
{
    pthread_t thread{};
    running_ = ::pthread_create(&thread, nullptr, run_work, this) == 0;
    if (!running_) {
        work_();
        return;
    }
    thread_ = static_cast<std::intptr_t>(thread);
}

WorkBeside::~WorkBeside()
{
    wait();
}

void WorkBeside::wait()
{
    if (running_)
        ::pthread_join(static_cast<pthread_t>(thread_), nullptr);
    // The destructor waits again after an explicit wait(), and joining a thread twice is
    // undefined.
    running_ = false;
}
