// The POSIX backend for replacing a file: exclusive creation with the
// target's permissions, flushing, linking, renaming, and the removal of
// leftovers when a signal ends the process.
#include <fcntl.h>
#include <pthread.h>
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
#include "interrupts.h"
#include "retry_interrupted.h"
#include "system.h"

namespace {

// The leftovers' names as a signal handler may read them: fixed buffers,
// each valid while its flag is set.
constexpr std::size_t slot_count = 2;
std::array<std::array<char, PATH_MAX>, slot_count> leftover_names{};
std::array<volatile std::sig_atomic_t, slot_count> leftover_held{};
constexpr std::array interrupts{SIGINT, SIGTERM, SIGHUP};

// A signal handler, with the C linkage that the system calls it by, and
// no linkage beyond this file.
extern "C" {
static void remove_leftovers_and_end(int signal)
{
    if (!sys::interrupt_deferred(signal))
        sys::end_by_interrupt(signal);
}
}

sigset_t interrupt_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : interrupts)
        sigaddset(&set, signal);
    return set;
}

} // namespace

void sys::end_by_interrupt(int signal)
{
    for (std::size_t k = 0; k < slot_count; ++k)
        if (leftover_held[k] != 0)
            ::unlink(leftover_names[k].data());
    remove_files_ahead();
    // In the handler the signal stays blocked until it returns, and then ends
    // the process as it would have without the handler.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void sys::catch_interrupts()
{
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = remove_leftovers_and_end;
        action.sa_mask = interrupt_set();
        for (const int signal : interrupts) {
            struct sigaction old {};
            // A signal that the process was started to ignore stays ignored (nohup).
            if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
                ::sigaction(signal, &action, nullptr);
        }
        return true;
    }();
    static_cast<void>(installed);
}

namespace {

// Sets or empties a slot.
void hold(sys::Leftover slot, const char* name)
{
    const auto k = static_cast<std::size_t>(slot);
    leftover_held.at(k) = 0;
    if (name == nullptr)
        return;
    std::memcpy(leftover_names.at(k).data(), name, std::strlen(name) + 1);
    // The name is complete before a handler can see it held.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    leftover_held.at(k) = 1;
}

const char* name_in(sys::Leftover slot)
{
    const auto k = static_cast<std::size_t>(slot);
    return leftover_held.at(k) != 0 ? leftover_names.at(k).data() : nullptr;
}

// Runs `call`, which makes or removes a leftover and sets its slot, with the
// interrupts held off until both are done; the errno of its failure stays.
template <typename Call> auto without_interrupts(Call call)
{
    sys::catch_interrupts();
    const sigset_t set = interrupt_set();
    sigset_t old;
    ::pthread_sigmask(SIG_BLOCK, &set, &old);
    const auto result = call();
    const int error = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = error;
    return result;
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

Status create_new(Leftover slot, const std::string& name, const std::string& like, Handle& handle)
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
    // The lock is held before its slot is set, so that an interrupt never
    // removes a file that another velarc took over.
    const int fd = without_interrupts([&] {
        const int made = retry_interrupted(
            [&] { return ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode); });
        if (made == -1)
            return -1;
        if (slot == Leftover::lock && !hold_made_lock(made, name)) {
            ::close(made);
            errno = EEXIST;
            return -1;
        }
        hold(slot, name.c_str());
        return made;
    });
    if (fd == -1)
        return failed();
    if (!like.empty()) {
        // Root may give the file to anyone; an owner may give it to a group
        // it belongs to. What the user may not set stays the user's.
        [[maybe_unused]] const bool given = ::fchown(fd, info.st_uid, info.st_gid) == 0 ||
                                            ::fchown(fd, static_cast<uid_t>(-1), info.st_gid) == 0;
        if (::fchmod(fd, info.st_mode & 0777) != 0) {
            const Status status = failed();
            // Removed while it is still held.
            remove_leftover(slot);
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

Status link(Leftover slot, const std::string& existing, const std::string& name)
{
    if (const auto injected = injected_failure(Call::link))
        return *injected;
    if (name.size() >= PATH_MAX)
        return Status::invalid_filename;
    const int result = without_interrupts([&] {
        const int made = ::link(existing.c_str(), name.c_str());
        if (made == 0)
            hold(slot, name.c_str());
        return made;
    });
    return result == 0 ? Status::ok : failed();
}

Status rename_over(Leftover slot, const std::string& to)
{
    if (const auto injected = injected_failure(Call::rename_over))
        return *injected;
    const int result = without_interrupts([&] {
        const int renamed = ::rename(name_in(slot), to.c_str());
        if (renamed == 0)
            hold(slot, nullptr);
        return renamed;
    });
    return result == 0 ? Status::ok : failed();
}

void remove_leftover(Leftover slot)
{
    without_interrupts([&] {
        if (const char* name = name_in(slot))
            ::unlink(name);
        hold(slot, nullptr);
        return 0;
    });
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
