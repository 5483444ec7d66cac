#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_replacement.h"
#include "platform/internal/injected_failure.h"
#include "platform/run.h"
#include "test_files.h"

namespace {

using sys::Call;

constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

// The user without root's rights whose files the tests replace: nobody when
// the tests run as root, the user who runs them otherwise.
bool running_as_root()
{
    // The effective user decides, since the kernel grants rights such as chown by it.
    return ::geteuid() == 0;
}
uid_t plain_user()
{
    return running_as_root() ? nobody : ::getuid();
}
gid_t plain_group()
{
    return running_as_root() ? nogroup : ::getgid();
}

// The two contents differ in length as well as in bytes, so a file cut short or only partly
// overwritten equals neither of them.
const std::string old_bytes = varied_bytes(1, 70000);
const std::string new_bytes = varied_bytes(2, 90000);

// Uses lstat, so a symbolic link is described itself and not the file it points to. On failure the
// test is marked as failed but goes on, with a struct that is all zeros.
struct stat stat_of(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

// Replaces `target` with `bytes`, written in `pieces` writes.
ReplacementFailure replace_with(const fs::path& target, const std::string& bytes,
                                const std::string& backup = {}, std::size_t pieces = 3)
{
    // On an early return the destructor abandons what was begun, so the callers need no cleanup
    // after a failure.
    FileReplacement replacement;
    if (const ReplacementFailure begun = replacement_begin(replacement, target.string());
        begun.step != ReplacementStep::none)
        return begun;
    // Rounding up by one keeps the size above zero and the number of writes at `pieces` or fewer.
    // For 90000 bytes in 3 pieces it is 30001, giving writes of 30001, 30001 and 29998 bytes. The
    // fault table counts on exactly three writes here. `pieces` must not be 0, and empty `bytes`
    // go straight to the commit.
    const std::size_t piece_size = bytes.size() / pieces + 1;
    for (std::size_t at = 0; at < bytes.size(); at += piece_size) {
        const auto piece =
            std::as_bytes(std::span(bytes)).subspan(at).first(std::min(piece_size, bytes.size() - at));
        if (const Status status = file_write(replacement_file(replacement), piece); status != Status::ok)
            return {ReplacementStep::write, status};
    }
    // An empty `backup` asks for none.
    return replacement_commit(replacement, backup);
}

// Each test in a fresh folder that the unprivileged user may write too.
class Replacement : public testing::Test {
  protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("bindle-replacement-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::all);
        archive = folder / "archive";
        write_file(archive, old_bytes);
        start_run("file_replacement_test");
    }
    void TearDown() override
    {
        for (const Call call :
             {Call::create_new, Call::write, Call::flush, Call::link, Call::rename_over, Call::lock_file}) {
            sys::fail_call(call, 0, Status::ok);
            sys::stop_before_call(call, 0, nullptr);
        }
        fs::remove_all(folder);
    }

    fs::path folder;
    fs::path archive;
};

TEST_F(Replacement, PutsTheNewContentInPlaceAndLeavesNothingBeside)
{
    const ReplacementFailure failure = replace_with(archive, new_bytes);
    EXPECT_EQ(failure.step, ReplacementStep::none);
    EXPECT_EQ(read_file(archive), new_bytes);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"archive"});
}

TEST_F(Replacement, MakesATargetThatDoesNotExistYetWithANewFilesModeAndNoBackup)
{
    // A new file gets 0666 less the umask: 0666 without the bits of 027 is 0640, the mode expected
    // below. The old umask is put back before the checks so that it cannot leak into other tests.
    const mode_t mask = ::umask(027);
    const ReplacementFailure failure = replace_with(folder / "new", new_bytes, (folder / "new.bak").string());
    ::umask(mask);
    EXPECT_EQ(failure.step, ReplacementStep::none);
    EXPECT_EQ(read_file(folder / "new"), new_bytes);
    EXPECT_EQ(stat_of(folder / "new").st_mode & 0777, 0640U);
    // A backup path was given, but with no old target there is nothing to keep, so new.bak must
    // not appear.
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"archive", "new"}));
}

// Content that takes an existing file's place is flushed before its rename,
// so that a crash leaves the old file or the whole new one; a new file,
// which a crash leaves nothing of but itself, is renamed unflushed.
TEST_F(Replacement, FlushesOnlyContentThatTakesAnExistingFilesPlace)
{
    struct Case {
        const char* target;
        bool flushed;
    };
    for (const Case& test : {Case{"archive", true}, Case{"new", false}}) {
        SCOPED_TRACE(test.target);
        sys::fail_call(Call::flush, 1, Status::device_error);
        const ReplacementFailure failure = replace_with(folder / test.target, new_bytes);
        EXPECT_EQ(failure.step, test.flushed ? ReplacementStep::flush : ReplacementStep::none);
        EXPECT_EQ(read_file(folder / test.target), test.flushed ? old_bytes : new_bytes);
        // The failing flush is still to come when none was made.
        EXPECT_EQ(sys::failure_planned(Call::flush), !test.flushed);
        sys::fail_call(Call::flush, 0, Status::ok);
    }
}

// The calls that fail, in order: the lock's create (the new content) is the
// first create, a backup copy's the second; with a backup its rename is the first.
struct Fault {
    const char* label;
    Call call;
    // Counted from 1, over the calls of that kind made after the failure is armed.
    int nth;
    ReplacementStep step;
    bool with_backup = false;
    std::optional<Call> also_failing = std::nullopt; // its first call, such as the backup's link
    const std::string* backup_after = nullptr;       // with a backup: what it holds after the failure
};

const std::string older_backup = "an older backup";

// The counts follow the order of a commit. The new content takes writes 1 to 3 and flush 1, so a
// copied backup starts at write 4 and flush 2. A backup is copied only when its link fails, which
// is why those rows also fail Call::link. The backup's rename is the first and the target's the
// second, so archive.bak holds the older backup up to the first rename and the old target's bytes
// after it.
const Fault faults[] = {
    {"lock", Call::create_new, 1, ReplacementStep::lock},
    {"first write", Call::write, 1, ReplacementStep::write},
    {"second write", Call::write, 2, ReplacementStep::write},
    {"last write", Call::write, 3, ReplacementStep::write},
    {"flush", Call::flush, 1, ReplacementStep::flush},
    {"rename", Call::rename_over, 1, ReplacementStep::rename},
    {"backup's rename", Call::rename_over, 1, ReplacementStep::backup, true, std::nullopt, &older_backup},
    {"rename after the backup", Call::rename_over, 2, ReplacementStep::rename, true, std::nullopt,
     &old_bytes},
    {"backup's copy's create", Call::create_new, 2, ReplacementStep::backup, true, Call::link, &older_backup},
    {"backup's copy's write", Call::write, 4, ReplacementStep::backup, true, Call::link, &older_backup},
    {"backup's copy's flush", Call::flush, 2, ReplacementStep::backup, true, Call::link, &older_backup},
};

TEST_F(Replacement, AFailureAtAnyStepLeavesTheOldTargetAndNothingBeside)
{
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.label);
        write_file(archive, old_bytes);
        // The names expected after the failure are the same as before it, so a lock or a half-made
        // backup left behind shows up as an extra one.
        std::vector<std::string> names{"archive"};
        if (fault.with_backup) {
            write_file(folder / "archive.bak", older_backup);
            names.emplace_back("archive.bak");
        }
        // The fault under test gets device_error and the helping one access_denied, so the status
        // checked below tells which of the two was reported.
        sys::fail_call(fault.call, fault.nth, Status::device_error);
        if (fault.also_failing)
            sys::fail_call(*fault.also_failing, 1, Status::access_denied);

        const ReplacementFailure failure =
            replace_with(archive, new_bytes, fault.with_backup ? (folder / "archive.bak").string() : "");
        EXPECT_EQ(failure.step, fault.step);
        EXPECT_EQ(failure.status, Status::device_error);
        EXPECT_EQ(read_file(archive), old_bytes);
        EXPECT_EQ(names_in(folder), names);
        if (fault.backup_after) {
            EXPECT_EQ(read_file(folder / "archive.bak"), *fault.backup_after);
        }
        // Disarmed before the next row, whose counts must start afresh and whose fault may be
        // another call.
        sys::fail_call(fault.call, 0, Status::ok);
        if (fault.also_failing)
            sys::fail_call(*fault.also_failing, 0, Status::ok);
        // Removing a name that does not exist is no error, so rows without a backup pass through
        // here as well.
        fs::remove(folder / "archive.bak");
    }
}

// On Windows another program's open keeps a name from being replaced: the
// target asked at the start, before the backup and after a failed rename,
// and the backup after its failed rename. Nothing is made or changed.
TEST_F(Replacement, ATargetThatAnotherProgramHoldsOpenIsLeftAsItWasAndSoIsTheBackup)
{
    struct Held {
        const char* label;
        int nth; // held_open's calls: the target's at the start, before the backup, after a rename
        std::optional<Call> failing = std::nullopt;
        ReplacementStep step = ReplacementStep::held;
    };
    // The third question comes after a failed rename, and which rename that is depends on the
    // backup. With one, the first rename is the backup's and the step is `backup`; without one, it
    // is the target's and the step is `held`.
    const Held cases[] = {
        {"at the start", 1},
        {"before the backup", 2},
        {"after a failed rename", 3, Call::rename_over},
        {"the backup, after its failed rename", 3, Call::rename_over, ReplacementStep::backup},
    };
    for (const Held& held : cases) {
        SCOPED_TRACE(held.label);
        write_file(archive, old_bytes);
        write_file(folder / "archive.bak", older_backup);
        // For this call, arming means that the chosen question is answered with "held open". The
        // status given here is not the one reported: the test expects sharing_violation.
        sys::fail_call(Call::held_open, held.nth, Status::ok);
        if (held.failing)
            // The backup's rename, or without one the rename over the target.
            sys::fail_call(*held.failing, 1, Status::access_denied);
        // Only the failed rename over the target goes without a backup: its nth is 3 and its step
        // `held`, so both conditions are false. With a backup, the failure armed for the first
        // rename would hit the backup's instead.
        const bool backup = held.step == ReplacementStep::backup || held.nth < 3;
        const ReplacementFailure failure =
            replace_with(archive, new_bytes, backup ? (folder / "archive.bak").string() : "");
        EXPECT_EQ(failure.step, held.step);
        // The rename itself failed with access_denied, but the more telling reason, that the name
        // is held open, has to win.
        EXPECT_EQ(failure.status, Status::sharing_violation);
        EXPECT_EQ(read_file(archive), old_bytes);
        EXPECT_EQ(read_file(folder / "archive.bak"), older_backup);
        EXPECT_EQ(names_in(folder), (std::vector<std::string>{"archive", "archive.bak"}));
        sys::fail_call(Call::held_open, 0, Status::ok);
        sys::fail_call(Call::rename_over, 0, Status::ok);
    }
}

// A temporary name that is already taken must lead to another try. The lock's create is the
// exception, as a taken lock means another writer, so here the first create is left alone.
TEST_F(Replacement, ATakenNameIsNoFailureButAnotherNameIsTried)
{
    for (const Call call : {Call::create_new, Call::link}) {
        write_file(archive, old_bytes);
        // The second create is the backup copy's; the first link the backup's.
        sys::fail_call(call, call == Call::create_new ? 2 : 1, Status::file_exists);
        // Without a failing link the backup would be made by linking, and the second create would
        // never be reached.
        if (call == Call::create_new)
            sys::fail_call(Call::link, 1, Status::access_denied);
        EXPECT_EQ(replace_with(archive, new_bytes, (folder / "archive.bak").string()).step,
                  ReplacementStep::none);
        EXPECT_EQ(read_file(archive), new_bytes);
        EXPECT_EQ(read_file(folder / "archive.bak"), old_bytes);
        EXPECT_EQ(names_in(folder), (std::vector<std::string>{"archive", "archive.bak"}));
    }
}

TEST_F(Replacement, KeepsTheOldTargetAsTheBackupReplacingAnOlderOne)
{
    struct Case {
        const char* label;
        bool older_backup;
        bool links_fail; // a file system without hard links: the backup is a copy
    };
    for (const Case& test :
         {Case{"new backup", false, false}, Case{"older backup", true, false}, Case{"copied", true, true}}) {
        SCOPED_TRACE(test.label);
        write_file(archive, old_bytes);
        // A mode unlike that of a file made with the usual umask, so the check below shows that
        // the backup carries the target's mode, whether it was linked or copied.
        fs::permissions(archive, fs::perms(0640));
        if (test.older_backup)
            write_file(folder / "archive.bak", older_backup);
        if (test.links_fail)
            sys::fail_call(Call::link, 1, Status::access_denied);
        EXPECT_EQ(replace_with(archive, new_bytes, (folder / "archive.bak").string()).step,
                  ReplacementStep::none);
        EXPECT_EQ(read_file(archive), new_bytes);
        EXPECT_EQ(read_file(folder / "archive.bak"), old_bytes);
        EXPECT_EQ(stat_of(folder / "archive.bak").st_mode & 0777, 0640U);
        EXPECT_EQ(names_in(folder), (std::vector<std::string>{"archive", "archive.bak"}));
        fs::remove(folder / "archive.bak");
    }
}

// Begins twice on one target within one process, so the lock has to work between two objects and
// not just between processes.
TEST_F(Replacement, ASecondWriterStopsAtTheLockAndLeavesItToTheFirst)
{
    FileReplacement first;
    ASSERT_EQ(replacement_begin(first, archive.string()).step, ReplacementStep::none);
    {
        // This object goes away before the lock is looked for: the destructor of a replacement
        // that failed to begin must not remove a lock that belongs to another.
        FileReplacement second;
        const ReplacementFailure failure = replacement_begin(second, archive.string());
        EXPECT_EQ(failure.step, ReplacementStep::lock);
        EXPECT_EQ(failure.status, Status::file_exists);
    }
    EXPECT_TRUE(fs::exists(folder / "archive.lock"));
    ASSERT_EQ(file_write(replacement_file(first), std::as_bytes(std::span(new_bytes))), Status::ok);
    EXPECT_EQ(replacement_commit(first).step, ReplacementStep::none);
    EXPECT_EQ(read_file(archive), new_bytes);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"archive"});
}

// What a lock found at the lock's name is: a stopped writer's is removed, and
// anything that no writer made is left as it is.
TEST_F(Replacement, RemovesAStoppedWritersLockAndLeavesWhatNoWriterMade)
{
    const std::string precious = "another's file";
    write_file(folder / "precious", precious);
    struct Case {
        const char* label;
        std::function<void(const fs::path&)> make;
        bool removed = false;
    };
    const Case cases[] = {
        {"a stopped writer's", [](const fs::path& lock) { write_file(lock, "an unfinished archive"); }, true},
        {"an empty one", [](const fs::path& lock) { write_file(lock, ""); }, true},
        {"a link to a file", [&](const fs::path& lock) { fs::create_symlink(folder / "precious", lock); }},
        {"a dangling link", [](const fs::path& lock) { fs::create_symlink("nowhere", lock); }},
        {"a second name of a file",
         [&](const fs::path& lock) { fs::create_hard_link(folder / "precious", lock); }},
        {"a folder", [](const fs::path& lock) { fs::create_directory(lock); }},
        {"a pipe", [](const fs::path& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0666), 0); }},
    };
    const fs::path lock = folder / "archive.lock";
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        test.make(lock);
        const fs::file_type type = fs::symlink_status(lock).type();
        FileReplacement replacement;
        const ReplacementFailure failure = replacement_begin(replacement, archive.string());
        EXPECT_EQ(replacement_removed_stale_lock(replacement), test.removed);
        if (test.removed) {
            EXPECT_EQ(failure.step, ReplacementStep::none);
            ASSERT_EQ(file_write(replacement_file(replacement), std::as_bytes(std::span(new_bytes))),
                      Status::ok);
            EXPECT_EQ(replacement_commit(replacement).step, ReplacementStep::none);
            EXPECT_EQ(read_file(archive), new_bytes);
            EXPECT_EQ(names_in(folder), (std::vector<std::string>{"archive", "precious"}));
        } else {
            EXPECT_EQ(failure.step, ReplacementStep::lock);
            EXPECT_EQ(failure.status, Status::file_exists);
            EXPECT_EQ(fs::symlink_status(lock).type(), type);
            EXPECT_EQ(read_file(archive), old_bytes);
            fs::remove(lock);
        }
        EXPECT_EQ(read_file(folder / "precious"), precious);
        write_file(archive, old_bytes);
    }
}

// The hold on the lock failing: where the file system has no such locks the
// writer goes on unlocked; a writer whose new lock a finder holds already
// leaves it to that finder (here none, so that the writer finds it stale in
// turn); a finder that cannot hold a lock leaves it.
TEST_F(Replacement, AHoldThatCannotBeTakenLeavesTheLockToWhoeverMayHoldIt)
{
    struct Case {
        const char* label;
        bool stale_lock; // a stopped writer's lock is there: the first hold is the finder's
        Status status;
        ReplacementStep step;
        bool removed;
    };
    const Case cases[] = {
        {"the writer's, without such locks", false, Status::not_supported, ReplacementStep::none, false},
        {"the writer's, held by a finder", false, Status::lock_violation, ReplacementStep::none, true},
        {"a finder's", true, Status::device_error, ReplacementStep::lock, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        write_file(archive, old_bytes);
        if (test.stale_lock)
            write_file(folder / "archive.lock", "an unfinished archive");
        sys::fail_call(Call::lock_file, 1, test.status);
        FileReplacement replacement;
        const ReplacementFailure failure = replacement_begin(replacement, archive.string());
        sys::fail_call(Call::lock_file, 0, Status::ok);
        EXPECT_EQ(failure.step, test.step);
        EXPECT_EQ(replacement_removed_stale_lock(replacement), test.removed);
        if (test.step == ReplacementStep::none) {
            ASSERT_EQ(file_write(replacement_file(replacement), std::as_bytes(std::span(new_bytes))),
                      Status::ok);
            EXPECT_EQ(replacement_commit(replacement).step, ReplacementStep::none);
            EXPECT_TRUE(read_file(archive) == new_bytes);
            EXPECT_EQ(names_in(folder), std::vector<std::string>{"archive"});
        } else {
            EXPECT_TRUE(read_file(archive) == old_bytes);
            EXPECT_EQ(read_file(folder / "archive.lock"), "an unfinished archive");
            fs::remove(folder / "archive.lock");
        }
    }
}

TEST_F(Replacement, AnAbandonedReplacementLeavesTheTargetAndNothingBeside)
{
    {
        // One object is used twice, which shows that abandoning leaves it ready for a new begin.
        // That would stop at the lock if the first had not been removed.
        FileReplacement replacement;
        ASSERT_EQ(replacement_begin(replacement, archive.string()).step, ReplacementStep::none);
        ASSERT_EQ(file_write(replacement_file(replacement), std::as_bytes(std::span(new_bytes))), Status::ok);
        replacement_abandon(replacement);
        EXPECT_EQ(names_in(folder), std::vector<std::string>{"archive"});
        ASSERT_EQ(replacement_begin(replacement, archive.string()).step, ReplacementStep::none);
    } // the destructor abandons the second
    EXPECT_EQ(read_file(archive), old_bytes);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"archive"});
}

// The refusal comes at the step `target`, before a lock is made, so the final list holds just what
// the test put there.
TEST_F(Replacement, RefusesWhatIsNoPlainFile)
{
    fs::create_directory(folder / "folder");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0666), 0);
    fs::create_symlink("nowhere", folder / "dangling");
    struct Case {
        const char* name;
        Status status;
    };
    // A missing file is a valid target, as another test shows, but a missing folder is not:
    // "missing/archive" is refused as a bad name. A symbolic link to nothing is refused too,
    // rather than replaced or followed to make a new file.
    for (const Case& test :
         {Case{"folder", Status::access_denied}, Case{"fifo", Status::not_positionable},
          Case{"dangling", Status::file_not_found}, Case{"missing/archive", Status::invalid_filename}}) {
        SCOPED_TRACE(test.name);
        const ReplacementFailure failure = replace_with(folder / test.name, new_bytes);
        EXPECT_EQ(failure.step, ReplacementStep::target);
        EXPECT_EQ(failure.status, test.status);
    }
    const ReplacementFailure no_name = replace_with("", new_bytes);
    EXPECT_EQ(no_name.step, ReplacementStep::target);
    EXPECT_EQ(no_name.status, Status::invalid_filename);
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"archive", "dangling", "fifo", "folder"}));
}

TEST_F(Replacement, OtherHardLinksKeepTheOldContent)
{
    // The file now has two names, so the count of others is 1. The rename moves only the name
    // `archive` to the new file, and `other` goes on naming the old one.
    fs::create_hard_link(archive, folder / "other");
    FileReplacement replacement;
    ASSERT_EQ(replacement_begin(replacement, archive.string()).step, ReplacementStep::none);
    EXPECT_EQ(replacement_other_links(replacement), 1U);
    ASSERT_EQ(file_write(replacement_file(replacement), std::as_bytes(std::span(new_bytes))), Status::ok);
    ASSERT_EQ(replacement_commit(replacement).step, ReplacementStep::none);
    EXPECT_EQ(read_file(archive), new_bytes);
    EXPECT_EQ(read_file(folder / "other"), old_bytes);
}

TEST_F(Replacement, ASymbolicLinkStaysAndTheFileItPointsToIsReplaced)
{
    // The link is relative, so its text has to be resolved from the folder that holds the link.
    // The name to rename over is the one in `elsewhere`; renaming over `archive` itself would turn
    // the link into a plain file.
    fs::create_directory(folder / "elsewhere");
    fs::rename(archive, folder / "elsewhere" / "archive");
    fs::create_symlink("elsewhere/archive", archive);
    EXPECT_EQ(replace_with(archive, new_bytes).step, ReplacementStep::none);
    EXPECT_TRUE(fs::is_symlink(archive));
    EXPECT_EQ(read_file(folder / "elsewhere" / "archive"), new_bytes);
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"archive", "elsewhere"}));
    EXPECT_EQ(names_in(folder / "elsewhere"), std::vector<std::string>{"archive"});
}

// The probe program that Probe runs: a copy beside each test's files, since
// the unprivileged user may not reach the build tree (under /root, say).
fs::path probe_program = REPLACE_PROBE;

// The probe, a program that replaces a file slowly through the replacement:
// its output and error in one pipe, its input from another.
class Probe {
  public:
    struct Options {
        bool unprivileged = false;
        mode_t umask = 022;
    };
    Probe(const std::vector<std::string>& arguments, Options options)
    {
        int output[2];
        int input[2];
        // Close-on-exec keeps the pipes' own descriptors out of the probe, and out of other probes
        // started meanwhile. The duplicates on 0, 1 and 2 do not inherit the flag and stay open.
        if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(input, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        std::vector<std::string> words{probe_program.string()};
        words.insert(words.end(), arguments.begin(), arguments.end());
        // Holds pointers into `words`, which must not change from here on. Both are built before
        // the fork, so that the child has only system calls to make before it becomes the probe.
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(input[0], 0);
            ::dup2(output[1], 1);
            ::dup2(output[1], 2);
            ::umask(options.umask);
            // The order matters: once setuid has given up root, the groups can no longer be
            // changed. A child that cannot drop its rights, or cannot start the program, leaves
            // with 127 through _exit, which does not run the test program's exit handlers or flush
            // its buffers a second time.
            if (options.unprivileged && running_as_root() &&
                (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0))
                ::_exit(127);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(output[1]);
        ::close(input[0]);
        // The parent has closed its copy of the write end, without which reading would never come
        // to an end after the probe is gone.
        output_ = output[0];
        input_ = input[1];
    }
    // Kills the probe unless end() has already collected it, and waits, so that once the object is
    // gone the process can change no more files. The test with random kills relies on this. The
    // check of pid_ is essential, since kill with -1 addresses every process the caller may
    // signal.
    ~Probe()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(output_);
        ::close(input_);
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // Its output up to the next line end, or to its end.
    std::string line()
    {
        std::string text;
        for (char c = 0; ::read(output_, &c, 1) == 1 && c != '\n';)
            text += c;
        return text;
    }
    // Lets a probe started with "hold" go on to its end, after the test has looked at the state
    // with the lock in place.
    void release() { static_cast<void>(::write(input_, "\n", 1)); }
    // To be called before end(), which sets pid_ to -1.
    void signal(int signal) { ::kill(pid_, signal); }
    // Its wait status.
    int end()
    {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // The process id is free for reuse once waited for, so the destructor must not send a
        // signal to it.
        pid_ = -1;
        return status;
    }

  private:
    pid_t pid_ = -1;
    int output_ = -1;
    int input_ = -1;
};

// The order is the probe's command line: target, source, number of pieces, pause. The pause is
// either a number or "hold", with which the probe stops after it has begun until release().
std::vector<std::string> probe_arguments(const fs::path& target, const fs::path& source,
                                         const std::string& pause, std::size_t pieces = 8)
{
    return {target.string(), source.string(), std::to_string(pieces), pause};
}

bool exited_with(int status, int code)
{
    // False for a probe that died from a signal, whatever the code asked for.
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

// The lock beside `archive`, which holds the new content, when it is there.
std::optional<fs::path> lock_beside(const fs::path& archive)
{
    fs::path lock = archive;
    // Appends to the name itself, where `/` would add a folder level: `archive` becomes
    // `archive.lock`.
    lock += ".lock";
    // Does not follow a symbolic link, so one that points nowhere would still count as being
    // there.
    if (fs::exists(fs::symlink_status(lock)))
        return lock;
    return std::nullopt;
}

class ReplacementProbe : public Replacement {
  protected:
    void SetUp() override
    {
        Replacement::SetUp();
        // A folder of its own, so that the probe and its sources do not appear in the lists of
        // names beside the target. With 0755 the unprivileged user can read and run what is in it
        // but not change it.
        sources = fs::temp_directory_path() / ("bindle-replacement-sources-" + std::to_string(::getpid()));
        fs::create_directories(sources);
        fs::permissions(sources, fs::perms(0755));
        write_file(sources / "new", new_bytes);
        probe_program = sources / "replace_probe";
        fs::copy_file(REPLACE_PROBE, probe_program);
    }
    void TearDown() override
    {
        fs::remove_all(sources);
        Replacement::TearDown();
    }

    fs::path sources;
};

TEST_F(ReplacementProbe, ASecondWriterFailsAtOnceWhileTheFirstHoldsTheLock)
{
    write_file(sources / "other", "another writer's bytes");
    Probe first(probe_arguments(archive, sources / "new", "hold"), {});
    // Waiting for this line makes sure that the first writer has the lock before the second one
    // starts.
    ASSERT_EQ(first.line(), "begun");
    Probe second(probe_arguments(archive, sources / "other", "0"), {});
    // A failure is printed as two numbers, step and status. It is the second writer's first line,
    // as it never gets to print "begun".
    EXPECT_EQ(second.line(), std::to_string(static_cast<int>(ReplacementStep::lock)) + " " +
                                 std::to_string(static_cast<int>(Status::file_exists)));
    EXPECT_TRUE(exited_with(second.end(), 1));
    first.release();
    EXPECT_TRUE(exited_with(first.end(), 0));
    EXPECT_EQ(read_file(archive), new_bytes);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"archive"});
}

TEST_F(ReplacementProbe, AnInterruptLeavesTheOldTargetAndNothingBeside)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        Probe probe(probe_arguments(archive, sources / "new", "hold"), {});
        ASSERT_EQ(probe.line(), "begun");
        EXPECT_EQ(names_in(folder), (std::vector<std::string>{"archive", "archive.lock"}));
        probe.signal(signal);
        const int status = probe.end();
        // The probe has to remove its lock and then still die from that same signal, so that
        // whoever started it sees an interrupt and not an ordinary exit.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
        EXPECT_EQ(read_file(archive), old_bytes);
        EXPECT_EQ(names_in(folder), std::vector<std::string>{"archive"});
    }
}

TEST_F(ReplacementProbe, AFileSizeLimitFailsAWriteAndLeavesNothingBeside)
{
    struct rlimit old_limit {};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    // Far below the 90000 bytes of the source, so a write has to fail. Only the soft limit is
    // lowered; keeping the hard one allows the old limit to be restored even without root.
    const struct rlimit limit = {10000, old_limit.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit); // inherited by the probe
    Probe probe(probe_arguments(archive, sources / "new", "0"), {});
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    // The limit is already restored for this process, since the probe took its copy when it was
    // forked.
    EXPECT_EQ(probe.line(), "begun");
    EXPECT_EQ(probe.line(), std::to_string(static_cast<int>(ReplacementStep::write)) + " " +
                                std::to_string(static_cast<int>(Status::file_too_large)));
    // Going over the limit also raises SIGXFSZ, which by default kills the process, so an exit
    // with 1 shows that the failure came back as an ordinary error.
    EXPECT_TRUE(exited_with(probe.end(), 1));
    EXPECT_EQ(read_file(archive), old_bytes);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"archive"});
}

// Who replaces whose file: the lock, the new content, has the target's permission
// bits from the first moment it can be seen, whatever the umask, and the
// new target keeps the owner and the group.
TEST_F(ReplacementProbe, TheLockIsNeverWiderThanTheTargetAndKeepsItsOwner)
{
    struct Case {
        const char* label;
        mode_t mode;
        bool unprivileged;
        gid_t group; // the unprivileged user's own group, or one that only root may give
        mode_t umask;
    };
    // The umasks pull both ways: 0 would let a carelessly created lock be too wide for a 0600
    // target, and 077 would strip a 0644 target down to 0600 if the mode were not set again. The
    // rows run by root check that the owner and group are handed over.
    for (const Case& test : {Case{"own private file", 0600, true, plain_group(), 0},
                             Case{"own shared file", 0644, true, plain_group(), 077},
                             Case{"root, a user's private file", 0600, false, 4242, 0},
                             Case{"root, a user's group file", 0640, false, 4242, 0},
                             Case{"root, a user's read-only file", 0400, false, 4242, 022}}) {
        if (!test.unprivileged && !running_as_root())
            continue; // only root may give a file to another user and group
        SCOPED_TRACE(test.label);
        write_file(archive, old_bytes);
        ASSERT_EQ(::chown(archive.c_str(), plain_user(), test.group), 0);
        ASSERT_EQ(::chmod(archive.c_str(), test.mode), 0);

        Probe probe(probe_arguments(archive, sources / "new", "hold"), {test.unprivileged, test.umask});
        // Every mode that the lock shows while the probe runs.
        std::atomic<bool> watching = true;
        std::atomic<mode_t> modes_seen = 0;
        // Collects mode bits by looking again and again while the probe works. The lock may vanish
        // between the two looks, in which case lstat fails and the round adds nothing.
        std::thread watcher([&] {
            while (watching)
                if (const auto lock = lock_beside(archive)) {
                    struct stat info {};
                    if (::lstat(lock->c_str(), &info) == 0)
                        modes_seen |= info.st_mode & 07777;
                }
        });
        ASSERT_EQ(probe.line(), "begun");
        const auto lock = lock_beside(archive);
        ASSERT_TRUE(lock);
        // Taken while the probe waits, so the lock is complete and cannot be renamed away before
        // it is read.
        const struct stat during = stat_of(*lock);
        probe.release();
        EXPECT_TRUE(exited_with(probe.end(), 0));
        watching = false;
        watcher.join();

        EXPECT_EQ(during.st_mode & 07777, test.mode);
        EXPECT_EQ(during.st_uid, plain_user());
        EXPECT_EQ(during.st_gid, test.group);
        // Only bits beyond the target's count. For a 0600 target, a lock seen with 0644 leaves
        // 0044 and fails, while one that was 0400 for a moment leaves 0 and passes.
        EXPECT_EQ(modes_seen & ~test.mode, 0U);
        const struct stat after = stat_of(archive);
        EXPECT_EQ(after.st_mode & 07777, test.mode);
        EXPECT_EQ(after.st_uid, plain_user());
        EXPECT_EQ(after.st_gid, test.group);
        EXPECT_EQ(read_file(archive), new_bytes);
    }
}

TEST_F(ReplacementProbe, RefusesATargetThatTheUserMayNotWrite)
{
    ASSERT_EQ(::chown(archive.c_str(), plain_user(), plain_group()), 0);
    ASSERT_EQ(::chmod(archive.c_str(), 0444), 0);
    // Runs without root's rights, as root may write in spite of 0444. The folder is open to all,
    // so a rename would succeed; the refusal has to come from checking the target itself.
    Probe probe(probe_arguments(archive, sources / "new", "0"), {true});
    EXPECT_EQ(probe.line(), std::to_string(static_cast<int>(ReplacementStep::target)) + " " +
                                std::to_string(static_cast<int>(Status::access_denied)));
    EXPECT_TRUE(exited_with(probe.end(), 1));
    EXPECT_EQ(read_file(archive), old_bytes);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"archive"});
}

// A replacement killed at any moment leaves the old target or the new one,
// whole, and at most its own lock.
TEST_F(ReplacementProbe, AKilledReplacementLeavesTheOldTargetOrTheNew)
{
    const auto arguments = probe_arguments(archive, sources / "new", "200", 16);
    const auto started = std::chrono::steady_clock::now();
    {
        Probe whole(arguments, {});
        ASSERT_TRUE(exited_with(whole.end(), 0));
    }
    const auto whole_run = std::chrono::steady_clock::now() - started;
    std::minstd_rand random(7);
    std::uniform_int_distribution<std::chrono::microseconds::rep> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(whole_run).count() * 5 / 4);
    int old_left = 0;
    int new_left = 0;
    for (int run = 0; run < 200; ++run) {
        SCOPED_TRACE(run);
        write_file(archive, old_bytes);
        {
            Probe probe(arguments, {});
            std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        } // killed
        const std::string left = read_file(archive);
        ASSERT_TRUE(left == old_bytes || left == new_bytes);
        (left == old_bytes ? old_left : new_left) += 1;
        const bool lock_left = lock_beside(archive).has_value();
        ASSERT_EQ(names_in(folder), lock_left ? (std::vector<std::string>{"archive", "archive.lock"})
                                              : std::vector<std::string>{"archive"});
        // The killed writer's lock goes with the next replacement.
        FileReplacement next;
        ASSERT_EQ(replacement_begin(next, archive.string()).step, ReplacementStep::none);
        EXPECT_EQ(replacement_removed_stale_lock(next), lock_left);
        replacement_abandon(next);
        ASSERT_EQ(names_in(folder), std::vector<std::string>{"archive"});
    }
    RecordProperty("old_left", old_left);
    RecordProperty("new_left", new_left);
}

// A writer killed before any of its steps leaves the old target and at most
// its lock, which the next replacement removes, saying so, and replaces.
TEST_F(ReplacementProbe, AWriterKilledAtAnyStepLeavesALockThatTheNextOneRemoves)
{
    struct Kill {
        const char* label;
        Call call;
        int nth;
        bool backup;
        bool lock_left;
    };
    const Kill kills[] = {
        {"before the lock's create", Call::create_new, 1, false, false},
        {"before the lock's hold", Call::lock_file, 1, false, true},
        {"before the first write", Call::write, 1, false, true},
        {"between two writes", Call::write, 5, false, true},
        {"before the flush", Call::flush, 1, false, true},
        {"before the backup", Call::link, 1, true, true},
        {"before the rename", Call::rename_over, 1, false, true},
        {"before the rename after the backup", Call::rename_over, 2, true, true},
    };
    const std::string backup = (folder / "archive.bak").string();
    for (const Kill& kill : kills) {
        SCOPED_TRACE(kill.label);
        write_file(archive, old_bytes);
        {
            auto arguments = probe_arguments(
                archive, sources / "new",
                "stop=" + std::to_string(static_cast<int>(kill.call)) + ":" + std::to_string(kill.nth), 16);
            if (kill.backup)
                arguments.push_back(backup);
            Probe probe(arguments, {});
            std::string line = probe.line();
            if (line == "begun")
                line = probe.line();
            ASSERT_EQ(line, "stopped");
            probe.signal(SIGKILL);
            const int status = probe.end();
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        }
        EXPECT_EQ(read_file(archive), old_bytes);
        EXPECT_EQ(lock_beside(archive).has_value(), kill.lock_left);

        FileReplacement next;
        ASSERT_EQ(replacement_begin(next, archive.string()).step, ReplacementStep::none);
        EXPECT_EQ(replacement_removed_stale_lock(next), kill.lock_left);
        ASSERT_EQ(file_write(replacement_file(next), std::as_bytes(std::span(new_bytes))), Status::ok);
        ASSERT_EQ(replacement_commit(next).step, ReplacementStep::none);
        EXPECT_EQ(read_file(archive), new_bytes);
        EXPECT_FALSE(lock_beside(archive));
        fs::remove(backup);
        EXPECT_EQ(names_in(folder), std::vector<std::string>{"archive"});
    }
}

// What a finder in this process does at its hold on a lock it found: the
// stop runs there, between the finder's open of the lock and its hold.
std::function<void()> at_the_finders_hold;
void run_at_the_finders_hold()
{
    at_the_finders_hold();
}

ReplacementFailure begin_stopping_at_the_hold(FileReplacement& replacement, const fs::path& archive,
                                              std::function<void()> stop)
{
    at_the_finders_hold = std::move(stop);
    sys::stop_before_call(Call::lock_file, 1, run_at_the_finders_hold);
    return replacement_begin(replacement, archive.string());
}

std::string refused_at_the_lock()
{
    return std::to_string(static_cast<int>(ReplacementStep::lock)) + " " +
           std::to_string(static_cast<int>(Status::file_exists));
}

// A live writer between its lock's create and its hold: a finder that comes
// then takes the lock for a stopped writer's and removes it, and the writer,
// finding its lock's name another's, stops and leaves that one.
TEST_F(ReplacementProbe, AWriterThatLostItsNewLockToAFinderStopsAndLeavesTheFindersLock)
{
    Probe writer(probe_arguments(archive, sources / "new",
                                 "stop=" + std::to_string(static_cast<int>(Call::lock_file)) + ":1"),
                 {});
    ASSERT_EQ(writer.line(), "stopped");
    FileReplacement finder;
    ASSERT_EQ(replacement_begin(finder, archive.string()).step, ReplacementStep::none);
    EXPECT_TRUE(replacement_removed_stale_lock(finder));
    writer.release();
    EXPECT_EQ(writer.line(), refused_at_the_lock());
    EXPECT_TRUE(exited_with(writer.end(), 1));
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"archive", "archive.lock"}));
    const std::string finders = "the finder's bytes";
    ASSERT_EQ(file_write(replacement_file(finder), std::as_bytes(std::span(finders))), Status::ok);
    ASSERT_EQ(replacement_commit(finder).step, ReplacementStep::none);
    EXPECT_EQ(read_file(archive), finders);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"archive"});
}

// Two finders of one stopped writer's lock: the one that holds it first
// removes it and takes the name; the other, holding the old file after it,
// finds the name another's and stops.
TEST_F(ReplacementProbe, OfTwoFindersOfAStaleLockOnlyOneGoesOn)
{
    write_file(folder / "archive.lock", "an unfinished archive");
    std::optional<Probe> other;
    FileReplacement finder;
    const ReplacementFailure failure = begin_stopping_at_the_hold(finder, archive, [&] {
        other.emplace(probe_arguments(archive, sources / "new", "hold"), Probe::Options{});
        EXPECT_EQ(other->line(), "removed");
        EXPECT_EQ(other->line(), "begun");
    });
    EXPECT_EQ(failure.step, ReplacementStep::lock);
    EXPECT_EQ(failure.status, Status::file_exists);
    EXPECT_FALSE(replacement_removed_stale_lock(finder));
    ASSERT_TRUE(other);
    EXPECT_TRUE(lock_beside(archive));
    other->release();
    EXPECT_TRUE(exited_with(other->end(), 0));
    EXPECT_EQ(read_file(archive), new_bytes);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"archive"});
}

// A finder that opened a live writer's lock, which the writer then renamed
// over the target and let go: the lock's name reaches nothing now, so the
// finder stops, and the new target stays.
TEST_F(ReplacementProbe, AFinderNeverRemovesTheLockThatHasTakenTheTargetsPlace)
{
    Probe writer(probe_arguments(archive, sources / "new", "hold"), {});
    ASSERT_EQ(writer.line(), "begun");
    FileReplacement finder;
    const ReplacementFailure failure = begin_stopping_at_the_hold(finder, archive, [&] {
        writer.release();
        EXPECT_TRUE(exited_with(writer.end(), 0));
    });
    EXPECT_EQ(failure.step, ReplacementStep::lock);
    EXPECT_EQ(failure.status, Status::file_exists);
    EXPECT_FALSE(replacement_removed_stale_lock(finder));
    EXPECT_EQ(read_file(archive), new_bytes);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"archive"});
}

// In a sticky folder that everyone may write, another user's lock cannot be
// removed, held by nobody as it is: it is left, and the writer stops at it.
TEST_F(ReplacementProbe, AnotherUsersLockInASharedFolderIsLeft)
{
    if (!running_as_root())
        GTEST_SKIP() << "needs root, to give the lock to another user";
    fs::permissions(folder, fs::perms(01777));
    ASSERT_EQ(::chown(archive.c_str(), plain_user(), plain_group()), 0);
    const fs::path lock = folder / "archive.lock";
    write_file(lock, "another user's unfinished archive");
    ASSERT_EQ(::chown(lock.c_str(), 4242, 4242), 0);
    ASSERT_EQ(::chmod(lock.c_str(), 0666), 0);
    Probe probe(probe_arguments(archive, sources / "new", "0"), {true});
    EXPECT_EQ(probe.line(), refused_at_the_lock());
    EXPECT_TRUE(exited_with(probe.end(), 1));
    EXPECT_EQ(read_file(lock), "another user's unfinished archive");
    EXPECT_TRUE(read_file(archive) == old_bytes);
}

} // namespace
