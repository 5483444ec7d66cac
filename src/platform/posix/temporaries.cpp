// The POSIX backend's one list of the process's temporary files, and the one
// handler of interrupts (SIGINT, SIGTERM, SIGHUP), which removes the files
// listed and then ends the process as the signal would have.
#include "temporaries.h"

#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "errno_status.h"
#include "platform/file_jobs.h"
#include "system.h"

namespace {

// The places on the list: one for each slot of the files made ahead, then
// those of the files listed by name, a replacement's and the programs' own.
constexpr std::size_t named_places = 8;
constexpr std::size_t places = made_file_slots + named_places;

// By place, the file's name, and for the handler the name's characters,
// null while the place is free. Only a step changes them.
std::array<std::string, places> names;
std::array<std::atomic<const char*>, places> listed{};
// Steps on several threads take and free the named places under it.
pthread_mutex_t named_guard = PTHREAD_MUTEX_INITIALIZER;

// Set once an interrupt ends the process: the list changes no more.
std::atomic<bool> ending{false};
// The threads inside a step, which the handler waits for. This thread's own
// step it cannot wait for: an interrupt there waits for the step's end.
std::atomic<int> stepping{0};
thread_local volatile std::sig_atomic_t stepping_here = 0;
thread_local volatile std::sig_atomic_t deferred = 0;

constexpr std::array interrupts{SIGINT, SIGTERM, SIGHUP};

// Removes the files listed, once every step under way is done; none starts
// any more. Async-signal-safe.
void remove_listed()
{
    ending.store(true);
    while (stepping.load() != 0) {
    }
    for (const std::atomic<const char*>& name : listed)
        if (const char* file = name.load())
            ::unlink(file);
}

// The handler's work outside it too, for a signal deferred to a step's end:
// in the handler the signal stays blocked until it returns, and then ends
// the process as it would have without the handler.
void end_by_interrupt(int signal)
{
    remove_listed();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// A signal handler, with the C linkage that the system calls it by, and
// no linkage beyond this file.
extern "C" {
static void remove_listed_and_end(int signal)
{
    if (stepping_here != 0)
        deferred = signal;
    else
        end_by_interrupt(signal);
}
}

// Installs the handler, once; a signal that the process was started to
// ignore stays ignored (nohup).
void catch_interrupts()
{
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = remove_listed_and_end;
        sigemptyset(&action.sa_mask);
        for (const int signal : interrupts)
            sigaddset(&action.sa_mask, signal);
        for (const int signal : interrupts) {
            struct sigaction old {};
            if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
                ::sigaction(signal, &action, nullptr);
        }
        return true;
    }();
    static_cast<void>(installed);
}

// Runs `step`, which makes, renames or removes a file and changes the list,
// as one: the handler sees neither or both. Once the process is ending, the
// thread waits for its end instead. Errno stays as the step left it.
template <typename Step> auto as_one(Step step)
{
    catch_interrupts();
    stepping_here = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    stepping.fetch_add(1);
    if (ending.load()) {
        stepping.fetch_sub(1);
        for (;;)
            ::pause();
    }
    const auto result = step();
    const int error = errno;
    stepping.fetch_sub(1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    stepping_here = 0;
    if (deferred != 0)
        end_by_interrupt(deferred);
    errno = error;
    return result;
}

void list(std::size_t place, const std::string& name)
{
    names.at(place) = name;
    listed.at(place).store(names.at(place).c_str());
}

// Takes `name` off the list where it is listed by name.
void unlist_named(const std::string& name)
{
    ::pthread_mutex_lock(&named_guard);
    for (std::size_t place = made_file_slots; place < places; ++place)
        if (listed[place].load() != nullptr && names[place] == name)
            listed[place].store(nullptr);
    ::pthread_mutex_unlock(&named_guard);
}

Status failed()
{
    return sys::status_from_errno(errno);
}

} // namespace

namespace sys {

Status make_listed(const std::string& name, const std::function<Status()>& make)
{
    return as_one([&] {
        ::pthread_mutex_lock(&named_guard);
        std::size_t place = made_file_slots;
        while (place < places && listed[place].load() != nullptr)
            ++place;
        Status status = Status::too_many_open_files;
        if (place < places && (status = make()) == Status::ok)
            list(place, name);
        ::pthread_mutex_unlock(&named_guard);
        return status;
    });
}

Status create_temporary(const std::string& name, Handle& handle)
{
    return make_listed(name, [&] {
        bool positionable = false;
        return open(name, OpenMode::create_new, handle, positionable);
    });
}

Status rename(const std::string& from, const std::string& to)
{
    return as_one([&] {
        if (std::rename(from.c_str(), to.c_str()) != 0)
            return failed();
        // The file listed at `to` is gone, replaced.
        unlist_named(from);
        unlist_named(to);
        return Status::ok;
    });
}

Status remove(const std::string& name)
{
    return as_one([&] {
        if (::unlink(name.c_str()) != 0 && errno != ENOENT)
            return failed();
        unlist_named(name);
        return Status::ok;
    });
}

Status create_ahead(std::size_t slot, const std::string& name, Handle& handle)
{
    return as_one([&] {
        bool positionable = false;
        const Status status = open(name, OpenMode::create_new, handle, positionable);
        if (status == Status::ok)
            list(slot, name);
        return status;
    });
}

void keep_ahead(std::size_t slot)
{
    as_one([&] { return listed.at(slot).exchange(nullptr); });
}

void remove_ahead(std::size_t slot)
{
    as_one([&] {
        if (const char* file = listed.at(slot).load())
            ::unlink(file);
        return listed.at(slot).exchange(nullptr);
    });
}

} // namespace sys
