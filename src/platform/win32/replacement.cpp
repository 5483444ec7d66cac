// The Win32 backend for replacing a file: exclusive creation, flushing,
// linking, renaming through to the disk, and the removal of leftovers when
// the console ends the process.
#include <windows.h>

#include <array>
#include <string>

#include "injected_failure.h"
#include "interrupts.h"
#include "system.h"

namespace {

Status last_error()
{
    const DWORD code = GetLastError();
    return static_cast<Status>(code != ERROR_SUCCESS ? code : ERROR_GEN_FAILURE);
}

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The leftovers' names, guarded against the console handler, which runs on
// a thread of its own.
SRWLOCK leftover_guard = SRWLOCK_INIT;
std::array<std::string, 2> leftover_names;

BOOL WINAPI remove_leftovers(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    // Held to the end, so that the program makes no new leftover before the
    // next handler, the system's own, ends the process.
    AcquireSRWLockExclusive(&leftover_guard);
    for (const std::string& name : leftover_names)
        if (!name.empty())
            DeleteFileA(name.c_str());
    sys::remove_files_ahead();
    return FALSE;
}

// Holds the console handler off while a leftover and its slot change.
class Guard {
  public:
    Guard()
    {
        sys::catch_interrupts();
        AcquireSRWLockExclusive(&leftover_guard);
    }
    ~Guard() { ReleaseSRWLockExclusive(&leftover_guard); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

std::string& name_in(sys::Leftover slot)
{
    return leftover_names.at(static_cast<std::size_t>(slot));
}

// The file that an open handle reaches, without the "\\?\" of a drive letter's path.
std::string final_name(HANDLE file)
{
    std::string name(MAX_PATH, '\0');
    const DWORD length = GetFinalPathNameByHandleA(file, name.data(), static_cast<DWORD>(name.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= name.size())
        return {};
    name.resize(length);
    const std::string prefix = "\\\\?\\";
    if (name.starts_with(prefix) && name.size() > prefix.size() + 1 && name[prefix.size() + 1] == ':')
        name.erase(0, prefix.size());
    return name;
}

} // namespace

namespace sys {

void catch_interrupts()
{
    static const bool installed = SetConsoleCtrlHandler(remove_leftovers, TRUE) != 0;
    static_cast<void>(installed);
}

// The system's own name of the file reaches a link's target, also where the
// attributes do not show the link (Wine shows a POSIX link as its target).
Status resolve_links(const std::string& name, std::string& file)
{
    file = name;
    const DWORD attributes = GetFileAttributesA(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_FILE_NOT_FOUND ? Status::ok : last_error();
    const HANDLE target = CreateFileA(name.c_str(), 0, share_all, nullptr, OPEN_EXISTING, 0, nullptr);
    if (target == INVALID_HANDLE_VALUE)
        return last_error();
    const std::string final = final_name(target);
    CloseHandle(target);
    // A name that reaches its file without a link stays as it was given.
    std::string full(MAX_PATH, '\0');
    const DWORD length =
        GetFullPathNameA(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    full.resize(length < full.size() ? length : 0);
    if (!final.empty() &&
        CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, final.c_str(), -1, full.c_str(), -1) != CSTR_EQUAL)
        file = final;
    // Without its final name a link cannot be followed; any other file is its own name.
    else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return Status::invalid_filename;
    return Status::ok;
}

// Windows follows a link wherever it stands: creating one takes a privilege.
bool link_followable(const std::string& /*name*/)
{
    return true;
}

Status replaceable(const std::string& file, std::uint64_t& other_links)
{
    const DWORD attributes = GetFileAttributesA(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return last_error();
    // The read-only attribute refuses a write in place, whoever writes.
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
        return Status::access_denied;
    const HANDLE handle = CreateFileA(file.c_str(), 0, share_all, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return last_error();
    BY_HANDLE_FILE_INFORMATION info{};
    Status status = Status::ok;
    if (GetFileType(handle) != FILE_TYPE_DISK)
        status = Status::not_positionable;
    else if (GetFileInformationByHandle(handle, &info) == 0)
        status = last_error();
    else
        other_links = info.nNumberOfLinks - 1;
    CloseHandle(handle);
    return status;
}

// Asked by an open that shares nothing, which another handle with any access
// to the data or to deletion refuses. An open with share modes that allow
// renaming still keeps the name from being replaced while it lasts.
bool held_open(const std::string& file)
{
    if (injected_failure(Call::held_open))
        return true;
    const HANDLE handle = CreateFileA(file.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// A new file takes its permissions from its folder, as the target did: there
// are no permission bits to carry over.
Status create_new(Leftover slot, const std::string& name, const std::string& /*like*/, Handle& handle)
{
    if (const auto injected = injected_failure(Call::create_new))
        return *injected;
    const Guard guard;
    // Shared for deletion, so that the console handler can remove it while it is open.
    const HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, share_all, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return last_error();
    name_in(slot) = name;
    handle = reinterpret_cast<Handle>(file);
    return Status::ok;
}

Status link(Leftover slot, const std::string& existing, const std::string& name)
{
    if (const auto injected = injected_failure(Call::link))
        return *injected;
    const Guard guard;
    if (CreateHardLinkA(name.c_str(), existing.c_str(), nullptr) == 0)
        return GetLastError() == ERROR_ALREADY_EXISTS ? Status::file_exists : last_error();
    name_in(slot) = name;
    return Status::ok;
}

Status rename_over(Leftover slot, const std::string& to)
{
    if (const auto injected = injected_failure(Call::rename_over))
        return *injected;
    const Guard guard;
    if (MoveFileExA(name_in(slot).c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ==
        0)
        return last_error();
    name_in(slot).clear();
    return Status::ok;
}

void remove_leftover(Leftover slot)
{
    const Guard guard;
    if (!name_in(slot).empty())
        DeleteFileA(name_in(slot).c_str());
    name_in(slot).clear();
}

Status flush(Handle handle)
{
    if (const auto injected = injected_failure(Call::flush))
        return *injected;
    if (FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) == 0) // NOLINT(performance-no-int-to-ptr)
        return last_error();
    return Status::ok;
}

// MOVEFILE_WRITE_THROUGH has the rename on the disk when it returns.
void flush_folder_of(const std::string& /*name*/) {}

// Windows has no call that starts a flush without waiting for it.
void start_flush(Handle /*handle*/) {}

} // namespace sys
