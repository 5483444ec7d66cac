// Kept files on POSIX: link, rename, unlink, rmdir, fsync and fstat.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "adopted_file.h"
#include "errno_status.h"
#include "platform/kept_files.h"
#include "retry_interrupted.h"

namespace {

// Reads errno, so it must be given a call's return value directly, before anything else can change
// errno.
Status result(int returned)
{
    return returned == 0 ? Status::ok : sys::status_from_errno(errno);
}

} // namespace

// Fails where `name` already exists, while file_rename replaces a file there.
Status file_hard_link(const std::string& existing, const std::string& name)
{
    return result(::link(existing.c_str(), name.c_str()));
}

Status file_rename(const std::string& from, const std::string& to)
{
    return result(std::rename(from.c_str(), to.c_str()));
}

Status file_remove(const std::string& name)
{
    // A name already gone counts as removed, so a repeated removal succeeds.
    return ::unlink(name.c_str()) == 0 || errno == ENOENT ? Status::ok : sys::status_from_errno(errno);
}

Status folder_remove(const std::string& name)
{
    // Only an empty folder goes; one with entries left gives a failure status.
    return ::rmdir(name.c_str()) == 0 || errno == ENOENT ? Status::ok : sys::status_from_errno(errno);
}

Status file_flush(ByteFile& file)
{
    return sys::flush(file_handle(file));
}

// Gives no result and no promise that the bytes are on disk; file_flush reports that.
void file_start_flush(ByteFile& file)
{
    sys::start_flush(file_handle(file));
}

void folder_flush_of(const std::string& name)
{
    sys::flush_folder_of(name);
}

std::optional<FileStamp> file_stamp(ByteFile& file)
{
    struct stat info {};
    // Asks the open descriptor, not a name, so a rename meanwhile cannot yield another file's
    // stamp.
    if (::fstat(static_cast<int>(file_handle(file)), &info) != 0)
        return std::nullopt;
    // The time is in nanoseconds, widened to 64 bits before multiplying: 2 s and 5 ns give
    // 2000000005.
    return FileStamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                     std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec};
}
