// End-to-end tests of velarc's JSON: every --json prints one line of ASCII,
// and with --pretty the same object indented; check --json tells each problem
// as check's lines tell it, with check's exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "archive_bytes.h"
#include "tool_run.h"

namespace {

using nlohmann::ordered_json;
using Files = std::vector<std::pair<std::string, std::string>>;

// Three entries in this order; the check of a sound archive expects a count of 3 from them.
const Files game_files = {{"level1.cfg", "lives=3"}, {"readme.txt", "the game"}, {"tiles.dat", "tiles"}};

// Entry 2's data run past the end, entry 3's name holds a "/", entries 4 and
// 5 give one file on Windows, entry 6 is named as a device.
const std::string problem_archive = archive_of({{"ok.txt", 148, 2},
                                                {"long.dat", 148, 90},
                                                {"a/b.txt", 148, 1},
                                                {"same.txt", 148, 1},
                                                {"SAME.TXT", 149, 1},
                                                {"con.txt", 148, 0}},
                                               "ab");

// game.arc and bad.arc, and the mods lives.arc and the folder hard, as a
// player has them.
void set_up(const fs::path& folder)
{
    // game.arc, lives.arc and hard all hold level1.cfg, so both mods replace an entry of the game,
    // while speed.cfg in hard is a name the game lacks.
    write_file(folder / "game.arc", packed(game_files));
    write_file(folder / "bad.arc", problem_archive);
    write_file(folder / "lives.arc", packed({{"level1.cfg", "lives=9"}}));
    fs::create_directory(folder / "hard");
    write_file(folder / "hard" / "level1.cfg", "lives=1");
    write_file(folder / "hard" / "speed.cfg", "speed=2");
}

// The command's words with --pretty after its --json.
std::vector<std::string> with_pretty(std::vector<std::string> words)
{
    // The words must hold "--json": without it find returns end(), and one past that is no valid
    // place to insert. {"list", "--json", "game.arc"} becomes list --json --pretty game.arc. The
    // words are taken by value, so the step's own list stays as it was for the plain run.
    words.insert(std::find(words.begin(), words.end(), "--json") + 1, "--pretty");
    return words;
}

// Runs each step plain and pretty, parses the plain output, and dumps the parsed object again in
// both forms. The tool's text must equal these dumps byte for byte, so a stray blank, a second
// line or a raw byte beyond ASCII fails, although it might still parse.
TEST(VelarcJson, EveryJsonIsOneLineAndIndentedOnlyWithPretty)
{
    struct Step {
        std::vector<std::string> words;
        int exit_code;
        // Run in both folders just before the step's command; a step that leaves it out has an
        // empty function, which tests as false.
        std::function<void(const fs::path&)> before = nullptr;
    };
    // The order matters, since the steps share one game folder: mod list, order, rebase and
    // uninstall work on what the real install left there. Exit code 1 is expected where check
    // finds problems and where diff finds differences.
    const std::vector<Step> steps = {
        {{"list", "--json", "game.arc"}, 0},
        {{"check", "--json", "game.arc"}, 0},
        {{"check", "--json", "bad.arc"}, 1},
        {{"diff", "--json", "game.arc", "lives.arc"}, 1},
        {{"overlay", "--json", "-o", "out.arc", "game.arc", "lives.arc", "hard"}, 0},
        {{"mod", "install", "--dry-run", "--json", "game.arc", "lives.arc", "hard"}, 0},
        {{"mod", "install", "--json", "game.arc", "lives.arc", "hard"}, 0},
        {{"mod", "list", "--json", "game.arc"}, 0},
        {{"mod", "list", "--entries", "--json", "game.arc"}, 0},
        {{"mod", "order", "--json", "game.arc", "hard", "lives"}, 0},
        {{"mod", "rebase", "--json", "game.arc"},
         0,
         [](const fs::path& folder) {
             // Writes a different archive over the one velarc patched, so that rebase has a
             // changed game to work on: level1.cfg has other bytes, new.dat is new, and readme.txt
             // and tiles.dat are gone.
             write_file(folder / "game.arc", packed({{"level1.cfg", "lives=5"}, {"new.dat", "new"}}));
         }},
        {{"mod", "uninstall", "--json", "game.arc", "hard"}, 0},
    };
    // The same steps in two game folders, with --json alone and with --pretty.
    ScratchFolder plain_folder;
    // One folder would not do for both runs, because the mod steps change it: a second uninstall
    // of hard, for one, would find that mod already gone.
    ScratchFolder pretty_folder;
    set_up(plain_folder.path());
    set_up(pretty_folder.path());
    for (const Step& step : steps) {
        // Only a label for failures, and not unique: the dry run and the real install both read
        // "mod install".
        const std::string what = step.words[0] + " " + step.words[1];
        if (step.before) {
            step.before(plain_folder.path());
            step.before(pretty_folder.path());
        }
        const ToolRun plain = velarc(step.words, plain_folder);
        const ToolRun pretty = velarc(with_pretty(step.words), pretty_folder);
        EXPECT_EQ(plain.exit_code, step.exit_code) << what << "\n" << plain.errors;
        EXPECT_EQ(pretty.exit_code, step.exit_code) << what << "\n" << pretty.errors;
        ordered_json object;
        // ordered_json keeps the keys in the order they were printed; the default json type sorts
        // them, and the dumps below would then differ from the tool's text.
        ASSERT_NO_THROW(object = ordered_json::parse(plain.output)) << what << "\n" << plain.output;
        ASSERT_TRUE(object.is_object()) << what;
        // An indent of -1 dumps on one line, and the last argument escapes whatever is not ASCII.
        EXPECT_EQ(plain.output, lines(object.dump(-1, ' ', true) + "\n")) << what;
        // The pretty run is held against the object of the plain run, so both must tell the same
        // facts. Nothing that differs between the two folders, such as their paths, may appear in
        // the output.
        EXPECT_EQ(pretty.output, lines(object.dump(2, ' ', true) + "\n")) << what;
    }
}

// Rebuilds check's plain lines from the JSON fields and compares them with a real plain run, so
// wording, order and number of the problems must agree without being spelled out here.
TEST(VelarcJson, CheckTellsEachProblemAsItsLinesTellIt)
{
    ScratchFolder folder;
    write_file(folder / "bad.arc", problem_archive);
    const ToolRun lines_run = velarc({"check", "bad.arc"}, folder);
    const ToolRun json_run = velarc({"check", "--json", "bad.arc"}, folder);
    EXPECT_EQ(lines_run.exit_code, 1);
    EXPECT_EQ(json_run.exit_code, 1);
    EXPECT_EQ(json_run.errors, "");
    const ordered_json report = ordered_json::parse(json_run.output);
    // 150 bytes: 4 for the count, 6 entries of 24, and the 2 data bytes "ab". This is why the data
    // offsets in problem_archive start at 148.
    EXPECT_EQ(report["length"], problem_archive.size());
    EXPECT_EQ(report["count"], 6);
    EXPECT_EQ(report["ok"], false);
    std::string told;
    for (const ordered_json& problem : report["problems"])
        told += "entry " + std::to_string(problem["index"].get<int>()) + " \"" +
                problem["name"].get<std::string>() + "\": " + problem["problem"].get<std::string>() + "\n";
    EXPECT_EQ(lines(told), lines_run.output);
    // Entries 4 and 5 share one problem, so four are told and not five. The comparison above would
    // also pass if both runs missed the same one.
    EXPECT_EQ(report["problems"].size(), 4U) << json_run.output;
}

TEST(VelarcJson, CheckOfASoundArchiveIsOkWithNoProblem)
{
    ScratchFolder folder;
    write_file(folder / "game.arc", packed(game_files));
    const ToolRun run = velarc({"check", "--json", "game.arc"}, folder);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.errors, "");
    const std::string length = std::to_string(packed(game_files).size());
    // Compared as text, so the order of the keys is fixed too. "ok" comes last because it is known
    // only once the whole directory has been read. The line's end is a literal of its own, since a
    // raw string would keep the backslash.
    EXPECT_EQ(run.output, lines(R"({"length":)" + length +
                                R"(,"count":3,"problems":[],"ok":true})"
                                "\n"));
}

// Covers a file that is no archive and a file that does not exist. Output must stay empty, so that
// a program reading it never gets part of an object.
TEST(VelarcJson, CheckOfNoArchivePrintsNoJsonAndExitsWithTwo)
{
    ScratchFolder folder;
    write_file(folder / "notes.txt", "not an archive at all");
    for (const char* file : {"notes.txt", "missing.arc"}) {
        const ToolRun lines_run = velarc({"check", file}, folder);
        const ToolRun json_run = velarc({"check", "--json", "--pretty", file}, folder);
        EXPECT_EQ(json_run.exit_code, 2) << file;
        EXPECT_EQ(json_run.output, "") << file;
        EXPECT_EQ(json_run.errors, lines_run.errors) << file;
        // Without this, two runs that both said nothing would pass the comparison above.
        EXPECT_NE(json_run.errors, "") << file;
    }
}

// The directory is cut while check writes the problems of its first piece of
// 4096 entries: the object ends with "ok": false, and the failed read is told
// as check tells it, with exit code 2.
TEST(VelarcJson, CheckEndsTheObjectWhenTheDirectoryCannotBeRead)
{
    if (tools().windows)
        GTEST_SKIP() << "the pipe of one page that holds the tool up is a Linux one";
    // More than one piece of 4096, so check has to read again for the last 104 entries.
    constexpr std::uint32_t count = 4200;
    std::vector<TableEntry> entries;
    // The "/" makes every name a problem, and the problems of the first piece are far more text
    // than a pipe of one page holds, so the tool has to wait while writing them.
    for (std::uint32_t k = 0; k < count; ++k)
        entries.push_back({"a/" + std::to_string(k), 0, 0});
    ScratchFolder folder;
    write_file(folder / "game.arc", archive_of(entries, ""));
    RunOptions options{.output = Stream::pipe};
    // Leaves 4100 of the 4200 entries: the first piece has been read whole, and the second finds 4
    // entries where 104 should be. Cutting before the tool starts would not do, as check would
    // then refuse the file by its length.
    options.when_output_blocks = [&] { fs::resize_file(folder / "game.arc", 4 + 24 * 4100); };
    const ToolRun run = run_tool(tools().velarc, {"check", "--json", "game.arc"}, "", folder.path(), options);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.errors,
              "velarc: game.arc: cannot read its directory: it ends sooner than its length said\n");
    const ordered_json report = ordered_json::parse(run.output);
    EXPECT_EQ(report["ok"], false);
    // The count is the one the archive claims, not the number of entries that were read.
    EXPECT_EQ(report["count"], count);
    // The 4 entries left of the second piece are not told, so the last problem is the 4096th
    // entry, named a/4095 as the names count from 0.
    EXPECT_EQ(report["problems"].size(), 4096U);
    EXPECT_EQ(report["problems"].back()["name"], "a/4095");
}

TEST(VelarcJson, PrettyWithoutJsonIsAUsageError)
{
    ScratchFolder folder;
    set_up(folder.path());
    const std::vector<std::vector<std::string>> commands = {
        {"list"},
        {"check"},
        {"diff", "lives.arc"},
        {"overlay", "-o", "out.arc", "lives.arc"},
        {"mod", "install", "lives.arc"},
        {"mod", "uninstall", "lives"},
        {"mod", "order", "lives"},
        {"mod", "list"},
        {"mod", "rebase"},
    };
    for (std::vector<std::string> words : commands) {
        const std::string name = words[0] == "mod" ? words[0] + " " + words[1] : words[0];
        // Puts the option and GAME right after the command, which is two words for mod and one for
        // the others: {"mod", "install", "lives.arc"} becomes mod install --pretty game.arc
        // lives.arc. The loop copies each list because it is changed here.
        words.insert(words.begin() + (words[0] == "mod" ? 2 : 1), {"--pretty", "game.arc"});
        const ToolRun run = velarc(words, folder);
        EXPECT_EQ(run.exit_code, 2) << name;
        EXPECT_EQ(run.output, "") << name;
        // The message names only the first word, so each mod command is told as "mod".
        EXPECT_EQ(run.errors, lines("velarc: " + words[0] + ": --pretty requires --json (velarc " + words[0] +
                                    " --help shows how to use it)\n"))
            << name;
    }
    // Checked once after all the commands: none of them may have changed the game before refusing
    // its options.
    EXPECT_EQ(read_file(folder / "game.arc"), packed(game_files));
}

} // namespace
