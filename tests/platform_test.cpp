// The platform layer's folders, names and messages, asked through the probe
// program (platform_probe.cpp) of the build under test: natively, and the
// Windows build's under Wine. Bytes outside 0x20-0x7E go to the probe and
// come back as "\xhh".
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tool_run.h"

namespace {

const fs::path& probe()
{
    static const fs::path path = [] {
        const char* chosen = std::getenv("PLATFORM_PROBE");
        return fs::path(chosen != nullptr ? chosen : NATIVE_PLATFORM_PROBE);
    }();
    return path;
}

// The probe's answer, its exit code checked.
std::string ask(const std::vector<std::string>& question, const ScratchFolder& folder)
{
    const ToolRun run = run_tool(probe(), question, "", folder.path());
    EXPECT_EQ(run.exit_code, 0) << question.front() << ": " << run.errors;
    return run.output;
}

// A folder as a \\?\ path names it on Windows, where Wine shows the root of
// the Linux file system as drive Z.
std::string extended_path(const fs::path& folder)
{
    std::string path = "\\\\?\\Z:" + folder.string();
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

struct ReasonCase {
    long code;
    std::string reason;
};

} // namespace

TEST(Platform, EveryNamedStatusHasItsReason)
{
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
        {206, "the name is too long"},
        {223, "file too large"},
        {232, "nothing reads the pipe"},
        {267, "not a folder"},
        {1117, "input/output error"},
        // A code that no system words.
        {99999, "I/O error 99999"},
    };
    ScratchFolder folder;
    std::vector<std::string> question = {"reason"};
    std::string expected;
    for (const auto& [code, reason] : cases) {
        question.push_back(std::to_string(code));
        expected += reason + "\n";
    }
    EXPECT_EQ(ask(question, folder), lines(expected));
}

TEST(Platform, TheSystemsCodesReadAsTheNamedStatusOfTheirMeaning)
{
    // Windows: every code that the programs can meet, by its number; errno
    // values without a status of their own come as 2^29 + errno.
    const std::vector<ReasonCase> cases =
        tools().windows ? std::vector<ReasonCase>{
                              {1, "not supported there"},     // ERROR_INVALID_FUNCTION
                              {14, "out of memory"},          // ERROR_OUTOFMEMORY
                              {15, "no such folder, or a name the system refuses"}, // ERROR_INVALID_DRIVE
                              {23, "input/output error"},     // ERROR_CRC
                              {31, "input/output error"},     // ERROR_GEN_FAILURE
                              {39, "disk full"},              // ERROR_HANDLE_DISK_FULL
                              {51, "no such network path"},   // ERROR_REM_NOT_LIST
                              {54, "a network error"},        // ERROR_NETWORK_BUSY
                              {55, "no such network path"},   // ERROR_DEV_NOT_EXIST
                              {64, "a network error"},        // ERROR_NETNAME_DELETED
                              {65, "permission denied"},      // ERROR_NETWORK_ACCESS_DENIED
                              {67, "no such network path"},   // ERROR_BAD_NET_NAME
                              {109, "nothing reads the pipe"}, // ERROR_BROKEN_PIPE
                              {121, "a network error"},       // ERROR_SEM_TIMEOUT
                              {161, "a name the system refuses"}, // ERROR_BAD_PATHNAME
                              {183, "the name is taken"},     // ERROR_ALREADY_EXISTS
                              {1112, "the drive is not ready"}, // ERROR_NO_MEDIA_IN_DRIVE
                              {1167, "the drive is not ready"}, // ERROR_DEVICE_NOT_CONNECTED
                              {1224, "in use by another program"}, // ERROR_USER_MAPPED_FILE
                              {1231, "a network error"},      // ERROR_NETWORK_UNREACHABLE
                              {1295, "disk full"},            // ERROR_DISK_QUOTA_EXCEEDED
                              {1314, "permission denied"},    // ERROR_PRIVILEGE_NOT_HELD
                              {1392, "input/output error"},   // ERROR_FILE_CORRUPT
                              // Any other: the system's own message, as a reason.
                              {254, "invalid extended attribute name"}, // ERROR_INVALID_EA_NAME
                          }
                        : std::vector<ReasonCase>{
                              {(1L << 29) + 101, "a network error"}, // ENETUNREACH
                              {(1L << 29) + 116, "a network error"}, // ESTALE
                              {(1L << 29) + 95, "not supported there"}, // EOPNOTSUPP
                              // Any other: the system's own message, as a reason.
                              {(1L << 29) + 40, "too many levels of symbolic links"}, // ELOOP
                          };
    ScratchFolder folder;
    for (const auto& [code, reason] : cases)
        EXPECT_EQ(ask({"reason", std::to_string(code)}, folder), lines(reason + "\n")) << code;
}

TEST(Platform, JoinsAFolderAndANameWithTheSystemsSeparator)
{
    struct JoinCase {
        std::string folder;
        std::string name;
        std::string posix;
        std::string windows;
    };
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
    write_file(folder / ".hidden", "");
    // The code page's letters of 0x80-0x9F and above: € é Œ.
    EXPECT_EQ(ask({"make", "mod\\x80\\xe9\\x8c/sub/deeper"}, folder), lines("ok\n"));
    EXPECT_EQ(ask({"make", "mod\\x80\\xe9\\x8c/sub"}, folder), lines("ok\n"));
    EXPECT_EQ(ask({"make", "plain.txt"}, folder), lines("not a folder\n"));
    EXPECT_EQ(ask({"make", "plain.txt/sub"}, folder), lines("not a folder\n"));
    EXPECT_EQ(ask({"kind", "mod\\x80\\xe9\\x8c/sub/deeper", "plain.txt", "missing", ""}, folder),
              lines("folder\nfile\nnone\nnone\n"));
    EXPECT_EQ(ask({"list", ""}, folder), lines("file .hidden\nfile plain.txt\nfolder mod\\x80\\xe9\\x8c\n"));
    EXPECT_EQ(ask({"list", "mod\\x80\\xe9\\x8c"}, folder), lines("folder sub\n"));
    EXPECT_EQ(ask({"list", "plain.txt"}, folder), lines("not a folder\n"));
    EXPECT_EQ(ask({"list", "missing"}, folder),
              lines(tools().windows ? "no such folder, or a name the system refuses\n" : "no such file\n"));
    // On Windows the name went through the ANSI functions, which Wine keeps
    // in UTF-8: the bytes 80 E9 8C of code page 1252 are U+20AC U+00E9 U+0152.
    const std::string on_disk = tools().windows ? "mod\xe2\x82\xac\xc3\xa9\xc5\x92" : "mod\x80\xe9\x8c";
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{".hidden", on_disk, "plain.txt"}));
    EXPECT_EQ(names_in(folder / on_disk / "sub"), std::vector<std::string>{"deeper"});
}

TEST(Platform, ListsWhatALinkReaches)
{
    ScratchFolder folder;
    write_file(folder / "file", "x");
    fs::create_directory(folder / "folder");
    fs::create_symlink("file", folder / "to_file");
    fs::create_symlink("folder", folder / "to_folder");
    fs::create_symlink("missing", folder / "to_nothing");
    EXPECT_EQ(ask({"list", ""}, folder), lines("file file\nfile to_file\nfolder folder\nfolder to_folder\n"));
    EXPECT_EQ(ask({"kind", "to_file", "to_folder", "to_nothing"}, folder), lines("file\nfolder\nnone\n"));
}

TEST(Platform, FoldersWorkInsideAnExtendedLengthPath)
{
    if (!tools().windows)
        GTEST_SKIP() << "only Windows has \\\\?\\ paths";
    ScratchFolder folder;
    write_file(folder / "plain.txt", "x");
    const std::string root = extended_path(folder.path());
    EXPECT_EQ(ask({"make", root + "\\new\\\\xe9"}, folder), lines("ok\n"));
    const std::string joined = ask({"join", root + "\\new", "\\xe9"}, folder);
    EXPECT_EQ(joined, lines(root + "\\new\\\\xe9\n"));
    EXPECT_EQ(ask({"kind", root + "\\new\\\\xe9", root + "\\plain.txt"}, folder), lines("folder\nfile\n"));
    EXPECT_EQ(ask({"list", root}, folder), lines("file plain.txt\nfolder new\n"));
    EXPECT_EQ(ask({"list", root + "\\new"}, folder), lines("folder \\xe9\n"));
    EXPECT_EQ(names_in(folder / "new"), std::vector<std::string>{"\xc3\xa9"});
}

TEST(Platform, NamesReadAsUtf8ByTheCodePage)
{
    ScratchFolder folder;
    EXPECT_EQ(
        ask({"utf8", "a\\x80\\xe9\\x9c.txt"}, folder),
        lines(tools().windows ? "a\\xe2\\x82\\xac\\xc3\\xa9\\xc5\\x93.txt\n" : "a\\x80\\xe9\\x9c.txt\n"));
}
