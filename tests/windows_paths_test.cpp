// End-to-end tests of names and paths as Windows has them: extract's patterns
// in the code page's letters, paths beyond 259 characters, devices given as
// archives, and entries of one file on Windows unpacked on many threads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive_bytes.h"
#include "tool_run.h"

namespace {

// A name of the Western code page (1252) as an argument gives it: on Windows
// the system reads UTF-8 arguments into the code page, natively the bytes go
// as they are. Only the bytes that these tests use.
std::string argument(const std::string& code_page)
{
    if (!tools().windows)
        return code_page;
    std::string utf8;
    for (const char c : code_page) {
        const auto byte = static_cast<unsigned char>(c);
        const unsigned point = byte == 0x9F ? 0x178U : byte == 0x9C ? 0x153U : byte;
        if (point < 0x80) {
            utf8 += c;
        } else if (point < 0x800) {
            utf8 += static_cast<char>(0xC0U | (point >> 6U));
            utf8 += static_cast<char>(0x80U | (point & 0x3FU));
        } else {
            utf8 += static_cast<char>(0xE0U | (point >> 12U));
            utf8 += static_cast<char>(0x80U | ((point >> 6U) & 0x3FU));
            utf8 += static_cast<char>(0x80U | (point & 0x3FU));
        }
    }
    return utf8;
}

TEST(WindowsPaths, PatternsFoldTheCodePagesLettersAsTheNtSearchDoes)
{
    // Each entry's data are its digit, so that -O shows which matched.
    ScratchFolder folder;
    write_file(folder / "game.arc", packed({{"\xC9"
                                             "a.txt",
                                             "1"},
                                            {"\xE9"
                                             "b.txt",
                                             "2"},
                                            {"\x9F.dat", "3"},
                                            {"\xFFz.dat", "4"},
                                            {"\xDF.txt", "5"},
                                            {"plain.TXT", "6"},
                                            {"\xF7x.dat", "7"},
                                            {"\xD7x.dat", "8"}}));
    struct PatternCase {
        std::string pattern; // in the code page
        std::string matched;
    };
    const std::vector<PatternCase> cases = {
        {"\xE9*", "12"},     // é finds É and é
        {"\xC9*", "12"},     // É finds them too
        {"\xFF*", "34"},     // ÿ finds Ÿ, outside the block of the other letters
        {"\x9F*", "34"},     //
        {"?.dat", "3"},      //
        {"*.txt", "1256"},   // and a-z as ever
        {"PLAIN.txt", "6"},  //
        {"\xDF*", "5"},      // ß has no capital
        {"\xF7*", "7"},      // ÷ is no letter: it does not find ×
        {"\xD7*", "8"},      //
        {"*\xC9*", "12"},    // the fold holds inside the walk too
        {"\xC9?.TXT", "12"}, //
        {"\xE9\xE9*", ""},   //
        {"\x9C*", ""},       // œ finds nothing here
    };
    for (const auto& [pattern, matched] : cases) {
        const ToolRun run = velarc({"extract", "-O", "game.arc", argument(pattern)}, folder);
        EXPECT_EQ(run.output, matched) << pattern;
        EXPECT_EQ(run.exit_code, matched.empty() ? 1 : 0) << pattern;
        if (!matched.empty()) {
            EXPECT_EQ(run.errors, "") << pattern;
        }
    }
}

// A folder of three names of 100 characters: beyond the 259 characters of
// Windows' old limit.
std::string deep_path()
{
    const std::string part(100, 'd');
    return part + "/" + part + "/" + part;
}

TEST(WindowsPaths, PathsBeyondTheOldLimitWork)
{
    ScratchFolder folder;
    const std::string deep = deep_path();
    fs::create_directories(folder / deep);
    write_file(folder / deep / "one.txt", "one");
    write_file(folder / deep / "two.txt", "two!");
    const std::string archive = deep + "/game.arc";
    ASSERT_GT(fs::absolute(folder / archive).string().size(), 259U);

    ToolRun run = velarc({"create", archive, deep + "/one.txt"}, folder);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    run = velarc({"add", archive, deep + "/two.txt"}, folder);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    run = velarc({"list", archive}, folder);
    EXPECT_EQ(run.output, lines("1\t52\t3\tone.txt\n2\t55\t4\ttwo.txt\n")) << run.errors;
    run = velarc({"check", archive}, folder);
    EXPECT_EQ(run.output, lines("ok: 2 entries, 59 bytes\n")) << run.errors;
    const std::string out = deep + "/out/" + std::string(100, 'o');
    run = velarc({"extract", "-C", out, archive}, folder);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(read_file(folder / out / "one.txt"), "one");
    EXPECT_EQ(read_file(folder / out / "two.txt"), "two!");
    EXPECT_EQ(names_in(folder / deep), (std::vector<std::string>{"game.arc", "one.txt", "out", "two.txt"}));
}

TEST(WindowsPaths, APathBeyondWhatTheSystemTakesIsTooLong)
{
    if (!tools().windows)
        GTEST_SKIP() << "Linux refuses such a path as a name it cannot take (ENAMETOOLONG), told as such";
    // More than the 32,767 characters of any Windows path, from a list, as no
    // command line holds one.
    ScratchFolder folder;
    std::string path;
    for (int k = 0; k < 17000; ++k)
        path += "a\\";
    path += "x.txt";
    write_file(folder / "list.txt", path + "\n");
    const ToolRun run = velarc({"create", "--from", "list.txt", "game.arc"}, folder);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.errors.ends_with(": cannot read it: the path is too long" + lines("\n"))) << run.errors;
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"list.txt"});
}

TEST(WindowsPaths, ADeviceGivenAsTheArchiveIsToldAsOne)
{
    ScratchFolder folder;
    write_file(folder / "x.txt", "x");
    write_file(folder / "game.arc", packed({{"a", "1"}}));
    fs::create_directory(folder / "mods");
    write_file(folder / "mods" / "a", "2");
    // On Windows the names that the system gives to devices, in any case and
    // with any extension; natively a character device.
    const auto device = [](const char* windows) {
        return std::string(tools().windows ? windows : "/dev/null");
    };
    struct DeviceCase {
        std::string device;
        std::vector<std::string> command;
    };
    const std::vector<DeviceCase> cases = {
        {device("con"), {"list", device("con")}},
        {device("COM1"), {"list", "--names", device("COM1")}},
        {device("NUL"), {"check", device("NUL")}},
        {device("NUL"), {"extract", device("NUL")}},
        {device("aux.arc"), {"extract", "-O", device("aux.arc")}},
        {device("con"), {"diff", "game.arc", device("con")}},
        {device("nul.arc"), {"create", device("nul.arc"), "x.txt"}},
        {device("con.arc"), {"add", device("con.arc"), "x.txt"}},
        {device("con"), {"remove", device("con"), "a"}},
        {device("nul"), {"rename", device("nul"), "a", "b"}},
        {device("PRN"), {"replace", device("PRN"), "a", "x.txt"}},
        {device("con"), {"update", device("con"), "mods"}},
        {device("nul"), {"overlay", "-o", device("nul"), "game.arc", "mods"}},
        {device("nul.arc"), {"mod", "install", device("nul.arc"), "mods"}},
    };
    for (const auto& [name, command] : cases) {
        const ToolRun run = velarc(command, folder);
        EXPECT_EQ(run.errors, lines("velarc: " + name + ": a device, not a file\n")) << command[0];
        EXPECT_EQ(run.exit_code, 2) << command[0];
        EXPECT_EQ(run.output, "") << command[0];
    }
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"game.arc", "mods", "x.txt"}));
    EXPECT_EQ(read_file(folder / "game.arc"), packed({{"a", "1"}}));
}

// Every file of a folder by name, with its bytes.
std::map<std::string, std::string> files_in(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const std::string& name : names_in(folder))
        files[name] = read_file(folder / name);
    return files;
}

// Entries of one file on Windows among others that keep the writers busy: on
// Windows one file is left, holding the last one's bytes.
std::string archive_of_case_twins()
{
    std::vector<std::pair<std::string, std::string>> files;
    for (int k = 0; k < 6; ++k)
        files.emplace_back("before" + std::to_string(k) + ".dat",
                           varied_bytes(static_cast<std::size_t>(k), 3000));
    files.emplace_back("r.txt", "lower");
    files.emplace_back("R.TXT", "UPPER");
    files.emplace_back("\xE9t\xE9.txt", "small accents");
    files.emplace_back("\xC9T\xC9.TXT", "CAPITAL ACCENTS");
    files.emplace_back("r.Txt.", "trailing dot");
    for (int k = 0; k < 6; ++k)
        files.emplace_back("after" + std::to_string(k) + ".dat",
                           varied_bytes(static_cast<std::size_t>(k) + 6, 3000));
    return packed(files);
}

struct LeftBehind {
    std::string output;
    std::map<std::string, std::string> files;
    int exit_code = -1;
};

// What `unpack_twins` leaves at 1 thread, then at 8 over many runs, the same.
void expect_one_threads_result(const std::function<LeftBehind(const std::string& threads)>& unpack_twins,
                               int exit_code)
{
    const LeftBehind one = unpack_twins("1");
    ASSERT_EQ(one.exit_code, exit_code) << one.output;
    if (tools().windows) {
        // r.txt and r.Txt. are one file there, with the last one's bytes.
        EXPECT_EQ(one.files.size(), 12U + 2U);
    }
    for (int run = 0; run < 12; ++run) {
        const LeftBehind many = unpack_twins("8");
        EXPECT_EQ(many.exit_code, one.exit_code) << "run " << run;
        EXPECT_EQ(many.output, one.output) << "run " << run;
        EXPECT_EQ(many.files, one.files) << "run " << run;
    }
}

TEST(WindowsPaths, UnbindleWritesCaseTwinsAsOneThreadDoes)
{
    const ScratchFolder beside;
    write_file(beside / "in.arc", archive_of_case_twins());
    expect_one_threads_result(
        [&](const std::string& threads) {
            const ThreadsSetting setting(threads);
            const ScratchFolder folder;
            const ToolRun run = unpack(folder, beside / "in.arc");
            return LeftBehind{run.output, files_in(folder.path()), run.exit_code};
        },
        0);
}

TEST(WindowsPaths, ExtractWritesCaseTwinsAsOneJobDoes)
{
    const ScratchFolder beside;
    write_file(beside / "in.arc", archive_of_case_twins());
    expect_one_threads_result(
        [&](const std::string& threads) {
            const ScratchFolder folder;
            const ToolRun run =
                velarc({"extract", "--jobs", threads, "-C", "out", (beside / "in.arc").string()}, folder);
            return LeftBehind{run.output + run.errors, files_in(folder / "out"), run.exit_code};
        },
        // Where twins are one file, extract tells each entry whose file a later one wrote again.
        tools().windows ? 1 : 0);
}

} // namespace
