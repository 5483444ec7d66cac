// The POSIX backend for byte files, the console streams' among them.
#include "system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "errno_status.h"
#include "identity.h"
#include "injected_failure.h"
#include "retry_interrupted.h"

namespace sys {

namespace {

// A missing file is 2, a missing folder on its path 3.
Status missing_file_or_folder(const std::string& name)
{
    const auto slash = name.rfind('/');
    if (slash == std::string::npos)
        return Status::file_not_found;
    struct stat info {};
    const std::string folder = slash == 0 ? "/" : name.substr(0, slash);
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? Status::file_not_found
                                                                       : Status::invalid_filename;
}

// A plain file or a block device: nothing else has a position.
bool can_be_positioned(const struct stat& info)
{
    return S_ISREG(info.st_mode) || S_ISBLK(info.st_mode);
}

} // namespace

bool is_character_device(Handle handle)
{
    struct stat info {};
    return ::fstat(static_cast<int>(handle), &info) == 0 && S_ISCHR(info.st_mode);
}

// fstat tells every open file's identity.
bool unidentified_file(Handle /*handle*/)
{
    return false;
}

bool is_terminal(Handle handle)
{
    return ::isatty(static_cast<int>(handle)) == 1;
}

bool lone_lf_ends_line()
{
    return true;
}

bool device_names_reserved()
{
    return false;
}

std::size_t longest_name()
{
    return PATH_MAX - 1;
}

Status open(const std::string& name, OpenMode mode, Handle& handle, bool& positionable)
{
    // Non-blocking, so that a FIFO put in a file's place refuses a read that
    // would wait for a writer forever; plain files ignore the flag. A file
    // read to its end waits, as a FIFO or pipe then carries what is wanted.
    const bool read_only = mode == OpenMode::reading || mode == OpenMode::reading_all;
    const int flags = (read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC |
                      (mode == OpenMode::reading_all ? 0 : O_NONBLOCK) |
                      (mode == OpenMode::create_plain ? O_NOFOLLOW : 0);
    const auto open_with = [&](int more) {
        return retry_interrupted([&] { return ::open(name.c_str(), flags | more, 0666); });
    };
    int fd = -1;
    positionable = false;
    if (mode == OpenMode::existing || read_only) {
        fd = open_with(0);
    } else {
        // A file made anew is known to be a plain file at 0; only an existing
        // one needs asking what it is.
        fd = open_with(O_CREAT | O_EXCL);
        positionable = fd != -1;
        if (fd == -1 && errno == EEXIST && mode != OpenMode::create_new) {
            fd = open_with(O_CREAT | O_TRUNC);
            // O_NOFOLLOW refuses a symbolic link: it goes, and a plain file
            // takes its place, so that nothing is written where it points.
            // A plain create follows links, and one that loops is an error.
            if (fd == -1 && errno == ELOOP && mode == OpenMode::create_plain && ::unlink(name.c_str()) == 0) {
                fd = open_with(O_CREAT | O_EXCL);
                positionable = fd != -1;
            }
            struct stat info {};
            if (fd != -1 && !positionable)
                positionable = ::fstat(fd, &info) == 0 && can_be_positioned(info);
        }
    }
    if (fd == -1)
        return errno == ENOENT ? missing_file_or_folder(name) : status_from_errno(errno);
    handle = fd;
    return Status::ok;
}

Status seek(Handle handle, std::int32_t offset)
{
    // lseek accepts a move on many devices that have no position at all.
    struct stat info {};
    if (::fstat(static_cast<int>(handle), &info) != 0)
        return status_from_errno(errno);
    if (!can_be_positioned(info))
        return Status::not_positionable;
    if (::lseek(static_cast<int>(handle), offset, SEEK_SET) == -1)
        return status_from_errno(errno);
    return Status::ok;
}

Status position(Handle handle, std::int64_t& offset)
{
    const off_t at = ::lseek(static_cast<int>(handle), 0, SEEK_CUR);
    if (at == -1)
        return status_from_errno(errno);
    offset = at;
    return Status::ok;
}

Status length(Handle handle, std::int64_t& length)
{
    const int fd = static_cast<int>(handle);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return status_from_errno(errno);
    length = info.st_size;
    if (!S_ISBLK(info.st_mode))
        return Status::ok;
    // A block device tells its size only by where its end lies.
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (at == -1 || end == -1 || ::lseek(fd, at, SEEK_SET) == -1)
        return status_from_errno(errno);
    length = end;
    return Status::ok;
}

Status read(Handle handle, std::span<std::byte> buffer, std::size_t& got)
{
    const ssize_t n =
        retry_interrupted([&] { return ::read(static_cast<int>(handle), buffer.data(), buffer.size()); });
    if (n == -1)
        return status_from_errno(errno);
    got = static_cast<std::size_t>(n);
    return Status::ok;
}

Status write(Handle handle, std::span<const std::byte> bytes, std::size_t& taken)
{
    if (const auto injected = injected_failure(Call::write))
        return *injected;
    const ssize_t n =
        retry_interrupted([&] { return ::write(static_cast<int>(handle), bytes.data(), bytes.size()); });
    if (n == -1)
        return status_from_errno(errno);
    taken = static_cast<std::size_t>(n);
    return Status::ok;
}

Status close(Handle handle)
{
    // Retrying close after EINTR could close a descriptor reused meanwhile.
    if (::close(static_cast<int>(handle)) == -1 && errno != EINTR)
        return status_from_errno(errno);
    return Status::ok;
}

Status cut(Handle handle, std::int64_t length)
{
    const int fd = static_cast<int>(handle);
    if (retry_interrupted([&] { return ::ftruncate(fd, length); }) == -1 ||
        ::lseek(fd, length, SEEK_SET) == -1)
        return status_from_errno(errno);
    return Status::ok;
}

Status read_at(Handle handle, std::uint64_t offset, std::span<std::byte> buffer, std::size_t& got)
{
    const ssize_t n = retry_interrupted([&] {
        return ::pread(static_cast<int>(handle), buffer.data(), buffer.size(), static_cast<off_t>(offset));
    });
    if (n == -1)
        return status_from_errno(errno);
    got = static_cast<std::size_t>(n);
    return Status::ok;
}

void hint_reading(Handle handle)
{
    ::posix_fadvise(static_cast<int>(handle), 0, 0, POSIX_FADV_WILLNEED);
}

// pread leaves the position alone: a second descriptor only lets the caller
// close its own.
Status open_for_reading_at(Handle handle, Handle& again)
{
    const int fd = ::fcntl(static_cast<int>(handle), F_DUPFD_CLOEXEC, 0);
    if (fd == -1)
        return status_from_errno(errno);
    again = fd;
    return Status::ok;
}

Status link(const std::string& existing, const std::string& name)
{
    return ::link(existing.c_str(), name.c_str()) == 0 ? Status::ok : status_from_errno(errno);
}

Status remove_folder(const std::string& name)
{
    return ::rmdir(name.c_str()) == 0 || errno == ENOENT ? Status::ok : status_from_errno(errno);
}

std::optional<FileStamp> stamp(Handle handle)
{
    struct stat info {};
    if (::fstat(static_cast<int>(handle), &info) != 0)
        return std::nullopt;
    return FileStamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                     std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec};
}

namespace {

// Takes back the `moved` bytes that went: the target steps back over them and
// is cut where it stood before them, and so does the source unless it was
// read at an offset.
KernelCopy taken_back(int from, bool from_offset, int to, std::size_t moved)
{
    if (moved == 0)
        return {KernelCopy::Outcome::declined};
    const auto back = -static_cast<off_t>(moved);
    const off_t at = ::lseek(to, back, SEEK_CUR);
    if (at == -1 || retry_interrupted([&] { return ::ftruncate(to, at); }) == -1)
        return {KernelCopy::Outcome::failed, status_from_errno(errno), false};
    if (!from_offset && ::lseek(from, back, SEEK_CUR) == -1)
        return {KernelCopy::Outcome::failed, status_from_errno(errno), true};
    return {KernelCopy::Outcome::declined};
}

// copy, and copy_at when `offset` is given: the kernel then reads from it on
// and leaves the source's position alone.
KernelCopy copy_in_kernel(int in, loff_t* offset, int out, std::size_t size)
{
    if (failure_planned(Call::write))
        return {KernelCopy::Outcome::declined};
    std::size_t moved = 0;
    while (moved < size) {
        const ssize_t n =
            retry_interrupted([&] { return ::copy_file_range(in, offset, out, nullptr, size - moved, 0); });
        if (n > 0) {
            moved += static_cast<std::size_t>(n);
            continue;
        }
        // 0: the source ends, or the kernel does not see its bytes (as with
        // the files of /proc); the caller's read tells which.
        if (n == 0)
            return taken_back(in, offset != nullptr, out, moved);
        const int error = errno;
        switch (error) {
        // Only the target can lack room.
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return {KernelCopy::Outcome::failed, status_from_errno(error), false};
        // No copy between these kinds of files or file systems: not a plain
        // file, another file system, an old kernel.
        case ENOSYS:
        case EXDEV:
        case EINVAL:
        case EOPNOTSUPP: {
            KernelCopy refusal = taken_back(in, offset != nullptr, out, moved);
            if (refusal.outcome == KernelCopy::Outcome::declined)
                refusal.outcome = KernelCopy::Outcome::refused;
            return refusal;
        }
        // Either side's failure, such as EIO or EBADF: the caller's own copy
        // of these bytes meets it again and knows the side.
        default: return taken_back(in, offset != nullptr, out, moved);
        }
    }
    return {};
}

} // namespace

KernelCopy copy(Handle from, Handle to, std::size_t size)
{
    return copy_in_kernel(static_cast<int>(from), nullptr, static_cast<int>(to), size);
}

KernelCopy copy_at(Handle from, std::uint64_t offset, Handle to, std::size_t size)
{
    auto at = static_cast<loff_t>(offset);
    return copy_in_kernel(static_cast<int>(from), &at, static_cast<int>(to), size);
}

std::optional<FileIdentity> identify(Handle handle)
{
    struct stat info {};
    if (::fstat(static_cast<int>(handle), &info) != 0)
        return std::nullopt;
    return identity_of(info);
}

std::optional<PlainFile> plain_file(Handle handle)
{
    struct stat info {};
    if (::fstat(static_cast<int>(handle), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return PlainFile{identity_of(info), info.st_size};
}

std::optional<std::uint64_t> plain_file_length(const std::string& name)
{
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

std::optional<FileIdentity> identify(const std::string& name)
{
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0)
        return std::nullopt;
    return identity_of(info);
}

} // namespace sys
