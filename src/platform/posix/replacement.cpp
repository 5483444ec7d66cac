// The POSIX backend for replacing a file: exclusive creation with the
// target's permissions, flushing and linking, each file made listed among
// the process's temporary files (temporaries.cpp).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

#include "errno_status.h"
#include "injected_failure.h"
#include "retry_interrupted.h"
#include "system.h"
#include "temporaries.h"

namespace {

std::string folder_of(const std::string& name)
{
    const auto slash = name.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

Status failed()
{
    return sys::status_from_errno(errno);
}

// An open-file-description lock on the whole file, which lasts while the
// descriptor does and ends with the process however it ends: lock_violation
// while another holds it.
Status lock_whole(int fd)
{
    if (const auto injected = sys::injected_failure(sys::Call::lock_file))
        return *injected;
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &whole) == 0)
        return Status::ok;
    return errno == EAGAIN || errno == EACCES ? Status::lock_violation : failed();
}

// Whether `name` reaches the open file `fd`, itself and not through a link,
// and it is a plain file of that one name.
bool names_file(const std::string& name, int fd)
{
    struct stat named {};
    struct stat open {};
    return ::lstat(name.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino && S_ISREG(open.st_mode) && open.st_nlink == 1;
}

// Holds the lock's file just made at `name`, unless it is no longer this
// writer's: a later velarc that came between its creation and this took it
// for a stopped writer's and removed it (or will, while it holds it).
bool hold_made_lock(int fd, const std::string& name)
{
    const Status locked = lock_whole(fd);
    if (locked == Status::lock_violation)
        return false;
    // Where the file system has no such locks, no finder can hold it either.
    return locked != Status::ok || names_file(name, fd);
}

} // namespace

namespace sys {

Status resolve_links(const std::string& name, std::string& file)
{
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0) {
        if (errno != ENOENT)
            return failed();
        file = name;
        return Status::ok;
    }
    if (!S_ISLNK(info.st_mode)) {
        file = name;
        return Status::ok;
    }
    const std::unique_ptr<char, void (*)(void*)> resolved(::realpath(name.c_str(), nullptr), std::free);
    if (!resolved)
        return failed();
    file = resolved.get();
    return Status::ok;
}

bool link_followable(const std::string& name)
{
    struct stat link {};
    struct stat folder {};
    if (::lstat(name.c_str(), &link) != 0 || !S_ISLNK(link.st_mode) ||
        ::stat(folder_of(name).c_str(), &folder) != 0)
        return true;
    const bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

bool held_open(const std::string& /*file*/)
{
    return injected_failure(Call::held_open).has_value();
}

Status replaceable(const std::string& file, std::uint64_t& other_links)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        const int error = errno;
        // A missing folder is 3, as Windows has it: the file can never be made.
        struct stat folder {};
        if (error == ENOENT && (::stat(folder_of(file).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)))
            return Status::invalid_filename;
        return status_from_errno(error);
    }
    if (S_ISDIR(info.st_mode))
        return Status::access_denied;
    if (!S_ISREG(info.st_mode))
        return Status::not_positionable;
    // As the user's own write would be judged: root may write a file without write permission.
    if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0)
        return failed();
    other_links = info.st_nlink - 1;
    return Status::ok;
}

Status create_new(const std::string& name, const std::string& like, bool lock, Handle& handle)
{
    if (const auto injected = injected_failure(Call::create_new))
        return *injected;
    // A name too long to hold cannot be made.
    if (name.size() >= PATH_MAX)
        return Status::invalid_filename;
    struct stat info {};
    if (!like.empty() && ::stat(like.c_str(), &info) != 0)
        return failed();
    // Until the owner and group are those of `like`, only the owner's bits
    // that `like` grants: nobody may read it whom `like` keeps out.
    const mode_t mode = like.empty() ? 0666 : info.st_mode & 0600;
    // The lock is held before the file is listed, so that an interrupt never
    // removes a file that another velarc took over.
    int fd = -1;
    const Status made = make_listed(name, [&] {
        fd = retry_interrupted(
            [&] { return ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode); });
        if (fd == -1)
            return failed();
        if (lock && !hold_made_lock(fd, name)) {
            ::close(fd);
            return Status::file_exists;
        }
        return Status::ok;
    });
    if (made != Status::ok)
        return made;
    if (!like.empty()) {
        // Root may give the file to anyone; an owner may give it to a group
        // it belongs to. What the user may not set stays the user's.
        [[maybe_unused]] const bool given = ::fchown(fd, info.st_uid, info.st_gid) == 0 ||
                                            ::fchown(fd, static_cast<uid_t>(-1), info.st_gid) == 0;
        if (::fchmod(fd, info.st_mode & 0777) != 0) {
            const Status status = failed();
            // Removed while it is still held.
            remove(name);
            ::close(fd);
            return status;
        }
    }
    handle = fd;
    return Status::ok;
}

bool remove_stale_lock(const std::string& name)
{
    // Anything but a plain file of one name is none that a writer made; a
    // device or a pipe is never opened.
    struct stat found {};
    if (::lstat(name.c_str(), &found) != 0 || !S_ISREG(found.st_mode) || found.st_nlink != 1)
        return false;
    const int fd = retry_interrupted(
        [&] { return ::open(name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    if (fd == -1)
        return false;
    // Held here, the file is this finder's alone: its writer and every other
    // finder remove its name only while they hold it. The name is asked
    // again, since it may reach another file by now: the target, after the
    // writer's rename, or another finder's new lock.
    const bool removed = lock_whole(fd) == Status::ok && names_file(name, fd) && ::unlink(name.c_str()) == 0;
    ::close(fd);
    return removed;
}

Status link_temporary(const std::string& existing, const std::string& name)
{
    if (const auto injected = injected_failure(Call::link))
        return *injected;
    if (name.size() >= PATH_MAX)
        return Status::invalid_filename;
    return make_listed(name, [&] { return link(existing, name); });
}

Status flush(Handle handle)
{
    if (const auto injected = injected_failure(Call::flush))
        return *injected;
    if (retry_interrupted([&] { return ::fsync(static_cast<int>(handle)); }) != 0)
        return failed();
    return Status::ok;
}

// A rename is an entry in its folder, which reaches the disk only when the
// folder does. Some file systems cannot flush a folder: the rename has been
// made all the same, so there is nothing to report.
void flush_folder_of(const std::string& name)
{
    const int fd = retry_interrupted(
        [&] { return ::open(folder_of(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd == -1)
        return;
    retry_interrupted([&] { return ::fsync(fd); });
    ::close(fd);
}

} // namespace sys
