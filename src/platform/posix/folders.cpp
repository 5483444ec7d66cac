// Folders on POSIX: "/" between the parts of a path, and a folder's entries
// read with readdir.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "errno_status.h"
#include "system.h"

namespace sys {

bool ends_path_part(char c)
{
    return c == '/';
}

char path_separator()
{
    return '/';
}

PathKind path_kind(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return PathKind::none;
    if (S_ISDIR(info.st_mode))
        return PathKind::folder;
    if (S_ISCHR(info.st_mode))
        return PathKind::device;
    return S_ISREG(info.st_mode) ? PathKind::plain_file : PathKind::other;
}

bool is_link(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool owned_here(const std::string& path, const std::string& file)
{
    struct stat own {};
    struct stat other {};
    if (::lstat(path.c_str(), &own) != 0)
        return false;
    return own.st_uid == ::geteuid() || (::stat(file.c_str(), &other) == 0 && own.st_uid == other.st_uid);
}

std::string full_path(const std::string& path)
{
    const std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr), std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

namespace {

// Whether the folder's entry is a symbolic link, by its own type where
// readdir tells it.
bool is_link(const std::string& folder, const dirent& entry)
{
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_LNK;
    struct stat info {};
    return ::lstat(path_in(folder, entry.d_name).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

} // namespace

Status make_one_folder(const std::string& path)
{
    // The umask takes from these what the user wants no one else to have.
    if (::mkdir(path.c_str(), 0777) != 0)
        return status_from_errno(errno);
    return Status::ok;
}

Status list_folder(const std::string& folder, FolderListing& listing)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(folder.empty() ? "." : folder.c_str()),
                                                      ::closedir);
    if (!entries)
        return status_from_errno(errno);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(entries.get());
        if (entry == nullptr)
            return errno != 0 ? status_from_errno(errno) : Status::ok;
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (is_link(folder, *entry))
            listing.links.push_back(name);
        switch (path_kind(path_in(folder, name))) {
        case PathKind::plain_file: listing.files.push_back(name); break;
        case PathKind::folder: listing.folders.push_back(name); break;
        default: break;
        }
    }
}

// Names are taken as UTF-8 here, whatever their bytes.
std::string name_in_utf8(std::string_view name)
{
    return std::string(name);
}

// A name is its bytes, whatever they are: every one is held.
bool code_page_holds(std::string_view /*name*/)
{
    return true;
}

std::size_t carried_character(std::string_view /*text*/, char32_t& /*character*/)
{
    return 0;
}

} // namespace sys
