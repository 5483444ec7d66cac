// End-to-end tests of what velarc mod costs: any number of mods under a
// small limit of open files, a mod whose count claims more than its file
// holds, restore on a full disk (a rename, no copy), mod verify, and GAME's
// and the original's stamps, which spare their hashing only while they
// show the files unchanged.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "archive_bytes.h"
#include "tool_run.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>; // name and bytes, in order

// big.dat makes the packed game larger than the 8192 bytes that the full-disk test leaves free;
// shrinking it would make that test stop at its own check.
const Files base_files = {{"a.txt", "base a"}, {"b.txt", "base b"}, {"big.dat", varied_bytes(1, 12000)}};
// Each mod replaces one entry of the base and adds one, and the two share no name, so the order
// they are installed in changes no entry's bytes.
const Files one_files = {{"a.txt", "one's a"}, {"d.txt", "one's d"}};
const Files two_files = {{"b.txt", "two's b"}, {"e.txt", "two's e"}};

// The base with each mod laid over it, the last winning: these mods share no name.
std::string over(Files files, const std::vector<const Files*>& mods)
{
    // Works out the expected game without velarc. A replaced entry keeps its place and a new name
    // goes to the end: the base with one_files gives a.txt (one's), b.txt, big.dat, d.txt, and
    // two_files then changes b.txt and appends e.txt.
    for (const Files* mod : mods)
        for (const auto& added : *mod) {
            // Names are compared exactly, case included, which is enough for the lower-case names
            // used here.
            const auto found = std::find_if(files.begin(), files.end(),
                                            [&added](const auto& file) { return file.first == added.first; });
            if (found != files.end())
                found->second = added.second;
            else
                files.push_back(added);
        }
    return packed(files);
}

void set_up(const ScratchFolder& folder)
{
    write_file(folder / "game.arc", packed(base_files));
    write_file(folder / "one.arc", packed(one_files));
    write_file(folder / "two.arc", packed(two_files));
}

// Installs 1100 mods of one entry each while at most 64 files may be open, so velarc cannot hold a
// file open for every mod. Each mod adds a name of its own, and the expected game is the base
// followed by those entries in install order.
TEST(VelarcModCost, ManyModsInstallUnderASmallLimitOfOpenFiles)
{
    if (tools().windows)
        GTEST_SKIP() << "a limit of open files is a POSIX resource limit";
    ScratchFolder folder;
    write_file(folder / "game.arc", packed(base_files));
    std::vector<std::string> words = {"mod", "install", "--quiet", "game.arc"};
    Files expected = base_files;
    for (int k = 0; k < 1100; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "m%04d", k);
        const Files mod = {{std::string(name) + ".dat", "bytes of " + std::string(name)}};
        write_file(folder / (std::string(name) + ".arc"), packed(mod));
        words.push_back(std::string(name) + ".arc");
        expected.push_back(mod[0]);
    }
    // The limit is set on the test's own process, because a child process inherits it. Only the
    // soft limit is lowered: a process without privileges could not raise the hard one again
    // afterwards.
    struct rlimit old_limit {};
    ::getrlimit(RLIMIT_NOFILE, &old_limit);
    const struct rlimit limit = {64, old_limit.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    // Both runs are only recorded here and judged once the old limit is back. An ASSERT between
    // the two would return early and leave the tests that follow with 64 files.
    const ToolRun installed = velarc(words, folder);
    // With m0000 gone, 1099 mods remain, so the game has to be put together again under the same
    // limit.
    const ToolRun reordered = velarc({"mod", "uninstall", "--quiet", "game.arc", "m0000"}, folder);
    ::setrlimit(RLIMIT_NOFILE, &old_limit);
    // Errors are cut to 2000 characters, as a failure could name every one of the mods.
    EXPECT_EQ(installed.exit_code, 0) << installed.errors.substr(0, 2000);
    EXPECT_EQ(reordered.exit_code, 0) << reordered.errors.substr(0, 2000);
    // The mods' entries start after the three of the base, so index 3 is m0000.dat, the one just
    // uninstalled.
    expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(base_files.size()));
    // A plain comparison, so that a failure does not print both archives.
    EXPECT_TRUE(read_file(folder / "game.arc") == packed(expected));
}

TEST(VelarcModCost, AModWhoseCountClaimsMoreThanItsFileHoldsIsRefusedAtOnce)
{
    ScratchFolder folder;
    set_up(folder);
    // Four billion entries claimed by 28 bytes.
    write_file(folder / "huge.arc", le32(0xfffffff0U) + entry("a.txt", 28, 0));
    // The directory would need 4 + 24 * 4294967280 = 103079214724 bytes, a number beyond 32 bits,
    // which the message has to give in full. The file holds 4 + 24 = 28.
    const ToolRun run = velarc({"mod", "install", "game.arc", "huge.arc"}, folder);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.errors,
              lines("velarc: huge.arc: not an ARC archive, or cut inside its directory (its count, "
                    "4294967280, needs a directory of 103079214724 bytes; the file has 28)\n"));
    EXPECT_EQ(read_file(folder / "game.arc"), packed(base_files));
    // The refusal comes before anything is written, so not even the folder for the mods' state is
    // left behind.
    EXPECT_FALSE(fs::exists(folder / "game.arc.mods"));
}

TEST(VelarcModCost, RestoreRenamesTheOriginalBackOnAFullDisk)
{
    if (tools().windows)
        GTEST_SKIP() << "needs a tmpfs of its own, mounted natively";
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root and the right to mount)";
    // A reference into disk, which therefore has to stay alive until the test ends.
    const ScratchFolder& folder = disk.folder();
    set_up(folder);
    // Installed while there is still room, because the disk is filled only afterwards.
    ASSERT_EQ(velarc({"mod", "install", "game.arc", "one.arc"}, folder).exit_code, 0);
    // Room for a state file, not for a copy of the game.
    const std::uintmax_t left = fs::space(folder.path()).available;
    // The sizes are unsigned: with fewer than 8192 bytes left, the subtraction below would wrap to
    // a huge number.
    ASSERT_GT(left, 8192U);
    write_file(folder / "filler", std::string(left - 8192, 'f'));
    // Proves the setup: if a copy of the game still fitted, a restore that copies would pass as
    // well.
    ASSERT_LT(fs::space(folder.path()).available, packed(base_files).size());
    const ToolRun run = velarc({"mod", "restore", "game.arc"}, folder);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(read_file(folder / "game.arc"), packed(base_files));
    EXPECT_FALSE(fs::exists(folder / "game.arc.mods"));
}

// Each row starts from a fresh install of one mod, damages one thing and runs verify. Exit code 1
// stands for contents that do not match, 2 for a state file that cannot be read, and "ok" is
// printed only when nothing is wrong.
TEST(VelarcModCost, VerifyTellsOkOrNamesEachMismatch)
{
    struct Case {
        const char* what;
        // A plain function pointer, so the rows' lambdas may capture nothing; that is why the
        // damaged copy's row searches for the file itself and does not call copy_of.
        void (*damage)(const ScratchFolder&);
        int exit_code;
        std::string output;
        // Parts of the message, not its whole text; an empty list means that nothing may be told.
        std::vector<std::string> named; // in the errors
    };
    const auto copy_of = [](const ScratchFolder& folder) {
        for (const std::string& name : names_in(folder / "game.arc.mods"))
            if (name.starts_with("mod-"))
                return folder / "game.arc.mods" / name;
        // An empty path says that no copy was found, which the check before the damage turns into
        // a failure.
        return fs::path();
    };
    const std::vector<Case> cases = {
        {"nothing changed", [](const ScratchFolder&) {}, 0, "ok\n", {}},
        {"a changed GAME",
         [](const ScratchFolder& folder) { write_file(folder / "game.arc", "changed"); },
         1,
         "",
         {"game.arc: does not hold what velarc last wrote"}},
        {"a damaged copy",
         [](const ScratchFolder& folder) {
             for (const std::string& name : names_in(folder / "game.arc.mods"))
                 if (name.starts_with("mod-"))
                     write_file(folder / "game.arc.mods" / name, "damaged");
         },
         1,
         "",
         {"mod-", "does not hold what the state file records"}},
        {"a damaged state",
         [](const ScratchFolder& folder) { write_file(folder / "game.arc.mods" / "state.json", "{"); },
         2,
         "",
         {"damaged state file"}},
    };
    for (const Case& row : cases) {
        ScratchFolder folder;
        set_up(folder);
        ASSERT_EQ(velarc({"mod", "install", "game.arc", "one.arc"}, folder).exit_code, 0);
        // Without a "mod-" file the damaged copy's row would write nothing and test an intact
        // install.
        ASSERT_FALSE(copy_of(folder).empty());
        row.damage(folder);
        const ToolRun run = velarc({"mod", "verify", "game.arc"}, folder);
        EXPECT_EQ(run.exit_code, row.exit_code) << row.what << "\n" << run.errors;
        EXPECT_EQ(run.output, lines(row.output)) << row.what;
        for (const std::string& named : row.named)
            EXPECT_NE(run.errors.find(named), std::string::npos) << row.what << "\n" << run.errors;
        // Errors are there exactly when the row names some, so the intact row must be silent.
        EXPECT_EQ(run.errors.empty(), row.named.empty()) << row.what << "\n" << run.errors;
    }
}

// A state as velarc wrote it before it kept stamps.
void forget_stamps(const ScratchFolder& folder)
{
    const fs::path path = folder / "game.arc.mods" / "state.json";
    nlohmann::ordered_json state = nlohmann::ordered_json::parse(read_file(path));
    // Removes just these keys and leaves the rest of the state, in its order. erase does nothing
    // when a key is already missing.
    state["original"].erase("stamp");
    state["original"].erase("game_file");
    state["written"].erase("stamp");
    write_file(path, state.dump(2) + "\n");
}

// Neither change touches the game's bytes, so install, verify and restore must all still accept
// it; only the shortcut of trusting the stamps is taken away.
TEST(VelarcModCost, ATouchedGameOrAStateWithoutStampsIsHashedAndWorks)
{
    struct Case {
        const char* what;
        void (*before)(const ScratchFolder&);
    };
    const Case cases[] = {
        {"a touched game",
         [](const ScratchFolder& folder) {
             // Ten seconds are a visible step even where a file system keeps coarse times.
             fs::last_write_time(folder / "game.arc",
                                 fs::last_write_time(folder / "game.arc") + std::chrono::seconds(10));
         }},
        {"a state without stamps", forget_stamps},
    };
    for (const Case& row : cases) {
        ScratchFolder folder;
        set_up(folder);
        ASSERT_EQ(velarc({"mod", "install", "game.arc", "one.arc"}, folder).exit_code, 0);
        row.before(folder);
        const ToolRun installed = velarc({"mod", "install", "game.arc", "two.arc"}, folder);
        EXPECT_EQ(installed.exit_code, 0) << row.what << "\n" << installed.errors;
        EXPECT_EQ(read_file(folder / "game.arc"), over(base_files, {&one_files, &two_files})) << row.what;
        EXPECT_EQ(velarc({"mod", "verify", "game.arc"}, folder).output, lines("ok\n")) << row.what;
        // Done a second time because the install above wrote the game and its state anew; without
        // it, restore would not meet the changed condition.
        row.before(folder);
        const ToolRun restored = velarc({"mod", "restore", "game.arc"}, folder);
        EXPECT_EQ(restored.exit_code, 0) << row.what << "\n" << restored.errors;
        EXPECT_EQ(read_file(folder / "game.arc"), packed(base_files)) << row.what;
        EXPECT_FALSE(fs::exists(folder / "game.arc.mods")) << row.what;
    }
}

// A GAME edited in place to another size, its identity and modification
// time set back, is no longer what velarc wrote.
TEST(VelarcModCost, AGameOfAnotherSizeIsRefusedThoughItsStampIsTheSame)
{
    ScratchFolder folder;
    set_up(folder);
    ASSERT_EQ(velarc({"mod", "install", "game.arc", "one.arc"}, folder).exit_code, 0);
    // Taken before the resize, which itself changes the modification time, and set back after it.
    // In the other order the time would give the edit away and the size would not be tested.
    const auto written = fs::last_write_time(folder / "game.arc");
    // Resizing keeps the same file, where writing a new one and renaming it would change its
    // identity. One byte more is enough to make the size differ.
    fs::resize_file(folder / "game.arc", fs::file_size(folder / "game.arc") + 1);
    fs::last_write_time(folder / "game.arc", written);
    const ToolRun run = velarc({"mod", "install", "game.arc", "two.arc"}, folder);
    EXPECT_EQ(run.exit_code, 2) << run.errors;
    EXPECT_NE(run.errors.find("changed since velarc last wrote it"), std::string::npos) << run.errors;
}

} // namespace
