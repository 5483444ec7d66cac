// Folders on Windows: "\" between the parts of a path, the only separator
// that a \\?\ path knows, and the wide functions, with names in the layer's
// encoding (wide_names.h).
#include <windows.h>

#include <string>

#include "error_status.h"
#include "system.h"
#include "wide_names.h"

namespace sys {

bool ends_path_part(char c)
{
    return c == '\\' || c == '/' || c == ':';
}

char path_separator()
{
    return '\\';
}

PathKind path_kind(const std::string& path)
{
    // A name that the system gives to a device (NUL, con.arc) is one in every
    // folder, and may refuse an open without access rights.
    const std::wstring wide = wide_name(path);
    const std::wstring full = wide_text([&](wchar_t* text, std::size_t room) {
        return GetFullPathNameW(wide.c_str(), static_cast<DWORD>(room), text, nullptr);
    });
    if (full.starts_with(L"\\\\.\\"))
        return PathKind::device;
    // Opened without access rights, which any other opener allows, and with
    // backup semantics, which a folder needs; a link is followed.
    const HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return PathKind::none;
    BY_HANDLE_FILE_INFORMATION info{};
    PathKind kind = GetFileType(file) == FILE_TYPE_CHAR ? PathKind::device : PathKind::other;
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) != 0)
        kind =
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::folder : PathKind::plain_file;
    CloseHandle(file);
    return kind;
}

bool is_link(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(wide_name(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool owned_here(const std::string& /*path*/, const std::string& /*file*/)
{
    return true;
}

std::string full_path(const std::string& path)
{
    const std::wstring wide = wide_name(path);
    // Too short: the length asked for counts the closing zero.
    return name_of_wide(wide_text([&](wchar_t* full, std::size_t room) {
        return GetFullPathNameW(wide.c_str(), static_cast<DWORD>(room), full, nullptr);
    }));
}

Status make_one_folder(const std::string& path)
{
    if (CreateDirectoryW(wide_name(path).c_str(), nullptr) == 0)
        return last_error();
    return Status::ok;
}

Status list_folder(const std::string& folder, FolderListing& listing)
{
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(wide_name(path_in(folder, "*")).c_str(), &found);
    // Only a root holds no "." to be found.
    if (search == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND ? Status::ok : last_error();
    do {
        const std::string name = name_of_wide(found.cFileName);
        if (name == "." || name == "..")
            continue;
        // A link's own attributes tell what it is; what it reaches is asked.
        const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (link)
            listing.links.push_back(name);
        const PathKind kind = link ? path_kind(path_in(folder, name))
                              : (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                                  ? PathKind::folder
                                  : PathKind::plain_file;
        if (kind == PathKind::plain_file)
            listing.files.push_back(name);
        else if (kind == PathKind::folder)
            listing.folders.push_back(name);
    } while (FindNextFileW(search, &found) != 0);
    const Status status = GetLastError() == ERROR_NO_MORE_FILES ? Status::ok : last_error();
    FindClose(search);
    return status;
}

std::string name_in_utf8(std::string_view name)
{
    const std::wstring wide = wide_name(name);
    const auto wide_size = static_cast<int>(wide.size());
    std::string text(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, nullptr,
                                                                  0, nullptr, nullptr)),
                     '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, text.data(), static_cast<int>(text.size()),
                        nullptr, nullptr);
    return text;
}

} // namespace sys
