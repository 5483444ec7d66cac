// The Win32 backend for the files that jobs make ahead of a tool's turn: the
// slots that the console handler empties, and the steps that change them.
#include <windows.h>

#include <array>
#include <atomic>
#include <string>

#include "interrupts.h"
#include "platform/file_jobs.h"
#include "system.h"
#include "wide_names.h"

namespace {

// By slot, the wide name of the file made, and the one held, for the
// handler; null when none.
std::array<std::wstring, made_file_slots> names;
std::array<std::atomic<const wchar_t*>, made_file_slots> held{};
// Set once the handler ends the process: no slot changes any more.
std::atomic<bool> ending{false};
// The threads inside a step, which the handler waits for.
std::atomic<int> stepping{0};

// Runs `step`, which makes or removes a file and changes its slot, as one:
// the handler sees none or both. Once the process is ending, the thread
// waits for its end instead.
template <typename Step> auto as_one(Step step)
{
    stepping.fetch_add(1);
    if (ending.load()) {
        stepping.fetch_sub(1);
        for (;;)
            Sleep(INFINITE);
    }
    const auto result = step();
    stepping.fetch_sub(1);
    return result;
}

} // namespace

namespace sys {

void remove_files_ahead()
{
    ending.store(true);
    while (stepping.load() != 0)
        Sleep(0);
    for (const std::atomic<const wchar_t*>& name : held)
        if (const wchar_t* file = name.load())
            DeleteFileW(file);
}

// Shared for deleting too, so that the handler removes a file while a job
// still writes it: it goes once the process has ended.
Status create_ahead(std::size_t slot, const std::string& name, Handle& handle)
{
    catch_interrupts();
    return as_one([&] {
        names.at(slot) = wide_name(name);
        const HANDLE file = CreateFileW(names.at(slot).c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            return static_cast<Status>(code != ERROR_SUCCESS ? code : ERROR_GEN_FAILURE);
        }
        handle = reinterpret_cast<Handle>(file);
        held.at(slot).store(names.at(slot).c_str());
        return Status::ok;
    });
}

void keep_ahead(std::size_t slot)
{
    as_one([&] { return held.at(slot).exchange(nullptr); });
}

void remove_ahead(std::size_t slot)
{
    as_one([&] {
        if (const wchar_t* file = held.at(slot).load())
            DeleteFileW(file);
        return held.at(slot).exchange(nullptr);
    });
}

} // namespace sys
