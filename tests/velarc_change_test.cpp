// End-to-end tests of velarc's changes as transactions: the lock is taken
// before the archive is read, whichever name reaches it, the lock is the new
// archive and the only file that a killed run leaves, a link that another
// user planted in a shared folder is not followed, and nothing is claimed
// before the new archive is in place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "archive_bytes.h"
#include "tool_run.h"

namespace {

// The probe (hold_probe.cpp) of the build under test, which runs velarc
// while it holds a file open as a running game holds its archive, or as a
// live velarc holds its lock.
const fs::path& hold_probe()
{
    static const fs::path path = [] {
        const char* chosen = std::getenv("HOLD_PROBE");
        return fs::path(chosen != nullptr ? chosen : NATIVE_HOLD_PROBE);
    }();
    return path;
}

std::string lock_message(const std::string& archive, const std::string& lock)
{
    return "velarc: " + archive + ": another velarc is changing it, or one was stopped (" + lock +
           " exists, holding the unfinished new archive; remove it if no velarc is running)\n";
}

// An archive of `count` entries e0.bin, e1.bin, ... of 1 KiB each, and the
// folder of their files as extract writes them.
std::vector<std::pair<std::string, std::string>> numbered_files(int count)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (int k = 0; k < count; ++k)
        files.emplace_back("e" + std::to_string(k) + ".bin", varied_bytes(static_cast<std::size_t>(k), 1024));
    return files;
}

// An update that reads and compares a large archive, and a rename started
// while it runs: each run ends with both changes, or with one command refused
// at the lock and the other's change in place. Never both told and one lost.
TEST(VelarcChange, ARenameDuringAnUpdateIsKeptOrRefused)
{
    if (tools().windows)
        GTEST_SKIP() << "the run in the background is started natively";
    ScratchFolder folder;
    auto files = numbered_files(3000);
    const std::string before = packed(files);
    fs::create_directory(folder / "work");
    for (const auto& [name, bytes] : files)
        write_file(folder / "work" / name, bytes);
    write_file(folder / "work" / "e2999.bin", "changed");

    std::minstd_rand random(22);
    std::uniform_int_distribution<int> delay(0, 60);
    int both = 0;
    int refused = 0;
    for (int run = 0; run < 30; ++run) {
        SCOPED_TRACE(run);
        write_file(folder / "game.arc", before);
        Background update({"update", "game.arc", "work"}, folder.path());
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        const ToolRun rename = velarc({"rename", "./game.arc", "e0.bin", "first.bin"}, folder);
        const int update_code = update.end();
        const std::string after = read_file(folder / "game.arc");
        const bool renamed = after.substr(4, 9) == std::string("first.bin");
        const bool changed = after.ends_with("changed");
        ASSERT_TRUE(update_code == 0 || update_code == 1);
        ASSERT_TRUE(rename.exit_code == 0 || rename.exit_code == 1);
        EXPECT_EQ(renamed, rename.exit_code == 0);
        EXPECT_EQ(changed, update_code == 0);
        if (rename.exit_code == 1) {
            EXPECT_EQ(rename.errors, lock_message("./game.arc", "./game.arc.lock"));
        }
        EXPECT_TRUE(update_code == 0 || rename.exit_code == 0);
        (update_code == 0 && rename.exit_code == 0 ? both : refused) += 1;
        EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"game.arc", "work"}));
    }
    RecordProperty("both", both);
    RecordProperty("refused", refused);
}

// The lock stands beside the file that a link reaches: both names of one
// archive meet the same lock, and the message names it.
TEST(VelarcChange, TwoNamesOfOneArchiveShareItsLock)
{
    ScratchFolder folder;
    const std::string archive = packed({{"one.txt", "abc"}});
    write_file(folder / "game.arc", archive);
    fs::create_symlink("game.arc", folder / "link.arc");
    write_file(folder / "game.arc.lock", "");
    write_file(folder / "b.txt", "b");
    // Held as a live velarc holds it.
    const ToolRun run = run_tool(
        hold_probe(), {"--lock", "game.arc.lock", tools().velarc.string(), "add", "link.arc", "b.txt"}, "",
        folder.path());
    EXPECT_EQ(run.exit_code, 1);
    // Windows names the file by its own whole path, such as Z:\tmp\...\game.arc.
    const fs::path lock = fs::canonical(folder / "game.arc").string() + ".lock";
    if (!tools().windows) {
        EXPECT_EQ(run.errors, lock_message("link.arc", lock.string()));
    }
    EXPECT_TRUE(
        run.errors.ends_with("game.arc.lock exists, holding the unfinished new archive; remove it if no "
                             "velarc is running)" +
                             lines("\n")))
        << run.errors;
    EXPECT_EQ(read_file(folder / "game.arc"), archive);
    fs::remove(folder / "game.arc.lock");
    EXPECT_EQ(velarc({"add", "link.arc", "b.txt"}, folder).exit_code, 0);
    EXPECT_TRUE(fs::is_symlink(folder / "link.arc"));
    EXPECT_EQ(read_file(folder / "game.arc"), packed({{"one.txt", "abc"}, {"b.txt", "b"}}));
}

// In a sticky folder that everyone may write, a link that another user made
// is not followed, as the kernel refuses to follow it; the folder's owner's
// own link is.
TEST(VelarcChange, ALinkThatAnotherUserPlantedInASharedFolderIsNotFollowed)
{
    if (tools().windows || ::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a link to another user";
    ScratchFolder folder;
    fs::create_directory(folder / "shared");
    fs::permissions(folder / "shared", fs::perms(01777));
    const std::string precious = "root's own file";
    write_file(folder / "precious", precious);
    write_file(folder / "a.txt", "a");
    fs::create_symlink(folder / "precious", folder / "shared" / "x.arc");
    ASSERT_EQ(::lchown((folder / "shared" / "x.arc").c_str(), 65534, 65534), 0);
    for (const char* command : {"create", "add"}) {
        const ToolRun run = velarc({command, "shared/x.arc", "a.txt"}, folder);
        EXPECT_EQ(run.exit_code, 2) << command;
        EXPECT_EQ(run.errors,
                  "velarc: shared/x.arc: a link in a shared folder that another user owns; not followed\n")
            << command;
        EXPECT_EQ(read_file(folder / "precious"), precious) << command;
    }
    ASSERT_EQ(::lchown((folder / "shared" / "x.arc").c_str(), 0, 0), 0);
    EXPECT_EQ(velarc({"create", "shared/x.arc", "a.txt"}, folder).exit_code, 0);
    EXPECT_EQ(read_file(folder / "precious"), packed({{"a.txt", "a"}}));
}

// A run killed while it writes leaves the old archive whole and at most the
// lock, which the next command removes, saying so, before its own change.
TEST(VelarcChange, AKilledRunLeavesOnlyTheLockAndTheNextCommandRemovesIt)
{
    if (tools().windows)
        GTEST_SKIP() << "the run in the background is started natively";
    ScratchFolder folder;
    const std::string archive = packed({{"big.bin", varied_bytes(1, 64 << 20)}, {"one.txt", "abc"}});
    write_file(folder / "game.arc", archive);
    write_file(folder / "new.txt", "new");
    bool lock_left = false;
    for (int run = 0; run < 40 && !lock_left; ++run) {
        SCOPED_TRACE(run);
        {
            Background replace({"replace", "game.arc", "one.txt", "new.txt"}, folder.path());
            // Every other kill waits for the lock first, however long the
            // command takes to start (under a sanitizer, on a busy machine).
            const auto waited = std::chrono::steady_clock::now();
            while (run % 2 == 1 && !fs::exists(folder / "game.arc.lock") &&
                   std::chrono::steady_clock::now() - waited < std::chrono::seconds(10))
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            std::this_thread::sleep_for(std::chrono::milliseconds(run / 2));
            replace.kill();
        }
        const std::vector<std::string> names = names_in(folder.path());
        lock_left = names == std::vector<std::string>{"game.arc", "game.arc.lock", "new.txt"};
        ASSERT_TRUE(lock_left || names == (std::vector<std::string>{"game.arc", "new.txt"}));
        if (read_file(folder / "game.arc") != archive) {
            ASSERT_EQ(read_file(folder / "game.arc"),
                      packed({{"big.bin", varied_bytes(1, 64 << 20)}, {"one.txt", "new"}}));
            write_file(folder / "game.arc", archive);
        }
    }
    ASSERT_TRUE(lock_left) << "no kill came while the new archive was written";
    const ToolRun next = velarc({"remove", "game.arc", "one.txt"}, folder);
    EXPECT_EQ(next.exit_code, 0);
    EXPECT_EQ(next.errors, "velarc: game.arc: removed the lock that a stopped velarc left\n");
    EXPECT_TRUE(read_file(folder / "game.arc") == packed({{"big.bin", varied_bytes(1, 64 << 20)}}));
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"game.arc", "new.txt"}));
}

// The flushes (fsync, fdatasync) and renames of a velarc run, traced, in
// their order; nothing when the machine has no strace or lets it trace nothing.
std::optional<std::vector<std::string>> flushes_and_renames(const std::vector<std::string>& arguments,
                                                            const ScratchFolder& folder)
{
    const fs::path strace = "/usr/bin/strace";
    const ScratchFolder beside;
    if (!fs::exists(strace) ||
        run_tool(strace, {"-o", "/dev/null", "true"}, "", beside.path()).exit_code != 0)
        return std::nullopt;
    const fs::path trace = beside / "trace";
    // A sanitizer's leak check traces the process itself, which a traced one cannot.
    std::vector<std::string> command = {"-f",
                                        "-qq",
                                        "-e",
                                        "trace=fsync,fdatasync,rename,renameat,renameat2",
                                        "-E",
                                        "LSAN_OPTIONS=detect_leaks=0",
                                        "-o",
                                        trace.string(),
                                        tools().velarc.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const ToolRun run = run_tool(strace, command, "", folder.path());
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    std::vector<std::string> calls;
    std::istringstream lines(read_file(trace));
    for (std::string line; std::getline(lines, line);) {
        // "PID  CALL(ARGUMENTS) = RESULT"
        std::istringstream words(line);
        std::string pid;
        std::string call;
        words >> pid >> call;
        call.erase(call.find('('));
        calls.push_back(call.starts_with("rename") ? "rename" : call);
    }
    return calls;
}

// A new archive is renamed into its place unflushed, as bindle, tar and zip
// leave theirs; one that takes an archive's place is flushed before its
// rename, and its folder after.
TEST(VelarcChange, OnlyAnArchiveThatTakesAnothersPlaceIsFlushed)
{
    if (tools().windows)
        GTEST_SKIP() << "the flushes are traced as Linux's system calls";
    struct Case {
        const char* label;
        std::vector<std::string> arguments;
        std::vector<std::string> calls;
    };
    const std::vector<std::string> replaced = {"fsync", "rename", "fsync"};
    const Case cases[] = {
        {"create, new", {"create", "--quiet", "new.arc", "a.txt"}, {"rename"}},
        {"create, over an archive", {"create", "--quiet", "game.arc", "a.txt"}, replaced},
        {"overlay, new", {"overlay", "--quiet", "-o", "new.arc", "game.arc", "mod.arc"}, {"rename"}},
        {"overlay, over an archive",
         {"overlay", "--quiet", "-o", "out.arc", "game.arc", "mod.arc"},
         replaced},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        ScratchFolder folder;
        write_file(folder / "a.txt", "a");
        write_file(folder / "game.arc", packed({{"one.txt", "abc"}}));
        write_file(folder / "mod.arc", packed({{"two.txt", "de"}}));
        write_file(folder / "out.arc", "old");
        const auto calls = flushes_and_renames(test.arguments, folder);
        if (!calls)
            GTEST_SKIP() << "needs strace, and the right to trace";
        EXPECT_EQ(*calls, test.calls);
    }
}

// create replaces no archive with an empty one, and makes none: no operand
// is a usage error, an empty list or folder a refusal of the same status.
TEST(VelarcChange, CreateWithNoFilesLeavesAnExistingArchive)
{
    ScratchFolder folder;
    const std::string archive = packed({{"one.txt", "abc"}});
    write_file(folder / "game.arc", archive);
    write_file(folder / "empty.txt", "");
    fs::create_directory(folder / "empty");
    const std::string usage = "velarc: create: missing FILE (velarc create --help shows how to use it)\n";
    const std::string left = "velarc: game.arc: no files to pack; the archive is left as it is\n";
    const std::string none = "velarc: new.arc: no files to pack; no archive is made\n";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"create", "game.arc"}, usage},
        {{"create", "-C", "empty", "game.arc"}, usage},
        {{"create", "game.arc", "--from", "empty.txt"}, left},
        {{"create", "game.arc", "empty"}, left},
        {{"create", "new.arc"}, usage},
        {{"create", "new.arc", "--from", "empty.txt"}, none},
        {{"create", "new.arc", "empty", "empty"}, none},
    };
    for (const auto& [arguments, errors] : cases) {
        const ToolRun run = velarc(arguments, folder);
        EXPECT_EQ(run.exit_code, 2) << arguments.size();
        EXPECT_EQ(run.errors, lines(errors)) << arguments.size();
        EXPECT_EQ(read_file(folder / "game.arc"), archive);
        EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"empty", "empty.txt", "game.arc"}));
    }
}

} // namespace

namespace {

// One rule wherever a command names an entry: the name of the same file on
// Windows, letters in any case of ASCII and of the Western code page
// (É, \xc9, is é, \xe9), trailing dots and blanks left out.
TEST(VelarcChange, EveryCommandNamesAnEntryByTheFileItGives)
{
    const std::string accented("\xc9T\xc9.TXT");
    const std::string dotted = "plain.txt.";
    const std::string archive = packed({{accented, "one"}, {dotted, "two"}, {"other.bin", "3"}});
    struct Naming {
        std::string given; // as the user types it
        std::size_t entry; // which entry it names, counted from 0
    };
    // Wine hands the Windows program its arguments from UTF-8, in the Western code page.
    const Naming namings[] = {{tools().windows ? "\xc3\xa9t\xc3\xa9.txt" : "\xe9t\xe9.txt", 0},
                              {"plain.txt", 1},
                              {"PLAIN.TXT  ", 1}};
    for (const Naming& naming : namings) {
        SCOPED_TRACE(naming.given);
        std::vector<std::pair<std::string, std::string>> kept = {
            {accented, "one"}, {dotted, "two"}, {"other.bin", "3"}};
        auto replaced = kept;
        replaced[naming.entry].second = "new";
        auto removed = kept;
        removed.erase(removed.begin() + static_cast<std::ptrdiff_t>(naming.entry));
        auto renamed = kept;
        renamed[naming.entry].first = "renamed.txt";
        struct Row {
            std::vector<std::string> arguments;
            int exit_code;
            std::string after;
        };
        const Row rows[] = {
            {{"replace", "game.arc", naming.given, "new.txt"}, 0, packed(replaced)},
            {{"remove", "game.arc", naming.given}, 0, packed(removed)},
            {{"rename", "game.arc", naming.given, "renamed.txt"}, 0, packed(renamed)},
            {{"rename", "game.arc", "other.bin", naming.given}, 1, archive},
            {{"add", "--as", naming.given, "game.arc", "new.txt"}, 1, archive},
        };
        for (const Row& row : rows) {
            ScratchFolder folder;
            write_file(folder / "game.arc", archive);
            write_file(folder / "new.txt", "new");
            const ToolRun run = velarc(row.arguments, folder);
            EXPECT_EQ(run.exit_code, row.exit_code) << row.arguments[0] << " " << run.errors;
            EXPECT_EQ(read_file(folder / "game.arc"), row.after) << row.arguments[0];
        }
    }
}

} // namespace

namespace {

std::string utf16(std::u16string_view text, bool big_endian)
{
    std::string bytes = big_endian ? "\xfe\xff" : "\xff\xfe";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8U);
        const char low = static_cast<char>(unit & 0xFFU);
        bytes += big_endian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// A list for create --from in UTF-8 with or without its byte-order mark, or
// in UTF-16 of either byte order; a line with a NUL, a lone CR or a
// character that names cannot hold is refused with its number.
TEST(VelarcChange, CreateReadsListsInEveryEncodingAndRefusesBrokenLines)
{
    // The accented name as the system's names hold it: UTF-8, or Windows' Western code page.
    const std::string cafe = tools().windows ? "caf\xe9.txt" : "caf\xc3\xa9.txt";
    const std::string made = packed({{"a.txt", "a"}, {cafe, "c"}});
    struct Row {
        const char* what;
        std::string list;
        int exit_code;
        std::string errors;
    };
    const Row rows[] = {
        {"UTF-8, or the system's own encoding", "a.txt\n" + cafe + "\n", 0, ""},
        {"UTF-8 with its byte-order mark",
         "\xef\xbb\xbf"
         "a.txt\r\n"
         "caf\xc3\xa9.txt",
         0, ""},
        {"no UTF-8 after its byte-order mark",
         "\xef\xbb\xbf"
         "a.txt\n"
         "caf\xe9.txt\n",
         2, "velarc: list.txt: line 2 holds a character that names cannot hold on this system\n"},
        {"UTF-16LE", utf16(u"a.txt\r\ncaf\u00e9.txt\r\n", false), 0, ""},
        {"UTF-16BE", utf16(u"a.txt\ncaf\u00e9.txt", true), 0, ""},
        {"CR CR LF", "a.txt\r\r\ncaf\xc3\xa9.txt\n", 2,
         "velarc: list.txt: line 1 holds a CR that ends no line\n"},
        {"a NUL byte", std::string("a.txt\ncaf\0.txt\n", 15), 2,
         "velarc: list.txt: line 2 holds a NUL byte\n"},
        {"a lone surrogate in UTF-16", utf16(u"a.txt\n\xd800.txt\n", false), 2,
         "velarc: list.txt: line 2 holds a character that names cannot hold on this system\n"},
    };
    for (const Row& row : rows) {
        ScratchFolder folder;
        write_file(folder / "a.txt", "a");
        write_file(folder / "caf\xc3\xa9.txt", "c");
        write_file(folder / "list.txt", row.list);
        const ToolRun run = velarc({"create", "game.arc", "--from", "list.txt"}, folder);
        EXPECT_EQ(run.exit_code, row.exit_code) << row.what;
        EXPECT_EQ(run.errors, lines(row.errors)) << row.what;
        if (row.exit_code == 0) {
            EXPECT_EQ(read_file(folder / "game.arc"), made) << row.what;
        } else {
            EXPECT_FALSE(fs::exists(folder / "game.arc")) << row.what;
        }
    }
}

} // namespace

namespace {

// No byte of a name or a path reaches a terminal raw: list --names shows
// names as list does there (and as they are into a file, for --from), and a
// message shows its path escaped.
TEST(VelarcChange, TerminalEscapesReachNoTerminalRaw)
{
    ScratchFolder folder;
    const std::string red = "esc\x1b[31mred";
    write_file(folder / "game.arc", packed({{red, "r"}, {"back\\sl", "b"}}));
    RunOptions on_terminal;
    on_terminal.output = Stream::terminal;
    ToolRun run = run_tool(tools().velarc, {"list", "--names", "game.arc"}, "", folder.path(), on_terminal);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(without_cursor_codes(run.output), lines("esc\\x1b[31mred\nback\\\\sl\n"));
    run = velarc({"list", "--names", "game.arc"}, folder);
    EXPECT_EQ(run.output, lines(red + "\nback\\sl\n"));

    run = velarc({"add", "game.arc", red + ".txt"}, folder);
    EXPECT_EQ(run.exit_code, 1);
    // Windows refuses a control byte in a file name (status 123).
    const std::string missing =
        tools().windows ? "cannot read it: a name the system refuses" : "no such file";
    EXPECT_EQ(run.errors, lines("velarc: esc\\x1b[31mred.txt: new entry \"esc\\x1b[31mred.txt\": name holds "
                                "control bytes\nvelarc: esc\\x1b[31mred.txt: " +
                                missing + "\n"));
    run = velarc({"list", red + ".arc"}, folder);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.errors, lines("velarc: esc\\x1b[31mred.arc: " + missing + "\n"));
}

} // namespace

namespace {

// The lock stands beside the archive: an update from the archive's own
// folder does not meet it among the folder's files.
TEST(VelarcChange, AnUpdateFromTheArchivesOwnFolderDoesNotMeetTheLock)
{
    ScratchFolder folder;
    write_file(folder / "game.arc", packed({{"one.txt", "abc"}}));
    write_file(folder / "one.txt", "abd");
    const ToolRun run = velarc({"update", "game.arc", "."}, folder);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, lines("updated one.txt: 3 -> 3 bytes\n"));
    EXPECT_EQ(read_file(folder / "game.arc"), packed({{"one.txt", "abd"}}));
}

} // namespace

namespace {

ToolRun velarc_beside_holder(const std::string& held, std::vector<std::string> arguments,
                             const ScratchFolder& folder)
{
    arguments.insert(arguments.begin(), {held, tools().velarc.string()});
    return run_tool(hold_probe(), arguments, "", folder.path());
}

// On Windows no name of an open file can be replaced or removed until the
// program that holds it (the game) closes it: every change stops before it
// makes anything, tells why, and leaves every file as it was, the backup
// too. Elsewhere the change goes through.
TEST(VelarcChange, AChangeBesideAProgramThatHoldsTheArchiveChangesNothing)
{
    const std::string archive = packed({{"one.txt", "abc"}, {"two.txt", "de"}});
    const std::string in_use =
        "velarc: game.arc: in use by another program (is the game running?); nothing was "
        "changed\n";
    struct Row {
        std::vector<std::string> arguments;
        std::string after; // natively
    };
    const Row rows[] = {
        {{"update", "--backup", "game.arc", "work"}, packed({{"one.txt", "abd"}, {"two.txt", "de"}})},
        {{"update", "game.arc", "work"}, packed({{"one.txt", "abd"}, {"two.txt", "de"}})},
        {{"add", "game.arc", "new.txt"}, packed({{"one.txt", "abc"}, {"two.txt", "de"}, {"new.txt", "new"}})},
        {{"remove", "--backup", "game.arc", "two.txt"}, packed({{"one.txt", "abc"}})},
        {{"rename", "game.arc", "two.txt", "three.txt"}, packed({{"one.txt", "abc"}, {"three.txt", "de"}})},
        {{"replace", "game.arc", "two.txt", "new.txt"}, packed({{"one.txt", "abc"}, {"two.txt", "new"}})},
        {{"create", "game.arc", "new.txt"}, packed({{"new.txt", "new"}})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments[0] + " " + row.arguments[1]);
        ScratchFolder folder;
        write_file(folder / "game.arc", archive);
        write_file(folder / "game.arc.bak", "older");
        write_file(folder / "new.txt", "new");
        fs::create_directory(folder / "work");
        write_file(folder / "work" / "one.txt", "abd");
        const ToolRun run = velarc_beside_holder("game.arc", row.arguments, folder);
        const bool backup = row.arguments[1] == "--backup";
        if (tools().windows) {
            EXPECT_EQ(run.exit_code, 1);
            EXPECT_EQ(run.output, "");
            EXPECT_EQ(run.errors, lines(in_use));
            EXPECT_EQ(read_file(folder / "game.arc"), archive);
        } else {
            EXPECT_EQ(run.exit_code, 0) << run.errors;
            EXPECT_EQ(read_file(folder / "game.arc"), row.after);
        }
        EXPECT_EQ(read_file(folder / "game.arc.bak"), backup && !tools().windows ? archive : "older");
        EXPECT_EQ(names_in(folder.path()),
                  (std::vector<std::string>{"game.arc", "game.arc.bak", "new.txt", "work"}));
    }
    // Once the game is gone, the next change goes through, with no note of other names.
    ScratchFolder folder;
    write_file(folder / "game.arc", archive);
    fs::create_directory(folder / "work");
    write_file(folder / "work" / "one.txt", "abd");
    velarc_beside_holder("game.arc", {"update", "--backup", "game.arc", "work"}, folder);
    const ToolRun later = velarc({"update", "--backup", "game.arc", "work"}, folder);
    EXPECT_EQ(later.exit_code, 0);
    EXPECT_EQ(later.errors, "");
    EXPECT_EQ(read_file(folder / "game.arc.bak"), archive);
}

// A backup that another program holds cannot be replaced: the change stops
// there, the archive as it was.
TEST(VelarcChange, ABackupThatAnotherProgramHoldsLeavesTheArchiveAsItWas)
{
    ScratchFolder folder;
    const std::string archive = packed({{"one.txt", "abc"}});
    write_file(folder / "game.arc", archive);
    write_file(folder / "game.arc.bak", "older");
    fs::create_directory(folder / "work");
    write_file(folder / "work" / "one.txt", "abd");
    const ToolRun run =
        velarc_beside_holder("game.arc.bak", {"update", "--backup", "game.arc", "work"}, folder);
    if (tools().windows) {
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.errors,
                  lines("velarc: game.arc: cannot keep the old archive as game.arc.bak: in use by "
                        "another program\nvelarc: game.arc: nothing was changed\n"));
        EXPECT_EQ(read_file(folder / "game.arc"), archive);
        EXPECT_EQ(read_file(folder / "game.arc.bak"), "older");
    } else {
        EXPECT_EQ(run.exit_code, 0) << run.errors;
        EXPECT_EQ(read_file(folder / "game.arc.bak"), archive);
    }
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"game.arc", "game.arc.bak", "work"}));
}

} // namespace

namespace {

// A letter as the tools name it: on Windows by the bytes of the ANSI code
// page (1252 under Wine), elsewhere by UTF-8. The Linux file system under Wine
// holds the same letter in UTF-8, and Wine hands a Windows program its
// arguments in the code page, from UTF-8.
struct Letter {
    std::string utf8;
    std::string windows;
    std::string other_case; // UTF-8: the letter in the other case, or itself
};

const std::vector<Letter>& western_letters()
{
    static const std::vector<Letter> letters = {
        {"\xc3\xa9", "\xe9", "\xc3\x89"},         {"\xc3\x9f", "\xdf", "\xc3\x9f"},
        {"\xc3\x89", "\xc9", "\xc3\xa9"},         {"\xe2\x82\xac", "\x80", "\xe2\x82\xac"},
        {"\xc5\x92", "\x8c", "\xc5\x93"},         {"\xe2\x80\x99", "\x92", "\xe2\x80\x99"},
        {"\xe2\x80\x93", "\x96", "\xe2\x80\x93"}, {"\xe2\x80\xa6", "\x85", "\xe2\x80\xa6"},
    };
    return letters;
}

// The bytes of a name in the system's encoding, from UTF-8 (the test's own).
std::string named(const std::string& utf8)
{
    if (!tools().windows)
        return utf8;
    std::string bytes = utf8;
    for (const Letter& letter : western_letters())
        for (std::size_t at = bytes.find(letter.utf8); at != std::string::npos; at = bytes.find(letter.utf8))
            bytes.replace(at, letter.utf8.size(), letter.windows);
    for (const auto& [utf8_form, windows_form] : {std::pair<std::string, std::string>{"\xc5\x93", "\x9c"}})
        for (std::size_t at = bytes.find(utf8_form); at != std::string::npos; at = bytes.find(utf8_form))
            bytes.replace(at, utf8_form.size(), windows_form);
    return bytes;
}

// A name as velarc's messages and lines show it.
std::string shown(const std::string& bytes)
{
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            text += "\\x";
            text += "0123456789abcdef"[byte >> 4U];
            text += "0123456789abcdef"[byte & 0xFU];
        }
    }
    return text;
}

// Each letter of the Western code page, 0x80-0x9F among them, in file names,
// folder names and list lines through every command that names files, the
// round of list --names into create --from, and a name of another case
// taken for the same file.
TEST(VelarcChange, NamesOfTheCodePageGoThroughEveryCommandAsTheirBytes)
{
    const std::string separator = tools().windows ? "\\" : "/";
    for (const Letter& letter : western_letters()) {
        SCOPED_TRACE(shown(letter.utf8));
        ScratchFolder folder;
        const std::string source = "src" + letter.utf8;
        const std::string first = letter.utf8 + "a.txt";
        const std::string second = letter.utf8 + "b.txt";
        fs::create_directory(folder / source);
        write_file(folder / source / first, "x");
        write_file(folder / source / second, "yy");
        write_file(folder / source / (letter.other_case + "A.TXT"), "other");
        const std::string made = packed({{named(first), "x"}});
        const std::string both = packed({{named(first), "x"}, {named(second), "yy"}});

        ToolRun run = velarc({"create", "game.arc", source + separator + first}, folder);
        EXPECT_EQ(run.exit_code, 0) << run.errors;
        EXPECT_EQ(read_file(folder / "game.arc"), made);

        // The list of list --names, with -C.
        run = velarc({"list", "--names", "game.arc"}, folder);
        EXPECT_EQ(run.output, lines(named(first) + "\n"));
        write_file(folder / "order.txt", run.output);
        run = velarc({"create", "-C", source, "--from", "order.txt", "copy.arc"}, folder);
        EXPECT_EQ(run.exit_code, 0) << run.errors;
        EXPECT_EQ(read_file(folder / "copy.arc"), made);

        // A name of another case gives the same file on Windows.
        const bool same_key = tools().windows || letter.other_case == letter.utf8;
        run = velarc({"add", "game.arc", source + separator + letter.other_case + "A.TXT"}, folder);
        EXPECT_EQ(run.exit_code, same_key ? 1 : 0) << run.errors;
        EXPECT_EQ(read_file(folder / "game.arc") == made, same_key);
        write_file(folder / "game.arc", made);
        run = velarc({"add", "game.arc", source + separator + second}, folder);
        EXPECT_EQ(run.exit_code, 0) << run.errors;
        EXPECT_EQ(read_file(folder / "game.arc"), both);

        const std::string out = "out" + letter.utf8;
        run = velarc({"extract", "-C", out, "game.arc"}, folder);
        EXPECT_EQ(run.exit_code, 0) << run.errors;
        EXPECT_EQ(names_in(folder / out), (std::vector<std::string>{first, second}));
        run = velarc({"check", "game.arc"}, folder);
        EXPECT_EQ(run.output, lines("ok: 2 entries, " + std::to_string(both.size()) + " bytes\n"));

        write_file(folder / out / second, "zz");
        run = velarc({"update", "game.arc", out}, folder);
        EXPECT_EQ(run.exit_code, 0) << run.errors;
        EXPECT_EQ(run.output, lines("updated " + shown(named(second)) + ": 2 -> 2 bytes\n"));
        EXPECT_EQ(read_file(folder / "game.arc"), packed({{named(first), "x"}, {named(second), "zz"}}));
    }
}

// A \\?\ path, in which Windows takes no "/" for a separator, names the
// archive and the folder of every command that takes them.
TEST(VelarcChange, EveryCommandTakesExtendedLengthPaths)
{
    if (!tools().windows)
        GTEST_SKIP() << "only Windows has \\\\?\\ paths";
    ScratchFolder folder;
    fs::create_directories(folder / "src" / "sub");
    write_file(folder / "src" / "sub" / "a.txt", "a");
    write_file(folder / "src" / "b.txt", "bb");
    write_file(folder / "src" / "extra.txt", "e");
    write_file(folder / "list.txt", "sub/a.txt\n");
    const std::string root = extended_path(folder.path());
    const std::string archive = root + "\\game.arc";
    const std::string made = packed({{"a.txt", "a"}});
    struct Row {
        std::vector<std::string> arguments;
        std::string output;
        std::string after;
    };
    const Row rows[] = {
        {{"create", "-C", root + "\\src", "--from", root + "\\list.txt", archive}, "", made},
        {{"list", "--names", archive}, "a.txt\n", made},
        {{"check", archive}, "ok: 1 entries, " + std::to_string(made.size()) + " bytes\n", made},
        {{"add", archive, root + "\\src\\b.txt"}, "", packed({{"a.txt", "a"}, {"b.txt", "bb"}})},
        {{"extract", "-C", root + "\\out\\deeper", archive}, "", packed({{"a.txt", "a"}, {"b.txt", "bb"}})},
        {{"update", "--dry-run", archive, root + "\\src"},
         "not in the archive: extra.txt\nno entry changed; " + archive + " is left as it is\n",
         packed({{"a.txt", "a"}, {"b.txt", "bb"}})},
        {{"remove", archive, "b.txt"}, "", made},
        {{"rename", archive, "a.txt", "c.txt"}, "", packed({{"c.txt", "a"}})},
        {{"replace", archive, "c.txt", root + "\\src\\b.txt"}, "", packed({{"c.txt", "bb"}})},
    };
    for (const Row& row : rows) {
        const ToolRun run = velarc(row.arguments, folder);
        EXPECT_EQ(run.exit_code, 0) << row.arguments[0] << ": " << run.errors;
        EXPECT_EQ(run.output, lines(row.output)) << row.arguments[0];
        EXPECT_EQ(read_file(folder / "game.arc"), row.after) << row.arguments[0];
    }
    EXPECT_EQ(names_in(folder / "out" / "deeper"), (std::vector<std::string>{"a.txt", "b.txt"}));
    write_file(folder / "out" / "deeper" / "c.txt", "cc");
    const ToolRun run = velarc({"update", archive, root + "\\out\\deeper"}, folder);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(run.output,
              lines("updated c.txt: 2 -> 2 bytes\nnot in the archive: a.txt\nnot in the archive: b.txt\n"));
}

} // namespace
