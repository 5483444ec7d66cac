// The POSIX backend for replacing a file: exclusive creation with the
// target's permissions, flushing, linking, renaming, and the removal of
// leftovers when a signal ends the process.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "errno_status.h"
#include "injected_failure.h"
#include "retry_interrupted.h"
#include "system.h"

namespace {

// What a signal handler may read: fixed buffers, each valid while its flag is set.
constexpr std::size_t slot_count = 3;
std::array<std::array<char, PATH_MAX>, slot_count> leftover_names{};
std::array<volatile std::sig_atomic_t, slot_count> leftover_held{};
constexpr std::array interrupts{SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_leftovers_and_end(int signal)
{
    for (std::size_t k = 0; k < slot_count; ++k)
        if (leftover_held[k] != 0)
            ::unlink(leftover_names[k].data());
    // The signal stays blocked until the handler returns, and then ends the
    // process as it would have without the handler.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void install_handlers()
{
    struct sigaction action {};
    action.sa_handler = remove_leftovers_and_end;
    sigemptyset(&action.sa_mask);
    for (const int signal : interrupts)
        sigaddset(&action.sa_mask, signal);
    for (const int signal : interrupts) {
        struct sigaction old {};
        // A signal that the process was started to ignore stays ignored (nohup).
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            ::sigaction(signal, &action, nullptr);
    }
    // A write beyond the file-size limit then fails with EFBIG, as on a full disk.
    ::signal(SIGXFSZ, SIG_IGN);
}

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

Status replaceable(const std::string& file, std::uint64_t& other_links)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return failed();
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

Status create_new(const std::string& name, const std::string& like, Handle& handle)
{
    if (const auto injected = injected_failure(Call::create_new))
        return *injected;
    struct stat info {};
    if (!like.empty() && ::stat(like.c_str(), &info) != 0)
        return failed();
    // Until the owner and group are those of `like`, only the owner's bits
    // that `like` grants: nobody may read it whom `like` keeps out.
    const mode_t mode = like.empty() ? 0666 : info.st_mode & 0600;
    const int fd = retry_interrupted(
        [&] { return ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode); });
    if (fd == -1)
        return failed();
    if (!like.empty()) {
        // Root may give the file to anyone; an owner may give it to a group
        // it belongs to. What the user may not set stays the user's.
        if (::fchown(fd, info.st_uid, info.st_gid) != 0)
            static_cast<void>(::fchown(fd, static_cast<uid_t>(-1), info.st_gid));
        if (::fchmod(fd, info.st_mode & 0777) != 0) {
            const Status status = failed();
            ::close(fd);
            ::unlink(name.c_str());
            return status;
        }
    }
    handle = fd;
    return Status::ok;
}

Status flush(Handle handle)
{
    if (const auto injected = injected_failure(Call::flush))
        return *injected;
    if (retry_interrupted([&] { return ::fsync(static_cast<int>(handle)); }) != 0)
        return failed();
    return Status::ok;
}

Status link(const std::string& existing, const std::string& name)
{
    if (const auto injected = injected_failure(Call::link))
        return *injected;
    if (::link(existing.c_str(), name.c_str()) != 0)
        return failed();
    return Status::ok;
}

Status rename_over(const std::string& from, const std::string& to)
{
    if (const auto injected = injected_failure(Call::rename_over))
        return *injected;
    if (::rename(from.c_str(), to.c_str()) != 0)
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

Status remove(const std::string& name)
{
    if (::unlink(name.c_str()) != 0)
        return failed();
    return Status::ok;
}

void remove_on_interrupt(Leftover slot, const std::string& name)
{
    static const bool installed = (install_handlers(), true);
    static_cast<void>(installed);
    const auto k = static_cast<std::size_t>(slot);
    leftover_held.at(k) = 0;
    // A longer name cannot have been created.
    if (name.empty() || name.size() >= PATH_MAX)
        return;
    std::memcpy(leftover_names.at(k).data(), name.c_str(), name.size() + 1);
    // The name is complete before a handler can see it held.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    leftover_held.at(k) = 1;
}

} // namespace sys
