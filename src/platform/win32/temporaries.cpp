// The Win32 backend's one list of the process's temporary files, and the one
// console handler, for Ctrl-C, Ctrl-Break and a console's close: it runs on
// a thread of its own, removes the files listed and lets the system end the
// process.
#include "temporaries.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <utility>

#include "error_status.h"
#include "platform/file_jobs.h"
#include "system.h"
#include "wide_names.h"

namespace {

// The places on the list: one for each slot of the files made ahead, then
// those of the files listed by name, a replacement's and the programs' own.
constexpr std::size_t named_places = 8;
constexpr std::size_t places = made_file_slots + named_places;

// By place, the file's name and its wide name, and for the handler the wide
// name's characters, null while the place is free. Only a step changes them.
std::array<std::string, places> names;
std::array<std::wstring, places> wide_names;
std::array<std::atomic<const wchar_t*>, places> listed{};
// Steps on several threads take and free the named places under it.
SRWLOCK named_guard = SRWLOCK_INIT;

// Set once the handler ends the process: the list changes no more.
std::atomic<bool> ending{false};
// The threads inside a step, which the handler waits for.
std::atomic<int> stepping{0};

BOOL WINAPI remove_listed(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    ending.store(true);
    while (stepping.load() != 0)
        Sleep(0);
    for (const std::atomic<const wchar_t*>& name : listed)
        if (const wchar_t* file = name.load())
            DeleteFileW(file);
    // The next handler, the system's own, ends the process.
    return FALSE;
}

void catch_interrupts()
{
    static const bool installed = SetConsoleCtrlHandler(remove_listed, TRUE) != 0;
    static_cast<void>(installed);
}

// Runs `step`, which makes, renames or removes a file and changes the list,
// as one: the handler sees neither or both. Once the process is ending, the
// thread waits for its end instead. The step's last error stays.
template <typename Step> auto as_one(Step step)
{
    catch_interrupts();
    stepping.fetch_add(1);
    if (ending.load()) {
        stepping.fetch_sub(1);
        for (;;)
            Sleep(INFINITE);
    }
    const auto result = step();
    const DWORD error = GetLastError();
    stepping.fetch_sub(1);
    SetLastError(error);
    return result;
}

void list(std::size_t place, const std::string& name, std::wstring wide)
{
    names.at(place) = name;
    wide_names.at(place) = std::move(wide);
    listed.at(place).store(wide_names.at(place).c_str());
}

// Takes `name` off the list where it is listed by name.
void unlist_named(const std::string& name)
{
    AcquireSRWLockExclusive(&named_guard);
    for (std::size_t place = made_file_slots; place < places; ++place)
        if (listed[place].load() != nullptr && names[place] == name)
            listed[place].store(nullptr);
    ReleaseSRWLockExclusive(&named_guard);
}

// Shared for deleting too, so that the handler removes a file while it is
// still written: it goes once the process has ended.
Status create_shared(const std::wstring& wide, sys::Handle& handle)
{
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return sys::last_error();
    handle = reinterpret_cast<sys::Handle>(file);
    return Status::ok;
}

} // namespace

namespace sys {

Status make_listed(const std::string& name, const std::function<Status()>& make)
{
    return as_one([&] {
        AcquireSRWLockExclusive(&named_guard);
        std::size_t place = made_file_slots;
        while (place < places && listed[place].load() != nullptr)
            ++place;
        Status status = Status::too_many_open_files;
        if (place < places && (status = make()) == Status::ok)
            list(place, name, sys::wide_name(name));
        ReleaseSRWLockExclusive(&named_guard);
        return status;
    });
}

Status create_temporary(const std::string& name, Handle& handle)
{
    return make_listed(name, [&] { return create_shared(wide_name(name), handle); });
}

Status rename(const std::string& from, const std::string& to)
{
    return as_one([&] {
        if (MoveFileExW(wide_name(from).c_str(), wide_name(to).c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
            return last_error();
        // The file listed at `to` is gone, replaced.
        unlist_named(from);
        unlist_named(to);
        return Status::ok;
    });
}

Status remove(const std::string& name)
{
    return as_one([&] {
        if (DeleteFileW(wide_name(name).c_str()) == 0 && !nothing_there())
            return last_error();
        unlist_named(name);
        return Status::ok;
    });
}

Status create_ahead(std::size_t slot, const std::string& name, Handle& handle)
{
    return as_one([&] {
        std::wstring wide = wide_name(name);
        const Status status = create_shared(wide, handle);
        if (status == Status::ok)
            list(slot, name, std::move(wide));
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
        if (const wchar_t* file = listed.at(slot).load())
            DeleteFileW(file);
        return listed.at(slot).exchange(nullptr);
    });
}

} // namespace sys
