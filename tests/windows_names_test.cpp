// End-to-end tests of names that the code page cannot hold on Windows: each
// program reads its arguments and searches folders through the wide calls,
// so that such a name never stands for the other file that a look-alike of
// the code page's names. The test process makes the files natively: Linux
// names them in UTF-8, and Wine shows them to the Windows programs as their
// Unicode names, under code page 1252.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "archive_bytes.h"
#include "tool_run.h"

namespace {

constexpr auto only_windows = "only Windows names files by a code page, where Greek letters have no bytes";

// A folder where "αx.txt" and "ax.txt" lie side by side, with an archive of
// ax.txt alone, and folders of such names and with such files.
void lay_out(const ScratchFolder& folder)
{
    write_file(folder / "ax.txt", "abc");
    write_file(folder / "αx.txt", "alpha!");
    write_file(folder / "a.arc", packed({{"ax.txt", "abc"}}));
    for (const char* name : {"both", "upd", "mixed", "dirα", "modα", "gameα"})
        fs::create_directory(folder / name);
    write_file(folder / "both" / "ax.txt", "abc");
    write_file(folder / "both" / "αx.txt", "alpha!");
    write_file(folder / "upd" / "ax.txt", "ABCDE");
    write_file(folder / "upd" / "αx.txt", "zz");
    write_file(folder / "mixed" / "ax.txt", "mod");
    write_file(folder / "mixed" / "αx.txt", "zz");
    write_file(folder / "dirα" / "ax.txt", "in dir");
    write_file(folder / "modα" / "ax.txt", "mod");
    write_file(folder / "gameα" / "game.arc", packed({{"ax.txt", "abc"}}));
}

struct NameCase {
    std::string what;
    std::vector<std::string> words;
    int exit_code;
    std::string errors;
    std::string output;
    std::string file;                   // a file after the run
    std::optional<std::string> content; // its bytes; none when it must not exist
};

TEST(WindowsNames, EveryCommandRefusesOrReachesTheVeryFile)
{
    if (!tools().windows)
        GTEST_SKIP() << only_windows;
    const std::string untouched = packed({{"ax.txt", "abc"}});
    const std::string refused = ": a name that the code page cannot hold\n";
    const NameCase cases[] = {
        {"create names the file",
         {"create", "c.arc", "αx.txt"},
         1,
         "velarc: αx.txt" + refused,
         "",
         "c.arc",
         {}},
        {"create names the path",
         {"create", "c.arc", "both\\αx.txt"},
         1,
         "velarc: both\\αx.txt" + refused,
         "",
         "c.arc",
         {}},
        {"create takes the files of such a folder",
         {"create", "-C", "dirα", "c.arc", "ax.txt"},
         0,
         "",
         "",
         "c.arc",
         packed({{"ax.txt", "in dir"}})},
        {"add", {"add", "a.arc", "αx.txt"}, 1, "velarc: αx.txt" + refused, "", "a.arc", untouched},
        {"add --as",
         {"add", "--as", "αy.txt", "a.arc", "ax.txt"},
         1,
         "velarc: αy.txt" + refused,
         "",
         "a.arc",
         untouched},
        {"remove", {"remove", "a.arc", "αx.txt"}, 1, "velarc: αx.txt" + refused, "", "a.arc", untouched},
        {"replace's name",
         {"replace", "a.arc", "αx.txt", "ax.txt"},
         1,
         "velarc: αx.txt" + refused,
         "",
         "a.arc",
         untouched},
        {"replace's file gives its own bytes",
         {"replace", "a.arc", "ax.txt", "αx.txt"},
         0,
         "",
         "",
         "a.arc",
         packed({{"ax.txt", "alpha!"}})},
        {"rename",
         {"rename", "a.arc", "ax.txt", "αz.txt"},
         1,
         "velarc: αz.txt" + refused,
         "",
         "a.arc",
         untouched},
        {"extract into such a folder", {"extract", "-C", "dirβ", "a.arc"}, 0, "", "", "dirβ/ax.txt", "abc"},
        {"extract makes no look-alike folder", {"extract", "-C", "dirβ", "a.arc"}, 0, "", "", "dirb", {}},
        {"extract's pattern",
         {"extract", "-C", "out", "a.arc", "αx.txt"},
         1,
         "velarc: αx.txt" + refused,
         "",
         "out",
         {}},
        {"update leaves such a file out",
         {"update", "a.arc", "upd"},
         0,
         "velarc: upd\\αx.txt: a name that the code page cannot hold; left out\n",
         "updated ax.txt: 3 -> 5 bytes\n",
         "a.arc",
         packed({{"ax.txt", "ABCDE"}})},
        {"overlay of a mod folder of such a name",
         {"overlay", "-o", "o.arc", "a.arc", "modα"},
         0,
         "",
         "",
         "o.arc",
         packed({{"ax.txt", "mod"}})},
        {"overlay of a mod with such a file",
         {"overlay", "-o", "o.arc", "a.arc", "mixed"},
         1,
         "velarc: mixed\\αx.txt" + refused,
         "",
         "o.arc",
         {}},
        {"mod install into a game folder of such a name",
         {"mod", "install", "--quiet", "gameα\\game.arc", "modα"},
         0,
         "",
         // The mod's name is its folder's, in UTF-8 as on Linux.
         "installed mod\\xce\\xb1: replaces 1 game entry, adds 0\n",
         "gameα/game.arc",
         packed({{"ax.txt", "mod"}})},
    };
    for (const NameCase& c : cases) {
        const ScratchFolder folder;
        lay_out(folder);
        const ToolRun run = velarc(c.words, folder);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.what << "\n" << run.errors;
        EXPECT_EQ(run.errors, lines(c.errors)) << c.what;
        EXPECT_EQ(run.output, lines(c.output)) << c.what;
        if (c.content)
            EXPECT_EQ(read_file(folder / c.file), *c.content) << c.what;
        else
            EXPECT_FALSE(fs::exists(folder / c.file)) << c.what;
        // No command changes either of the two files.
        EXPECT_EQ(read_file(folder / "ax.txt"), "abc") << c.what;
        EXPECT_EQ(read_file(folder / "αx.txt"), "alpha!") << c.what;
    }
}

// BINDLE_THREADS for the runs while it lives.
class ThreadsSetting {
  public:
    explicit ThreadsSetting(const std::string& threads) { ::setenv("BINDLE_THREADS", threads.c_str(), 1); }
    ~ThreadsSetting() { ::unsetenv("BINDLE_THREADS"); }
    ThreadsSetting(const ThreadsSetting&) = delete;
    ThreadsSetting& operator=(const ThreadsSetting&) = delete;
};

// The file's turn fails as a missing file's, after its progress line, which
// shows "?" for the letter that the code page lacks; the archive holds the
// files before it, and never another file's bytes in its place.
TEST(WindowsNames, BindleCannotOpenAFileOfSuchAName)
{
    if (!tools().windows)
        GTEST_SKIP() << only_windows;
    for (const char* threads : {"1", "8"}) {
        const ThreadsSetting setting(threads);
        const ScratchFolder folder;
        write_file(folder / "ax.txt", "abc");
        write_file(folder / "αx.txt", "alpha!");
        write_file(folder / "bx.txt", "bee");
        const ToolRun run = run_tool(tools().bindle, {}, "*.txt\r\n", folder.path());
        EXPECT_EQ(run.exit_code, 1) << threads;
        // The system's order: the files before the failing one are packed whole.
        const std::string archive = read_file(folder / "archive.arc");
        ASSERT_GE(archive.size(), 4U + 3 * 24) << threads;
        std::string before = pack_banner;
        std::string data;
        std::uint32_t at = 4 + 3 * 24;
        const std::vector<std::pair<std::string, std::string>> files = {
            {"ax.txt", "abc"}, {"bx.txt", "bee"}, {"?x.txt", "alpha!"}};
        for (std::size_t k = 0; k < 3; ++k) {
            const std::string name(archive.substr(4 + 24 * k, 6));
            const auto file =
                std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == name; });
            ASSERT_NE(file, files.end()) << threads << " " << name;
            before += std::to_string(at) + " " + name + "\r\n";
            if (name == "?x.txt")
                break;
            data += file->second;
            at += static_cast<std::uint32_t>(file->second.size());
        }
        EXPECT_TRUE(ends_with_failure_report(run.output, before, tools().bindle, Status::file_not_found))
            << threads << "\n"
            << run.output;
        EXPECT_EQ(archive.substr(4 + 3 * 24), data) << threads;
    }
}

TEST(WindowsNames, UnbindleOpensAnArchiveInAFolderOfSuchAName)
{
    if (!tools().windows)
        GTEST_SKIP() << only_windows;
    const ScratchFolder folder;
    fs::create_directory(folder / "dirα");
    write_file(folder / "dirα" / "a.arc", packed({{"ax.txt", "abc"}}));
    const ToolRun run = run_tool(tools().unbindle, {"dirα\\a.arc"}, "", folder.path());
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.output, unpack_banner + unpack_progress(28, "ax.txt"));
    EXPECT_EQ(read_file(folder / "ax.txt"), "abc");
}

// create reads its list by the list's own name, through the wide calls on
// Windows, where the code page cannot hold the name or its folder's.
TEST(WindowsNames, CreateReadsAListWhosePathTheCodePageCannotHold)
{
    const char* const lists[] = {"listα.txt", "dirα/list.txt"};
    for (const char* list : lists) {
        const ScratchFolder folder;
        fs::create_directory(folder / "dirα");
        write_file(folder / "ax.txt", "abc");
        write_file(folder / list, "ax.txt\n");
        const ToolRun run = velarc({"create", "game.arc", "--from", list}, folder);
        EXPECT_EQ(run.exit_code, 0) << list << ": " << run.errors;
        EXPECT_EQ(run.errors, "") << list;
        EXPECT_EQ(read_file(folder / "game.arc"), packed({{"ax.txt", "abc"}})) << list;
    }
}

// A list without a byte-order mark is UTF-8 when it is valid UTF-8 and holds
// a byte above 0x7F (Notepad's default since Windows 10 1903), and otherwise
// the code page's, as the system's names are.
TEST(WindowsNames, ListsReadAsUtf8WhenTheyAreUtf8)
{
    const bool windows = tools().windows;
    struct Row {
        const char* what;
        std::string list;
        int exit_code;
        std::string errors;
        std::string entry; // the accented entry's name
    };
    const Row rows[] = {
        {"UTF-8", "a.txt\ncaf\xc3\xa9.txt\n", 0, "", windows ? "caf\xe9.txt" : "caf\xc3\xa9.txt"},
        {"the code page's bytes, which are no UTF-8", "a.txt\r\ncaf\xe9.txt", 0, "", "caf\xe9.txt"},
        {"UTF-8 of a letter that the code page lacks", "a.txt\n\xce\xb1x.txt\n", windows ? 2 : 0,
         windows ? "velarc: list.txt: line 2 holds a character that names cannot hold on this system\n" : "",
         "\xce\xb1x.txt"},
    };
    for (const Row& row : rows) {
        const ScratchFolder folder;
        write_file(folder / "a.txt", "a");
        // Natively a name is its bytes; Wine shows a UTF-8 name by its letters.
        write_file(folder / "caf\xc3\xa9.txt", "c");
        write_file(folder / "\xce\xb1x.txt", "c");
        if (!windows)
            write_file(folder / "caf\xe9.txt", "c");
        write_file(folder / "list.txt", row.list);
        const ToolRun run = velarc({"create", "game.arc", "--from", "list.txt"}, folder);
        EXPECT_EQ(run.exit_code, row.exit_code) << row.what;
        EXPECT_EQ(run.errors, lines(row.errors)) << row.what;
        if (row.exit_code == 0)
            EXPECT_EQ(read_file(folder / "game.arc"), packed({{"a.txt", "a"}, {row.entry, "c"}})) << row.what;
        else
            EXPECT_FALSE(fs::exists(folder / "game.arc")) << row.what;
    }
}

} // namespace
