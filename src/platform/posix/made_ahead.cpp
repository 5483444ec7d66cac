// The POSIX backend for the files that jobs make ahead of a tool's turn: the
// slots that an interrupt empties, and the steps that change them.
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>

#include "interrupts.h"
#include "platform/file_jobs.h"
#include "system.h"

namespace {

// By slot, the name of the file held, for the handler; null when none.
std::array<std::atomic<const char*>, made_file_slots> held{};
// Set once an interrupt ends the process: no slot changes any more.
std::atomic<bool> ending{false};
// The threads inside a step, which the handler waits for. This thread's own
// step it cannot wait for: an interrupt there waits for the step's end.
std::atomic<int> stepping{0};
thread_local volatile std::sig_atomic_t stepping_here = 0;
thread_local volatile std::sig_atomic_t deferred = 0;

// Runs `step`, which makes or removes a file and changes its slot, as one:
// the handler sees none or both. Once the process is ending, the thread
// waits for its end instead.
template <typename Step> auto as_one(Step step)
{
    stepping_here = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    stepping.fetch_add(1);
    if (ending.load()) {
        stepping.fetch_sub(1);
        for (;;)
            ::pause();
    }
    const auto result = step();
    stepping.fetch_sub(1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    stepping_here = 0;
    if (deferred != 0)
        sys::end_by_interrupt(deferred);
    return result;
}

} // namespace

namespace sys {

bool interrupt_deferred(int signal)
{
    if (stepping_here == 0)
        return false;
    deferred = signal;
    return true;
}

void remove_files_ahead()
{
    ending.store(true);
    while (stepping.load() != 0) {
    }
    for (const std::atomic<const char*>& name : held)
        if (const char* file = name.load())
            ::unlink(file);
}

Status create_ahead(std::size_t slot, const std::string& name, Handle& handle)
{
    catch_interrupts();
    return as_one([&] {
        bool positionable = false;
        const Status status = open(name, OpenMode::create_new, handle, positionable);
        if (status == Status::ok)
            held.at(slot).store(name.c_str());
        return status;
    });
}

void keep_ahead(std::size_t slot)
{
    as_one([&] { return held.at(slot).exchange(nullptr); });
}

void remove_ahead(std::size_t slot)
{
    as_one([&] {
        if (const char* file = held.at(slot).load())
            ::unlink(file);
        return held.at(slot).exchange(nullptr);
    });
}

} // namespace sys
