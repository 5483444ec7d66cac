// Work beside the caller's on Windows: a thread of CreateThread.
#include <windows.h>

#include "platform/work_beside.h"

namespace {

DWORD WINAPI run_work(void* beside)
{
    WorkBeside::run(*static_cast<WorkBeside*>(beside));
    return 0;
}

} // namespace

WorkBeside::WorkBeside(std::function<void()> work) : work_(std::move(work))
{
    HANDLE thread = CreateThread(nullptr, 0, run_work, this, 0, nullptr);
    running_ = thread != nullptr;
    if (!running_) {
        work_();
        return;
    }
    thread_ = reinterpret_cast<std::intptr_t>(thread);
}

WorkBeside::~WorkBeside()
{
    wait();
}

void WorkBeside::wait()
{
    if (!running_)
        return;
    const auto thread = reinterpret_cast<HANDLE>(thread_);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    running_ = false;
}
