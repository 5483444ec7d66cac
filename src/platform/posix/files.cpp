// The POSIX backend for byte files, the console streams' among them.
#include "platform/system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/posix/status.h"

namespace sys {

namespace {

template <typename Call> auto retry_interrupted(Call call)
{
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}

} // namespace

bool is_character_device(Handle handle)
{
    struct stat info {};
    return ::fstat(static_cast<int>(handle), &info) == 0 && S_ISCHR(info.st_mode);
}

bool lone_lf_ends_line()
{
    return true;
}

std::size_t longest_name()
{
    return PATH_MAX - 1;
}

int open(const std::string& name, bool create, Handle& handle)
{
    // Non-blocking, so that a FIFO put in a file's place refuses a read that
    // would wait for a writer forever; plain files ignore the flag.
    const int flags = O_RDWR | O_CLOEXEC | O_NONBLOCK | (create ? O_CREAT | O_TRUNC : 0);
    const int fd = retry_interrupted([&] { return ::open(name.c_str(), flags, 0666); });
    if (fd == -1)
        return status_from_errno(errno, name);
    handle = fd;
    return 0;
}

int seek(Handle handle, std::int32_t offset)
{
    if (::lseek(static_cast<int>(handle), offset, SEEK_SET) == -1)
        return status_from_errno(errno);
    return 0;
}

int position(Handle handle, std::int32_t& offset)
{
    const off_t at = ::lseek(static_cast<int>(handle), 0, SEEK_CUR);
    if (at == -1)
        return status_from_errno(errno);
    if (at > INT32_MAX)
        return status_from_errno(EFBIG);
    offset = static_cast<std::int32_t>(at);
    return 0;
}

int read(Handle handle, std::span<std::byte> buffer, std::size_t& got)
{
    const ssize_t n =
        retry_interrupted([&] { return ::read(static_cast<int>(handle), buffer.data(), buffer.size()); });
    if (n == -1)
        return status_from_errno(errno);
    got = static_cast<std::size_t>(n);
    return 0;
}

int write(Handle handle, std::span<const std::byte> bytes, std::size_t& taken)
{
    const ssize_t n =
        retry_interrupted([&] { return ::write(static_cast<int>(handle), bytes.data(), bytes.size()); });
    if (n == -1)
        return status_from_errno(errno);
    taken = static_cast<std::size_t>(n);
    return 0;
}

int close(Handle handle)
{
    // Retrying close after EINTR could close a descriptor reused meanwhile.
    if (::close(static_cast<int>(handle)) == -1 && errno != EINTR)
        return status_from_errno(errno);
    return 0;
}

std::optional<FileIdentity> identify(Handle handle)
{
    struct stat info {};
    if (::fstat(static_cast<int>(handle), &info) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::optional<FileIdentity> identify(const std::string& name)
{
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

} // namespace sys
