// End-to-end tests of the lock that a stopped velarc leaves: a live velarc
// holds its lock (an open-file-description lock; on Windows its open
// handle), so a later one removes a lock that nobody holds, says so and
// goes on, refuses one that is held as before, and leaves a link or a second
// name of another file where it is. Natively and under Wine.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "archive_bytes.h"
#include "tool_run.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

const std::string removed = "removed the lock that a stopped velarc left\n";

std::string lock_message(const std::string& archive, const std::string& lock)
{
    return "velarc: " + archive + ": another velarc is changing it, or one was stopped (" + lock +
           " exists, holding the unfinished new archive; remove it if no velarc is running)\n";
}

// What a killed velarc leaves: the unfinished new archive.
const std::string unfinished = "ARC\x1a an unfinished new archive";

// The probe (hold_probe.cpp) of the build under test.
const fs::path& hold_probe()
{
    static const fs::path path = [] {
        const char* chosen = std::getenv("HOLD_PROBE");
        return fs::path(chosen != nullptr ? chosen : NATIVE_HOLD_PROBE);
    }();
    return path;
}

// velarc run while `lock` is held as a live velarc holds its lock.
ToolRun velarc_while_held(const std::string& lock, std::vector<std::string> arguments,
                          const ScratchFolder& folder)
{
    arguments.insert(arguments.begin(), {"--lock", lock, tools().velarc.string()});
    return run_tool(hold_probe(), arguments, "", folder.path());
}

// Waits until `lock` holds bytes (the new archive is being written), at
// most `seconds`: false when it never did.
bool wait_for_bytes(const fs::path& lock, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::error_code error;
    while (std::chrono::steady_clock::now() < deadline) {
        if (fs::file_size(lock, error) > 0 && !error)
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

const Files game = {{"one.txt", "abc"}, {"two.dat", "hello"}};
const Files mod = {{"two.dat", "modded"}};

struct Command {
    std::vector<std::string> arguments;
    Files after; // GAME after the command
};

const Command commands[] = {
    {{"replace", "game.arc", "one.txt", "new.txt"}, {{"one.txt", "new"}, {"two.dat", "hello"}}},
    {{"add", "game.arc", "new.txt"}, {{"one.txt", "abc"}, {"two.dat", "hello"}, {"new.txt", "new"}}},
    {{"remove", "game.arc", "one.txt"}, {{"two.dat", "hello"}}},
    {{"rename", "game.arc", "one.txt", "first.txt"}, {{"first.txt", "abc"}, {"two.dat", "hello"}}},
    {{"create", "game.arc", "new.txt"}, {{"new.txt", "new"}}},
    {{"update", "game.arc", "work"}, {{"one.txt", "abd"}, {"two.dat", "hello"}}},
    {{"overlay", "-o", "game.arc", "game.arc", "mod.arc"}, {{"one.txt", "abc"}, {"two.dat", "modded"}}},
    {{"mod", "install", "game.arc", "mod.arc"}, {{"one.txt", "abc"}, {"two.dat", "modded"}}},
};

void set_up(const ScratchFolder& folder)
{
    write_file(folder / "game.arc", packed(game));
    write_file(folder / "new.txt", "new");
    write_file(folder / "mod.arc", packed(mod));
    fs::create_directory(folder / "work");
    write_file(folder / "work" / "one.txt", "abd");
}

// Every command that changes an archive, the mod commands too, removes the
// lock that nobody holds, says so on standard error, and does its work.
TEST(StaleLock, EveryChangeRemovesALockThatNobodyHoldsSaysSoAndGoesOn)
{
    for (const Command& command : commands) {
        SCOPED_TRACE(command.arguments[0]);
        for (const std::string& left : {unfinished, std::string()}) {
            ScratchFolder folder;
            set_up(folder);
            write_file(folder / "game.arc.lock", left);
            const ToolRun run = velarc(command.arguments, folder);
            EXPECT_EQ(run.exit_code, 0) << run.errors;
            EXPECT_EQ(run.errors, lines("velarc: game.arc: " + removed));
            EXPECT_EQ(read_file(folder / "game.arc"), packed(command.after));
            EXPECT_FALSE(fs::exists(folder / "game.arc.lock"));
        }
    }
}

// The lock beside the file that a link reaches is removed; the message names
// the archive as it was given.
TEST(StaleLock, TheLockBesideTheFileThatALinkReachesIsRemovedToo)
{
    ScratchFolder folder;
    set_up(folder);
    fs::create_symlink("game.arc", folder / "link.arc");
    write_file(folder / "game.arc.lock", unfinished);
    const ToolRun run = velarc({"add", "link.arc", "new.txt"}, folder);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(run.errors, lines("velarc: link.arc: " + removed));
    EXPECT_TRUE(fs::is_symlink(folder / "link.arc"));
    EXPECT_EQ(read_file(folder / "game.arc"), packed(commands[1].after));
    EXPECT_EQ(names_in(folder.path()),
              (std::vector<std::string>{"game.arc", "link.arc", "mod.arc", "new.txt", "work"}));
}

// A lock that a live velarc holds refuses every command as before, and
// stays as it was.
TEST(StaleLock, AHeldLockRefusesEveryChangeAndStays)
{
    for (const Command& command : commands) {
        SCOPED_TRACE(command.arguments[0]);
        ScratchFolder folder;
        set_up(folder);
        write_file(folder / "game.arc.lock", unfinished);
        const ToolRun run = velarc_while_held("game.arc.lock", command.arguments, folder);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.errors, lines(lock_message("game.arc", "game.arc.lock")));
        EXPECT_EQ(read_file(folder / "game.arc"), packed(game));
        EXPECT_EQ(read_file(folder / "game.arc.lock"), unfinished);
    }
}

// At the lock's name, what no velarc made is left as it is, and so is the
// file that it reaches: a link, to a file or to nothing, or a second name
// of a file.
TEST(StaleLock, ALockThatIsALinkOrASecondNameIsRefusedAndLeft)
{
    const std::string precious = "another's file";
    struct Case {
        const char* label;
        void (*make)(const ScratchFolder& folder);
    };
    const Case cases[] = {
        {"a link to a file",
         [](const ScratchFolder& folder) { fs::create_symlink("precious", folder / "game.arc.lock"); }},
        {"a link to nothing",
         [](const ScratchFolder& folder) { fs::create_symlink("nowhere", folder / "game.arc.lock"); }},
        {"a second name of a file",
         [](const ScratchFolder& folder) {
             fs::create_hard_link(folder / "precious", folder / "game.arc.lock");
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        ScratchFolder folder;
        set_up(folder);
        write_file(folder / "precious", precious);
        test.make(folder);
        const fs::file_type type = fs::symlink_status(folder / "game.arc.lock").type();
        const ToolRun run = velarc(commands[0].arguments, folder);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.errors, lines(lock_message("game.arc", "game.arc.lock")));
        EXPECT_EQ(fs::symlink_status(folder / "game.arc.lock").type(), type);
        EXPECT_EQ(read_file(folder / "precious"), precious);
        EXPECT_EQ(read_file(folder / "game.arc"), packed(game));
    }
}

const Files big_game = {{"big.bin", varied_bytes(1, 64 << 20)}, {"one.txt", "abc"}};
const Files big_game_after = {{"big.bin", varied_bytes(1, 64 << 20)}, {"one.txt", "new"}};

// A velarc killed while it writes the new archive (on Windows its handle
// closed by its death) leaves the old archive and its lock, which the next
// command removes before it does its work.
TEST(StaleLock, AVelarcKilledWhileItWritesLeavesALockThatTheNextOneRemoves)
{
    ScratchFolder folder;
    write_file(folder / "game.arc", packed(big_game));
    write_file(folder / "new.txt", "new");
    bool lock_left = false;
    for (int run = 0; run < 20 && !lock_left; ++run) {
        SCOPED_TRACE(run);
        {
            Background replace({"replace", "game.arc", "one.txt", "new.txt"}, folder.path());
            wait_for_bytes(folder / "game.arc.lock", 20);
            replace.kill();
        }
        lock_left = fs::exists(folder / "game.arc.lock");
        // (Compared as booleans: the archives are too large to print.)
        ASSERT_TRUE(read_file(folder / "game.arc") == packed(lock_left ? big_game : big_game_after));
        if (!lock_left)
            write_file(folder / "game.arc", packed(big_game));
    }
    ASSERT_TRUE(lock_left) << "no kill came while the new archive was written";
    const ToolRun next = velarc({"replace", "game.arc", "one.txt", "new.txt"}, folder);
    EXPECT_EQ(next.exit_code, 0) << next.errors;
    EXPECT_EQ(next.errors, lines("velarc: game.arc: " + removed));
    EXPECT_TRUE(read_file(folder / "game.arc") == packed(big_game_after));
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"game.arc", "new.txt"}));
}

// Two live velarcs: the second, started while the first writes, is refused at
// the first's lock and never takes it for a stopped one's; the first's
// change goes through.
TEST(StaleLock, TwoLiveVelarcsTheSecondRefusesAndTheFirstGoesOn)
{
    ScratchFolder folder;
    write_file(folder / "new.txt", "new");
    int refused = 0;
    for (int run = 0; run < 10 && refused < 2; ++run) {
        SCOPED_TRACE(run);
        write_file(folder / "game.arc", packed(big_game));
        Background first({"replace", "game.arc", "one.txt", "new.txt"}, folder.path());
        ASSERT_TRUE(wait_for_bytes(folder / "game.arc.lock", 20));
        const ToolRun second = velarc({"rename", "game.arc", "big.bin", "large.bin"}, folder);
        EXPECT_EQ(first.end(), 0);
        // On Windows the second may also come while the first holds the
        // archive open around its rename: refused as held, not as locked.
        const bool held =
            tools().windows &&
            second.errors ==
                lines("velarc: game.arc: in use by another program (is the game running?); nothing "
                      "was changed\n");
        if (second.exit_code == 1) {
            if (!held) {
                EXPECT_EQ(second.errors, lines(lock_message("game.arc", "game.arc.lock")));
            }
            EXPECT_TRUE(read_file(folder / "game.arc") == packed(big_game_after));
            refused += held ? 0 : 1;
        } else {
            // The first had finished: the second renamed its archive.
            EXPECT_EQ(second.exit_code, 0) << second.errors;
            EXPECT_EQ(second.errors, "");
        }
        EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"game.arc", "new.txt"}));
    }
    EXPECT_GT(refused, 0) << "the second velarc never came while the first wrote";
}

} // namespace
