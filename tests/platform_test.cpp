// The platform layer's folders, names and messages, asked through the probe
// program (platform_probe.cpp) of the build under test: natively, and the
// Windows build's under Wine. Bytes outside 0x20-0x7E go to the probe and
// come back as "\xhh".
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "tool_run.h"

namespace {

const fs::path& probe()
{
    // The environment is read once, at the first call; later changes to PLATFORM_PROBE have no
    // effect. Without the variable the path built into the test is used.
    static const fs::path path = [] {
        const char* chosen = std::getenv("PLATFORM_PROBE");
        return fs::path(chosen != nullptr ? chosen : NATIVE_PLATFORM_PROBE);
    }();
    return path;
}

// The probe's answer, its exit code checked.
std::string ask(const std::vector<std::string>& question, const ScratchFolder& folder)
{
    // The probe runs in the scratch folder, so relative operands, and the empty path given to
    // "list", refer to it.
    const ToolRun run = run_tool(probe(), question, "", folder.path());
    // A status that the probe prints as a reason still exits with 0; 2 means it did not recognise
    // the question or its number of operands. The check is non-fatal because a function that
    // returns a value cannot use ASSERT.
    EXPECT_EQ(run.exit_code, 0) << question.front() << ": " << run.errors;
    return run.output;
}

// A status number and the words expected for it on every system, unlike CodeCase, whose tables are
// split by system.
struct ReasonCase {
    long code;
    std::string reason;
};

// A code of the system by its name: on POSIX an errno value without a status
// of its own, which the backend keeps as 2^29 + errno.
struct CodeCase {
    // Handed to the probe as a decimal number, which it casts straight to Status.
    long code;
    const char* name;
    std::string reason;
};

// Moves an errno value clear of the small named statuses: with ELOOP as 40, as on Linux, the
// result is 536870912 + 40 = 536870952.
constexpr long errno_status(int error)
{
    return (1L << 29) + error;
}

} // namespace

TEST(Platform, EveryNamedStatusHasItsReason)
{
    // These numbers must give the same words natively and under Wine, so there is one expectation
    // for both. Two codes may share a reason, as 101 and 112 do.
    const std::vector<ReasonCase> cases = {
        {2, "no such file"},
        {3, "no such folder, or a name the system refuses"},
        {4, "too many open files"},
        {5, "permission denied"},
        {6, "the file is not open"},
        {8, "out of memory"},
        {19, "the disk is write-protected"},
        {21, "the drive is not ready"},
        {32, "in use by another program"},
        {33, "locked by another program"},
        {50, "not supported there"},
        {53, "no such network path"},
        {59, "a network error"},
        {80, "the name is taken"},
        {87, "invalid argument"},
        {100, "it ends sooner than its length said"},
        {101, "disk full"},
        {112, "disk full"},
        {123, "a name the system refuses"},
        {131, "a position of 2 GiB or more"},
        {132, "not a plain file"},
        {206, "the path is too long"},
        {223, "file too large"},
        {232, "nothing reads the pipe"},
        {267, "not a folder"},
        {1117, "input/output error"},
        // A code that no system words.
        {99999, "I/O error 99999"},
    };
    ScratchFolder folder;
    // All codes go into one run of the probe, which answers with a line for each in the order
    // asked.
    std::vector<std::string> question = {"reason"};
    std::string expected;
    for (const auto& [code, reason] : cases) {
        question.push_back(std::to_string(code));
        // Grows in step with the question, so the nth expected line belongs to the nth code.
        expected += reason + "\n";
    }
    EXPECT_EQ(ask(question, folder), lines(expected));
}

TEST(Platform, TheSystemsCodesReadAsTheNamedStatusOfTheirMeaning)
{
    // Every other code of the table, and on POSIX one that it lacks, which
    // the system words.
    const std::vector<CodeCase> windows_codes = {
        {1, "ERROR_INVALID_FUNCTION", "not supported there"},
        {14, "ERROR_OUTOFMEMORY", "out of memory"},
        {15, "ERROR_INVALID_DRIVE", "no such folder, or a name the system refuses"},
        {23, "ERROR_CRC", "input/output error"},
        {25, "ERROR_SEEK", "input/output error"},
        {27, "ERROR_SECTOR_NOT_FOUND", "input/output error"},
        {29, "ERROR_WRITE_FAULT", "input/output error"},
        {30, "ERROR_READ_FAULT", "input/output error"},
        {31, "ERROR_GEN_FAILURE", "input/output error"},
        {34, "ERROR_WRONG_DISK", "the drive is not ready"},
        {39, "ERROR_HANDLE_DISK_FULL", "disk full"},
        {51, "ERROR_REM_NOT_LIST", "no such network path"},
        {54, "ERROR_NETWORK_BUSY", "a network error"},
        {55, "ERROR_DEV_NOT_EXIST", "no such network path"},
        {58, "ERROR_BAD_NET_RESP", "a network error"},
        {64, "ERROR_NETNAME_DELETED", "a network error"},
        {65, "ERROR_NETWORK_ACCESS_DENIED", "permission denied"},
        {67, "ERROR_BAD_NET_NAME", "no such network path"},
        {88, "ERROR_NET_WRITE_FAULT", "a network error"},
        {108, "ERROR_DRIVE_LOCKED", "locked by another program"},
        {109, "ERROR_BROKEN_PIPE", "nothing reads the pipe"},
        {111, "ERROR_BUFFER_OVERFLOW", "the path is too long"},
        {121, "ERROR_SEM_TIMEOUT", "a network error"},
        {161, "ERROR_BAD_PATHNAME", "a name the system refuses"},
        {167, "ERROR_LOCK_FAILED", "locked by another program"},
        {170, "ERROR_BUSY", "in use by another program"},
        {183, "ERROR_ALREADY_EXISTS", "the name is taken"},
        {240, "ERROR_VC_DISCONNECTED", "a network error"},
        {1005, "ERROR_UNRECOGNIZED_VOLUME", "input/output error"},
        {1006, "ERROR_FILE_INVALID", "input/output error"},
        {1110, "ERROR_MEDIA_CHANGED", "the drive is not ready"},
        {1112, "ERROR_NO_MEDIA_IN_DRIVE", "the drive is not ready"},
        {1167, "ERROR_DEVICE_NOT_CONNECTED", "the drive is not ready"},
        {1222, "ERROR_NO_NETWORK", "a network error"},
        {1224, "ERROR_USER_MAPPED_FILE", "in use by another program"},
        {1225, "ERROR_CONNECTION_REFUSED", "a network error"},
        {1231, "ERROR_NETWORK_UNREACHABLE", "a network error"},
        {1232, "ERROR_HOST_UNREACHABLE", "a network error"},
        {1236, "ERROR_CONNECTION_ABORTED", "a network error"},
        {1295, "ERROR_DISK_QUOTA_EXCEEDED", "disk full"},
        {1314, "ERROR_PRIVILEGE_NOT_HELD", "permission denied"},
        {1392, "ERROR_FILE_CORRUPT", "input/output error"},
        {1393, "ERROR_DISK_CORRUPT", "input/output error"},
        {1920, "ERROR_CANT_ACCESS_FILE", "permission denied"},
    };
    // Built from the errno macros and not from literal numbers, because their values differ
    // between POSIX systems.
    const std::vector<CodeCase> posix_codes = {
        {errno_status(ENETUNREACH), "ENETUNREACH", "a network error"},
        {errno_status(ESTALE), "ESTALE", "a network error"},
        {errno_status(EOPNOTSUPP), "EOPNOTSUPP", "not supported there"},
        // Any other: the system's own message, as a reason.
        {errno_status(ELOOP), "ELOOP", "too many levels of symbolic links"},
    };
    ScratchFolder folder;
    // One run for each code, unlike the test above, so that a failure can be reported under the
    // code's name.
    for (const auto& [code, name, reason] : tools().windows ? windows_codes : posix_codes)
        EXPECT_EQ(ask({"reason", std::to_string(code)}, folder), lines(reason + "\n")) << name;
    // What follows checks wording that only the Windows build takes from its system.
    if (!tools().windows)
        return;
    // Any other code in the system's own words, which differ between Windows
    // and Wine: one line as a reason, in lower case, without its final dot.
    const std::string other = ask({"reason", "254"}, folder); // ERROR_INVALID_EA_NAME
    // regex_match must cover the whole output: a lower-case first letter, no line break inside,
    // and no dot just before the closing \r\n.
    EXPECT_TRUE(std::regex_match(other, std::regex("[a-z][^\r\n]*[^.\r\n]\r\n"))) << other;
    // Both systems' messages share these words, so this shows that the text belongs to the code
    // asked for and is not a general fallback.
    EXPECT_TRUE(other.find("extended attribute") != std::string::npos) << other;
}

TEST(Platform, JoinsAFolderAndANameOrAPathWithTheSystemsSeparator)
{
    // Folder and name are in the probe's escaped form, and so are the two expected results.
    struct JoinCase {
        std::string folder;
        std::string name;
        std::string posix;
        std::string windows;
    };
    // On POSIX a backslash or a colon is an ordinary byte, so "work\" still needs a slash after
    // it. On Windows either slash ends a folder, and "C:" gets no separator, because C:\a.txt
    // would mean the drive's root and not its current folder. In the row with \x80, the Windows
    // result has one backslash as separator and a second that starts the escape \xe9.
    const std::vector<JoinCase> cases = {
        {"", "a.txt", "a.txt", "a.txt"},
        {"work", "a.txt", "work/a.txt", "work\\a.txt"},
        {"work/", "a.txt", "work/a.txt", "work/a.txt"},
        {"work\\", "a.txt", "work\\/a.txt", "work\\a.txt"},
        {"/", "a.txt", "/a.txt", "/a.txt"},
        {"C:", "a.txt", "C:/a.txt", "C:a.txt"},
        {"C:\\", "a.txt", "C:\\/a.txt", "C:\\a.txt"},
        {"\\\\?\\C:\\T\\p1\\unc", "a.txt", "\\\\?\\C:\\T\\p1\\unc/a.txt", "\\\\?\\C:\\T\\p1\\unc\\a.txt"},
        {"mod\\x80", "\\xe9.txt", "mod\\x80/\\xe9.txt", "mod\\x80\\\\xe9.txt"},
        // A relative path below the folder; one that stands on its own stays as it is.
        {"work", "sub/a.txt", "work/sub/a.txt", "work\\sub\\a.txt"},
        {"work", "/a.txt", "/a.txt", "/a.txt"},
        {"work", "\\a.txt", "work/\\a.txt", "\\a.txt"},
        {"work", "C:a.txt", "work/C:a.txt", "C:a.txt"},
    };
    ScratchFolder folder;
    for (const JoinCase& row : cases)
        EXPECT_EQ(ask({"join", row.folder, row.name}, folder),
                  lines((tools().windows ? row.windows : row.posix) + "\n"))
            << row.folder << " + " << row.name;
}

TEST(Platform, NamesTheLastPartOfAPath)
{
    struct NameCase {
        std::string path;
        std::string posix;
        std::string windows;
    };
    // Windows also cuts after a backslash or a drive's colon, where POSIX keeps both as part of
    // the name. A path that ends in a separator has an empty last part, which the probe prints as
    // an empty line.
    const std::vector<NameCase> cases = {
        {"a.txt", "a.txt", "a.txt"},
        {"work/a.txt", "a.txt", "a.txt"},
        {"work\\a.txt", "work\\a.txt", "a.txt"},
        {"C:a.txt", "C:a.txt", "a.txt"},
        {"\\\\?\\C:\\T\\\\xe9.txt", "\\\\?\\C:\\T\\\\xe9.txt", "\\xe9.txt"},
        {"work/", "", ""},
    };
    ScratchFolder folder;
    for (const NameCase& row : cases)
        EXPECT_EQ(ask({"name", row.path}, folder), lines((tools().windows ? row.windows : row.posix) + "\n"))
            << row.path;
}

TEST(Platform, MakesAndListsFoldersByTheCodePagesBytes)
{
    ScratchFolder folder;
    write_file(folder / "plain.txt", "x");
    // An empty file with a leading dot, to show that a listing leaves out neither.
    write_file(folder / ".hidden", "");
    // The code page's letters of 0x80-0x9F and above: € é Œ.
    EXPECT_EQ(ask({"make", "mod\\x80\\xe9\\x8c/sub/deeper"}, folder), lines("ok\n"));
    // The folder exists since the call before, and making it again must succeed.
    EXPECT_EQ(ask({"make", "mod\\x80\\xe9\\x8c/sub"}, folder), lines("ok\n"));
    // An existing name is accepted only if it is a folder; the next line has a plain file as the
    // parent instead.
    EXPECT_EQ(ask({"make", "plain.txt"}, folder), lines("not a folder\n"));
    EXPECT_EQ(ask({"make", "plain.txt/sub"}, folder), lines("not a folder\n"));
    // The empty path is no folder to "kind", although "list" takes it as the current folder.
    EXPECT_EQ(ask({"kind", "mod\\x80\\xe9\\x8c/sub/deeper", "plain.txt", "missing", ""}, folder),
              lines("folder\nfile\nnone\nnone\n"));
    // The probe prints files before folders, so this order is not one of names alone.
    EXPECT_EQ(ask({"list", ""}, folder), lines("file .hidden\nfile plain.txt\nfolder mod\\x80\\xe9\\x8c\n"));
    // Only the direct child appears; "deeper" lies one level further down.
    EXPECT_EQ(ask({"list", "mod\\x80\\xe9\\x8c"}, folder), lines("folder sub\n"));
    EXPECT_EQ(ask({"list", "plain.txt"}, folder), lines("not a folder\n"));
    // The two systems report a missing folder with different codes, and each keeps its own reason.
    EXPECT_EQ(ask({"list", "missing"}, folder),
              lines(tools().windows ? "no such folder, or a name the system refuses\n" : "no such file\n"));
    // On Windows the name went through the ANSI functions, which Wine keeps
    // in UTF-8: the bytes 80 E9 8C of code page 1252 are U+20AC U+00E9 U+0152.
    const std::string on_disk = tools().windows ? "mod\xe2\x82\xac\xc3\xa9\xc5\x92" : "mod\x80\xe9\x8c";
    // Read by the test itself and not through the probe, so an encoding mistake that cancels out
    // between making and listing would still show.
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{".hidden", on_disk, "plain.txt"}));
    EXPECT_EQ(names_in(folder / on_disk / "sub"), std::vector<std::string>{"deeper"});
}

TEST(Platform, ListsWhatALinkReaches)
{
    ScratchFolder folder;
    write_file(folder / "file", "x");
    fs::create_directory(folder / "folder");
    // The targets are relative and resolve from the link's own folder, so the links hold wherever
    // the scratch folder lies.
    fs::create_symlink("file", folder / "to_file");
    fs::create_symlink("folder", folder / "to_folder");
    fs::create_symlink("missing", folder / "to_nothing");
    // Each link is listed under its own name but by the kind of its target; the dangling one is
    // left out, in agreement with "none" below.
    EXPECT_EQ(ask({"list", ""}, folder), lines("file file\nfile to_file\nfolder folder\nfolder to_folder\n"));
    EXPECT_EQ(ask({"kind", "to_file", "to_folder", "to_nothing"}, folder), lines("file\nfolder\nnone\n"));
}

TEST(Platform, FoldersWorkInsideAnExtendedLengthPath)
{
    // GTEST_SKIP returns from the test, so nothing after it runs on other systems.
    if (!tools().windows)
        GTEST_SKIP() << "only Windows has \\\\?\\ paths";
    ScratchFolder folder;
    write_file(folder / "plain.txt", "x");
    // Windows does not normalise a path with this prefix: a forward slash is no separator in it,
    // so the operands below use backslashes alone.
    const std::string root = extended_path(folder.path());
    // Neither folder exists yet, so one call has to make both "new" and the one below it. In the
    // operand the first of the two backslashes separates, and the second starts the escape.
    EXPECT_EQ(ask({"make", root + "\\new\\\\xe9"}, folder), lines("ok\n"));
    // The name goes in as an escape and comes back as one, since the probe escapes its output
    // again.
    const std::string joined = ask({"join", root + "\\new", "\\xe9"}, folder);
    EXPECT_EQ(joined, lines(root + "\\new\\\\xe9\n"));
    EXPECT_EQ(ask({"kind", root + "\\new\\\\xe9", root + "\\plain.txt"}, folder), lines("folder\nfile\n"));
    EXPECT_EQ(ask({"list", root}, folder), lines("file plain.txt\nfolder new\n"));
    EXPECT_EQ(ask({"list", root + "\\new"}, folder), lines("folder \\xe9\n"));
    // The single byte E9 given to the probe is U+00E9, found on disk as the UTF-8 bytes C3 A9.
    EXPECT_EQ(names_in(folder / "new"), std::vector<std::string>{"\xc3\xa9"});
    // No drive Q: nothing is made, not even a folder Q here. (Wine says no
    // such file, Windows no such folder.)
    EXPECT_NE(ask({"make", "Q:\\new\\sub"}, folder), lines("ok\n"));
    // The failed call must leave the scratch folder as it was, with only what the test made
    // earlier.
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"new", "plain.txt"}));
}

TEST(Platform, NamesReadAsUtf8ByTheCodePage)
{
    ScratchFolder folder;
    // By code page 1252, 80 becomes E2 82 AC, E9 becomes C3 A9 and 9C becomes C5 93, while the
    // ASCII letters stay. On POSIX the name's bytes pass through unchanged, even where they are
    // not valid UTF-8.
    EXPECT_EQ(
        ask({"utf8", "a\\x80\\xe9\\x9c.txt"}, folder),
        lines(tools().windows ? "a\\xe2\\x82\\xac\\xc3\\xa9\\xc5\\x93.txt\n" : "a\\x80\\xe9\\x9c.txt\n"));
}
