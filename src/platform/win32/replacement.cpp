// The Win32 backend for replacing a file: exclusive creation, flushing and
// linking, each file made listed among the process's temporary files
// (temporaries.cpp).
#include <windows.h>

#include <string>

#include "error_status.h"
#include "injected_failure.h"
#include "system.h"
#include "temporaries.h"
#include "wide_names.h"

namespace {

using sys::name_of_wide;
using sys::wide_name;

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The file that an open handle reaches, without the "\\?\" of a drive letter's path.
std::wstring final_name(HANDLE file)
{
    std::wstring name = sys::wide_text([&](wchar_t* text, std::size_t room) {
        return GetFinalPathNameByHandleW(file, text, static_cast<DWORD>(room),
                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    });
    const std::wstring prefix = L"\\\\?\\";
    if (name.starts_with(prefix) && name.size() > prefix.size() + 1 && name[prefix.size() + 1] == ':')
        name.erase(0, prefix.size());
    return name;
}

// Whether the open `file` is the one that the wide name `wide` reaches without a link.
bool named_by(HANDLE file, const std::wstring& wide)
{
    const std::wstring final = final_name(file);
    const std::wstring full = sys::wide_text([&](wchar_t* text, std::size_t room) {
        return GetFullPathNameW(wide.c_str(), static_cast<DWORD>(room), text, nullptr);
    });
    return !final.empty() && CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, final.c_str(), -1,
                                            full.c_str(), -1) == CSTR_EQUAL;
}

} // namespace

namespace sys {

// The system's own name of the file reaches a link's target, also where the
// attributes do not show the link (Wine shows a POSIX link as its target).
Status resolve_links(const std::string& name, std::string& file)
{
    file = name;
    const std::wstring wide = wide_name(name);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_FILE_NOT_FOUND ? Status::ok : last_error();
    const HANDLE target = CreateFileW(wide.c_str(), 0, share_all, nullptr, OPEN_EXISTING, 0, nullptr);
    if (target == INVALID_HANDLE_VALUE)
        return last_error();
    const std::wstring final = final_name(target);
    const bool itself = named_by(target, wide);
    CloseHandle(target);
    // A name that reaches its file without a link stays as it was given.
    if (!final.empty() && !itself)
        file = name_of_wide(final);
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
    const DWORD attributes = GetFileAttributesW(wide_name(file).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return last_error();
    // The read-only attribute refuses a write in place, whoever writes.
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
        return Status::access_denied;
    const HANDLE handle =
        CreateFileW(wide_name(file).c_str(), 0, share_all, nullptr, OPEN_EXISTING, 0, nullptr);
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
    const HANDLE handle = CreateFileW(wide_name(file).c_str(), DELETE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// A new file takes its permissions from its folder, as the target did: there
// are no permission bits to carry over.
Status create_new(const std::string& name, const std::string& /*like*/, bool /*lock*/, Handle& handle)
{
    if (const auto injected = injected_failure(Call::create_new))
        return *injected;
    // Shared for deletion, so that the console handler can remove it and the
    // commit rename it while it is open: the open handle itself keeps
    // remove_stale_lock out.
    return make_listed(name, [&] {
        const HANDLE file = CreateFileW(wide_name(name).c_str(), GENERIC_READ | GENERIC_WRITE, share_all,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return last_error();
        handle = reinterpret_cast<Handle>(file);
        return Status::ok;
    });
}

// Asked by an open that shares nothing, which any other handle with access
// to the data refuses: a live writer's above all, closed by the system when
// its process ends, however it ends. Whoever else comes then is refused in
// turn until the handle closes, and the file that it deletes is the one open.
bool remove_stale_lock(const std::string& name)
{
    if (injected_failure(Call::lock_file))
        return false;
    const std::wstring wide = wide_name(name);
    const HANDLE file = CreateFileW(wide.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // Anything but a plain file of one name, reached without a link (which
    // Wine may show as its target), is none that a writer made.
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_DISPOSITION_INFO disposition{TRUE};
    const bool removed =
        GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) != 0 &&
        info.nNumberOfLinks == 1 &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
        named_by(file, wide) &&
        SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
    CloseHandle(file);
    return removed;
}

Status link_temporary(const std::string& existing, const std::string& name)
{
    if (const auto injected = injected_failure(Call::link))
        return *injected;
    return make_listed(name, [&] { return link(existing, name); });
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
