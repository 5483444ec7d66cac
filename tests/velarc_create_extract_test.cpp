// End-to-end tests of velarc create with a folder, which packs it as bindle
// packs it with the pattern *.*, and of what extract tells and keeps: files
// that exist with --keep-old-files, and an entry whose file a later one
// writes again. Each runs on one thread and on many, to the same end.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "archive_bytes.h"
#include "tool_run.h"

namespace {

using Files = std::map<std::string, std::string>;

void write_files(const fs::path& folder, const Files& files)
{
    for (const auto& [name, bytes] : files)
        write_file(folder / name, bytes);
}

// Every plain file in a folder with its bytes, a link as "-> TARGET".
Files files_in(const fs::path& folder)
{
    Files files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink())
            files[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            files[name] = read_file(entry.path());
    }
    return files;
}

// A path in velarc's messages: "/" between its parts, "\" on Windows.
std::string shown(const std::string& folder, const std::string& name)
{
    return folder + (tools().windows ? "\\" : "/") + name;
}

// What bindle writes in `folder` for the pattern *.*, its archive taken
// away again; empty when it writes none.
std::string packed_by_bindle(const fs::path& folder)
{
    const ToolRun run = run_tool(tools().bindle, {}, "*.*\r\n", folder);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    if (!fs::exists(folder / "archive.arc"))
        return {};
    std::string bytes = read_file(folder / "archive.arc");
    fs::remove(folder / "archive.arc");
    return bytes;
}

TEST(VelarcCreateExtract, CreateOfAFolderIsBindlesArchiveOfIt)
{
    struct FolderCase {
        const char* what;
        Files files; // in the folder "in"
        std::function<void(const fs::path& in)> prepare;
        std::string archive; // as given to create
        std::string errors;  // its notes
        int exit_code = 0;
        bool posix_only = false;
    };
    const auto nothing = [](const fs::path&) {};
    const Files plain = {{"b.txt", "bee"}, {"a.dat", "ay"}, {"c", "no dot"}, {"empty.txt", ""}};
    const std::vector<FolderCase> cases = {
        {"plain files", plain, nothing, "out.arc", ""},
        // Bindle's order folds ASCII letters to upper case: "_" and "[" come
        // after the letters, before them in lower case.
        {"names in mixed case",
         {{"Zeta.TXT", "z"},
          {"alpha.txt", "a"},
          {"Beta.dat", "b"},
          {"_under.txt", "u"},
          {"[x].txt", "x"},
          {"MID.cfg", "m"},
          {"mid2.cfg", "m2"}},
         nothing,
         "out.arc",
         ""},
        {"a subfolder", plain,
         [](const fs::path& in) {
             fs::create_directory(in / "sub");
             write_file(in / "sub" / "inner.txt", "inner");
         },
         "out.arc", "velarc: " + shown("in", "sub") + ": a folder; left out\n"},
        {"links to a file, a folder and nothing", plain,
         [](const fs::path& in) {
             fs::create_symlink("b.txt", in / "link.txt");
             fs::create_directory(in / "sub");
             fs::create_directory_symlink("sub", in / "folder link");
             fs::create_symlink("nowhere", in / "dangling");
         },
         "out.arc",
         "velarc: in/dangling: a symbolic link; left out\n"
         "velarc: in/folder link: a symbolic link; left out\n"
         "velarc: in/link.txt: a symbolic link; left out\n"
         "velarc: in/sub: a folder; left out\n",
         0, true},
        {"a hidden file",
         {{"a.txt", "a"}, {".hidden", "h"}},
         nothing,
         "out.arc",
         "velarc: " + shown("in", ".hidden") + ": a hidden file; left out\n"},
        {"the archive itself in the folder, over an old one", plain,
         [](const fs::path& in) {
             write_file(in / "pack.arc", packed({{"old.txt", "old"}}));
         },
         "in/pack.arc", ""},
        {"a new archive in the folder", plain, nothing, "in/pack.arc", ""},
        {"an empty folder",
         {},
         nothing,
         "out.arc",
         "velarc: out.arc: no files to pack; no archive is made\n",
         2},
    };
    for (const FolderCase& row : cases) {
        if (row.posix_only && tools().windows)
            continue;
        std::vector<std::string> made;
        for (const char* jobs : {"1", "8"}) {
            ScratchFolder folder;
            const fs::path in = folder / "in";
            fs::create_directory(in);
            write_files(in, row.files);
            row.prepare(in);
            const ToolRun run = velarc({"create", "--jobs", jobs, row.archive, "in"}, folder);
            EXPECT_EQ(run.exit_code, row.exit_code) << row.what << ": " << run.errors;
            EXPECT_EQ(run.errors, lines(row.errors)) << row.what;
            EXPECT_EQ(run.output, "") << row.what;
            const fs::path archive = folder / row.archive;
            made.push_back(fs::exists(archive) ? read_file(archive) : "");
            // What bindle packs of the same folder: the links that it would
            // follow and the archive that it would pack go first.
            for (const auto& entry : fs::directory_iterator(in))
                if (entry.is_symlink())
                    fs::remove(entry.path());
            if (archive.parent_path() == in)
                fs::remove(archive);
            EXPECT_EQ(made.back(), packed_by_bindle(in)) << row.what << ", --jobs " << jobs;
            // The folder's own files are left as they were.
            Files left = files_in(in);
            EXPECT_EQ(left, row.files) << row.what;
        }
        EXPECT_EQ(made[0], made[1]) << row.what;
    }
}

// A folder stands for its files in its place among the operands (and the
// lines of a list), each named by its own name and refused as a file given
// alone would be.
TEST(VelarcCreateExtract, AFolderTakesItsPlaceAmongTheFiles)
{
    struct MixCase {
        const char* what;
        std::vector<std::string> arguments;
        std::string archive; // expected; empty: none made
        std::string errors;
        int exit_code = 0;
    };
    const std::string mixed =
        packed({{"z.txt", "zz"}, {"a.txt", "in a"}, {"b.txt", "in b"}, {"y.txt", "yy"}});
    const std::vector<MixCase> cases = {
        {"operands", {"create", "new.arc", "z.txt", "in", "y.txt"}, mixed, ""},
        {"operands under -C", {"create", "-C", "top", "new.arc", "z.txt", "in", "y.txt"}, mixed, ""},
        {"lines of a list", {"create", "--from", "list.txt", "new.arc"}, mixed, ""},
        {"one folder twice",
         {"create", "new.arc", "in", "in"},
         "",
         "velarc: " + shown("in", "a.txt") +
             ": new entry \"a.txt\": gives the same file as new entry \"a.txt\" (from " +
             shown("in", "a.txt") +
             ")\n"
             "velarc: " +
             shown("in", "b.txt") +
             ": new entry \"b.txt\": gives the same file as new entry \"b.txt\" (from " +
             shown("in", "b.txt") + ")\n",
         1},
        {"a file of the folder's name",
         {"create", "new.arc", "top/a.txt", "in"},
         "",
         "velarc: " + shown("in", "a.txt") +
             ": new entry \"a.txt\": gives the same file as new entry \"a.txt\" (from top/a.txt)\n",
         1},
    };
    for (const MixCase& row : cases) {
        for (const char* jobs : {"1", "8"}) {
            ScratchFolder folder;
            write_files(folder.path(),
                        {{"z.txt", "zz"}, {"y.txt", "yy"}, {"list.txt", "z.txt\nin\ny.txt\n"}});
            fs::create_directories(folder / "in");
            write_files(folder / "in", {{"b.txt", "in b"}, {"a.txt", "in a"}});
            fs::create_directories(folder / "top" / "in");
            write_files(folder / "top", {{"z.txt", "zz"}, {"y.txt", "yy"}, {"a.txt", "top a"}});
            write_files(folder / "top" / "in", {{"b.txt", "in b"}, {"a.txt", "in a"}});
            std::vector<std::string> words = row.arguments;
            words.insert(words.begin() + 1, {"--jobs", jobs});
            const ToolRun run = velarc(words, folder);
            EXPECT_EQ(run.exit_code, row.exit_code) << row.what << ": " << run.errors;
            EXPECT_EQ(run.errors, lines(row.errors)) << row.what;
            if (row.archive.empty())
                EXPECT_FALSE(fs::exists(folder / "new.arc")) << row.what;
            else
                EXPECT_EQ(read_file(folder / "new.arc"), row.archive) << row.what;
        }
    }
}

// extract overwrites as tar does; with --keep-old-files (-k) every file that
// exists stays byte for byte, each told, and the rest are written.
TEST(VelarcCreateExtract, KeepOldFilesLeavesEveryFileThatExists)
{
    const std::string game =
        packed({{"a.txt", "new a"}, {"b.txt", "new b"}, {"c.txt", "new c"}, {"d.txt", "new d"}});
    const Files old = {{"b.txt", "old b, longer than the entry"}, {"d.txt", "old d"}};
    const Files all_new = {{"a.txt", "new a"}, {"b.txt", "new b"}, {"c.txt", "new c"}, {"d.txt", "new d"}};
    const std::string kept =
        "velarc: " + shown("out", "b.txt") + ": exists; left as it is (--keep-old-files)\n" +
        "velarc: " + shown("out", "d.txt") + ": exists; left as it is (--keep-old-files)\n";
    struct KeepCase {
        const char* what;
        std::vector<std::string> options;
        Files left;
        std::string errors;
        int exit_code;
    };
    const KeepCase cases[] = {
        {"overwritten without -k", {}, all_new, "", 0},
        {"-k",
         {"-k"},
         {{"a.txt", "new a"}, {"b.txt", old.at("b.txt")}, {"c.txt", "new c"}, {"d.txt", "old d"}},
         kept,
         1},
        {"--keep-old-files",
         {"--keep-old-files"},
         {{"a.txt", "new a"}, {"b.txt", old.at("b.txt")}, {"c.txt", "new c"}, {"d.txt", "old d"}},
         kept,
         1},
    };
    for (const KeepCase& row : cases) {
        for (const char* jobs : {"1", "8"}) {
            ScratchFolder folder;
            write_file(folder / "game.arc", game);
            fs::create_directory(folder / "out");
            write_files(folder / "out", old);
            std::vector<std::string> words = {"extract", "--jobs", jobs, "-C", "out"};
            words.insert(words.end(), row.options.begin(), row.options.end());
            words.emplace_back("game.arc");
            const ToolRun run = velarc(words, folder);
            EXPECT_EQ(run.exit_code, row.exit_code) << row.what << ": " << run.errors;
            EXPECT_EQ(run.errors, lines(row.errors)) << row.what;
            EXPECT_EQ(files_in(folder / "out"), row.left) << row.what << ", --jobs " << jobs;
        }
    }
}

// A link or a folder in an entry's place is something that exists too: -k
// leaves it, and never writes through the link.
TEST(VelarcCreateExtract, KeepOldFilesLeavesALinkAndAFolder)
{
    if (tools().windows)
        GTEST_SKIP() << "the links are POSIX symbolic links";
    const std::string game =
        packed({{"a.txt", "new a"}, {"link.txt", "new link"}, {"dangling", "new d"}, {"sub", "new sub"}});
    for (const char* jobs : {"1", "8"}) {
        ScratchFolder folder;
        write_file(folder / "game.arc", game);
        write_file(folder / "target.txt", "target");
        fs::create_directories(folder / "out" / "sub");
        fs::create_symlink("../target.txt", folder / "out" / "link.txt");
        fs::create_symlink("nowhere", folder / "out" / "dangling");
        const ToolRun run = velarc({"extract", "--jobs", jobs, "-k", "-C", "out", "game.arc"}, folder);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.errors, "velarc: out/link.txt: exists; left as it is (--keep-old-files)\n"
                              "velarc: out/dangling: exists; left as it is (--keep-old-files)\n"
                              "velarc: out/sub: exists; left as it is (--keep-old-files)\n");
        EXPECT_EQ(files_in(folder / "out"),
                  (Files{{"a.txt", "new a"}, {"link.txt", "-> ../target.txt"}, {"dangling", "-> nowhere"}}));
        EXPECT_EQ(read_file(folder / "target.txt"), "target");
        EXPECT_TRUE(fs::is_empty(folder / "out" / "sub"));
    }
}

// An entry whose file a later entry writes again is told as check tells it,
// once the run is done, and the file keeps the last entry's bytes; names
// that differ only in case give one file where the system makes one of them
// (Windows).
TEST(VelarcCreateExtract, TellsAnEntryWhoseFileALaterOneWritesAgain)
{
    const std::string game = packed({{"readme.htm", "first"},
                                     {"a.txt", "a"},
                                     {"Case.txt", "lower"},
                                     {"readme.htm", "second"},
                                     {"CASE.TXT", "upper"},
                                     {"readme.htm", "third"}});
    const std::string lost_first =
        "entry 1 \"readme.htm\": lost: its file keeps the bytes of entry 6 \"readme.htm\", which writes it "
        "later\n";
    const std::string lost_case = "entry 3 \"Case.txt\": lost: its file keeps the bytes of entry 5 "
                                  "\"CASE.TXT\", which writes it later\n";
    const std::string lost_second =
        "entry 4 \"readme.htm\": lost: its file keeps the bytes of entry 6 \"readme.htm\", which writes it "
        "later\n";
    const std::string told = "velarc: game.arc: ";
    const std::string lost =
        told + lost_first + (tools().windows ? told + lost_case : std::string()) + told + lost_second;
    const Files written =
        tools().windows
            ? Files{{"readme.htm", "third"}, {"a.txt", "a"}, {"Case.txt", "upper"}}
            : Files{{"readme.htm", "third"}, {"a.txt", "a"}, {"Case.txt", "lower"}, {"CASE.TXT", "upper"}};
    for (const char* keep : {"", "-k"}) {
        for (const char* jobs : {"1", "8"}) {
            ScratchFolder folder;
            write_file(folder / "game.arc", game);
            std::vector<std::string> words = {"extract", "--jobs", jobs, "-C", "out", "game.arc"};
            if (*keep != '\0')
                words.insert(words.begin() + 1, keep);
            const ToolRun run = velarc(words, folder);
            EXPECT_EQ(run.exit_code, 1) << keep << jobs << ": " << run.errors;
            EXPECT_EQ(run.errors, lines(lost)) << keep << jobs;
            EXPECT_EQ(files_in(folder / "out"), written) << keep << jobs;
        }
    }
    // check tells the same, by the rule of Windows on every system.
    ScratchFolder folder;
    write_file(folder / "game.arc", game);
    const ToolRun check = velarc({"check", "game.arc"}, folder);
    EXPECT_EQ(check.exit_code, 1);
    EXPECT_EQ(check.output, lines(lost_first + lost_case + lost_second));
    // Onto standard output no file is written again.
    const ToolRun piped = velarc({"extract", "-O", "game.arc", "readme.htm"}, folder);
    EXPECT_EQ(piped.exit_code, 0) << piped.errors;
    EXPECT_EQ(piped.output, "firstsecondthird");
}

} // namespace
