// End-to-end tests of how velarc mod tells mods apart and what it takes as
// one: the names of "." and "..", names in any case, a second mod of an
// installed name, --name and --replace; GAME and MOD swapped; a mod folder's
// symbolic links; zip and 7z archives given as mods.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "archive_bytes.h"
#include "tool_run.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;
using Mods = std::vector<std::pair<std::string, std::string>>; // name and source, in load order

// The order counts: the symbolic link test takes entries 1 and 2 from here as the ones its mod
// leaves alone.
const Files game_files = {{"level1.cfg", "lives=3"}, {"tiles.dat", "plain tiles"}, {"speed.cfg", "speed=1"}};

// For the one expected message that holds a path velarc joined itself; the other paths are told as
// they were given.
std::string separator()
{
    return tools().windows ? "\\" : "/";
}

// game.arc and mod folders beside it, each of one file.
void set_up(const ScratchFolder& folder)
{
    write_file(folder / "game.arc", packed(game_files));
    // The folders are chosen to clash: ModA and ModB both end in textures, X and x differ only in
    // case, and so do two of the names beyond ASCII. Where the file system ignores case, such a
    // pair is one folder and the later file replaces the earlier, which the tests allow for by
    // comparing names and sources, not these bytes.
    const Files mods = {
        {"mods/lives/level1.cfg", "lives=9"},
        {"mods/hard/level1.cfg", "lives=1"},
        {"ModA/textures/tiles.dat", "A's tiles"},
        {"ModB/textures/tiles.dat", "B's tiles"},
        {"X/speed.cfg", "speed=2"},
        {"x/speed.cfg", "speed=4"},
        {"mod\xe2\x82\xac/speed.cfg", "speed=5"},
        {"\xc3\xa9/speed.cfg", "speed=6"},
        {"\xc3\x83\xc2\xa9/speed.cfg", "speed=7"},
        {"\xc3\x89/speed.cfg", "speed=8"},
    };
    for (const auto& [path, bytes] : mods) {
        fs::create_directories((folder / path).parent_path());
        write_file(folder / path, bytes);
    }
}

// Runs velarc inside a subfolder, so that operands such as "." and "../../game.arc" are resolved
// from there; an empty where means the scratch folder itself.
ToolRun velarc_in(const ScratchFolder& folder, const std::string& where,
                  const std::vector<std::string>& words)
{
    return run_tool(tools().velarc, words, "", folder / where);
}

// The installed mods as the state file records them.
Mods installed(const ScratchFolder& folder)
{
    // No state file means no mods: this is so before the first install, and expected again once
    // the last mod is uninstalled.
    if (!fs::exists(folder / "game.arc.mods" / "state.json"))
        return {};
    const auto state = nlohmann::json::parse(read_file(folder / "game.arc.mods" / "state.json"));
    Mods mods;
    // Read from the state and not from mod list, because the source is needed too: two mods named
    // textures can be told apart only by it.
    for (const auto& mod : state["mods"])
        mods.emplace_back(mod["name"], mod["source"]);
    return mods;
}

struct Step {
    std::string where; // the folder velarc runs in, from the scratch folder
    std::vector<std::string> words;
    int exit_code = 0;
    // Compared only when exit_code is not 0; a step that succeeds may leave it out.
    std::string errors{};
};

struct NameCase {
    std::string what;
    std::vector<Step> steps;
    // The mods expected after the last step, in load order; empty when none may be left.
    Mods after;
};

// Puts the command in front of the operands, so options such as --name or --replace can be passed
// among them.
std::vector<std::string> install(std::vector<std::string> operands)
{
    std::vector<std::string> words = {"mod", "install"};
    words.insert(words.end(), operands.begin(), operands.end());
    return words;
}

const std::string another_textures =
    "velarc: game.arc: a mod named textures is installed from ModA/textures: "
    "use --name, or --replace to put it in that mod's place\n";

// Each case runs its steps in one folder and compares the recorded mods at the end. A step that is
// refused must in addition leave both the game and the recorded mods as they were.
TEST(VelarcModNames, AModIsNamedByItsFolderOrFileInAnyCaseAndRefusedUnderAnotherSource)
{
    // A name comes from the folder a path reaches, while the source is kept as typed: "." inside
    // mods/lives gives the name lives with the source ".". Case and trailing dots and blanks do
    // not tell names apart, so "Lives. ." clashes with lives. mod order accepts b-textures but the
    // state keeps the spelling B-textures. With --replace, ModB/textures takes the first place
    // from ModA/textures and lives stays second.
    const NameCase cases[] = {
        {"a dot is the folder it stands for",
         {{"mods/lives", install({"../../game.arc", "."})}},
         {{"lives", "."}}},
        {"a dot at a path's end", {{"", install({"game.arc", "mods/lives/."})}}, {{"lives", "mods/lives/."}}},
        {"two dots stand for the folder above, as uninstall takes them",
         {{"", install({"game.arc", "mods/lives", "mods/hard"})},
          {"mods/lives/later", {"mod", "uninstall", "../../../game.arc", ".."}}},
         {{"hard", "mods/hard"}}},
        {"names in another case are one name",
         {{"", install({"game.arc", "X"})},
          {"", install({"game.arc", "x"}), 1,
           "velarc: game.arc: a mod named X is installed from X: use --name, or --replace to put it in that "
           "mod's place\n"},
          {"", {"mod", "uninstall", "game.arc", "x"}}},
         {}},
        {"letters of the Western code page in another case, and a name with trailing dots and blanks",
         {{"", install({"game.arc", "\xc3\xa9", "mods/lives"})},
          {"", install({"game.arc", "\xc3\x89"}), 1,
           "velarc: game.arc: a mod named \\xc3\\xa9 is installed from \\xc3\\xa9: use --name, or "
           "--replace to put it in that mod's place\n"},
          {"", install({"--name", "Lives. .", "game.arc", "mods/hard"}), 1,
           "velarc: game.arc: a mod named lives is installed from mods/lives: use --name, or --replace to "
           "put it in that mod's place\n"}},
         {{"\xc3\xa9", "\xc3\xa9"}, {"lives", "mods/lives"}}},
        {"a second mod of an installed name",
         {{"", install({"game.arc", "ModA/textures", "mods/lives"})},
          {"", install({"game.arc", "ModB/textures"}), 1, another_textures}},
         {{"textures", "ModA/textures"}, {"lives", "mods/lives"}}},
        {"two mods of one name in one command",
         {{"", install({"game.arc", "ModA/textures", "ModB/textures"}), 1,
           "velarc: game.arc: ModA/textures and ModB/textures are both mods named textures: install one of "
           "them alone, with --name\n"}},
         {}},
        {"--replace puts it in the installed one's place",
         {{"", install({"game.arc", "ModA/textures", "mods/lives"})},
          {"", install({"--replace", "game.arc", "ModB/textures"})}},
         {{"textures", "ModB/textures"}, {"lives", "mods/lives"}}},
        {"the same source again takes its own place",
         {{"", install({"game.arc", "ModA/textures", "mods/lives"})},
          {"", install({"game.arc", "ModA/textures"})}},
         {{"textures", "ModA/textures"}, {"lives", "mods/lives"}}},
        {"--name gives a name of one's own",
         {{"", install({"game.arc", "ModA/textures"})},
          {"", install({"--name", "B-textures", "game.arc", "ModB/textures"})},
          {"", {"mod", "order", "game.arc", "b-textures", "TEXTURES"}}},
         {{"B-textures", "ModB/textures"}, {"textures", "ModA/textures"}}},
        {"--name names one mod",
         {{"", install({"--name", "both", "game.arc", "ModA/textures", "mods/lives"}), 2,
           "velarc: mod: --name names one MOD, and more are given "
           "(velarc mod --help shows how to use it)\n"}},
         {}},
        {"names beyond ASCII are the system's text",
         {{"", install({"game.arc", "mod\xe2\x82\xac", "\xc3\xa9", "\xc3\x83\xc2\xa9"})}},
         {{"mod\xe2\x82\xac", "mod\xe2\x82\xac"},
          {"\xc3\xa9", "\xc3\xa9"},
          {"\xc3\x83\xc2\xa9", "\xc3\x83\xc2\xa9"}}},
    };
    for (const auto& [what, steps, after] : cases) {
        ScratchFolder folder;
        set_up(folder);
        for (const Step& step : steps) {
            // A folder made in a mod after its install is no part of it.
            fs::create_directories(folder / step.where);
            // Read anew before each step, since a refused step is measured against what the steps
            // before it left, not against the start.
            const std::string game_before = read_file(folder / "game.arc");
            const Mods mods_before = installed(folder);
            const ToolRun run = velarc_in(folder, step.where, step.words);
            EXPECT_EQ(run.exit_code, step.exit_code) << what << ": " << run.errors;
            // The message is compared whole, and the game and state show that the refusal came
            // before any change.
            if (step.exit_code != 0) {
                EXPECT_EQ(run.errors, lines(step.errors)) << what;
                EXPECT_EQ(read_file(folder / "game.arc"), game_before) << what;
                EXPECT_EQ(installed(folder), mods_before) << what;
            }
        }
        EXPECT_EQ(installed(folder), after) << what;
    }
}

// Both commands also name mods that are installed, so this shows that one unknown name refuses the
// whole command: hard is neither removed nor moved.
TEST(VelarcModNames, AModThatIsNotInstalledIsToldWithTheInstalledOnes)
{
    ScratchFolder folder;
    set_up(folder);
    ASSERT_EQ(velarc(install({"game.arc", "mods/lives", "mods/hard"}), folder).exit_code, 0);
    const std::string game = read_file(folder / "game.arc");
    // A folder x does lie beside the game, but it was never installed; the names are looked up
    // among the installed mods only.
    const std::vector<std::string> commands[] = {
        {"mod", "uninstall", "game.arc", "hard", "x"},
        {"mod", "order", "game.arc", "hard", "x", "lives"},
    };
    for (const auto& words : commands) {
        const ToolRun run = velarc(words, folder);
        EXPECT_EQ(run.exit_code, 1) << words[1];
        // The installed mods are listed in load order, lives before hard, not by the alphabet.
        EXPECT_EQ(run.errors,
                  lines("velarc: game.arc: no mod named \"x\" is installed (installed: lives, hard)\n"));
        EXPECT_EQ(read_file(folder / "game.arc"), game);
    }
}

// Each case is refused first and then run again with --force in the same folder, so the second run
// also relies on the first having changed nothing.
TEST(VelarcModNames, AGameGivenAsAModIsAUsageErrorUnlessForced)
{
    const std::string swapped = "; are GAME and MOD swapped? (--force installs it anyway)\n";
    const std::string usage =
        "velarc: mod: GAME comes first, then the MODs (velarc mod --help shows how to use it)\n";
    struct SwapCase {
        std::string what;
        std::string where;
        std::vector<std::string> operands;
        // The part of the message that differs by case; the question about swapping and the usage
        // line follow it each time.
        std::string why;
        int forced_exit_code; // with --force
    };
    // Three different signs give a game away: a state file beside the MOD, a MOD folder that holds
    // GAME itself, and a MOD with more entries than GAME, here 3 against 1.
    const SwapCase cases[] = {
        {"a game that velarc manages",
         "",
         {"BetterUI.arc", "game.arc"},
         "velarc: game.arc: a game's archive that velarc mod manages (game.arc.mods" + separator() +
             "state.json is beside it)",
         0},
        {"the folder that holds the game",
         "mods",
         {"game.arc", "."},
         "velarc: .: the folder that holds the game's archive game.arc, not a mod",
         // Forced, the folder gives the game and its lock as two entries of one file.
         1},
        {"an archive of more entries at the first install",
         "",
         {"BetterUI.arc", "Downloads/game.arc"},
         "velarc: BetterUI.arc: has fewer entries (1) than the mod Downloads/game.arc (3)",
         0},
    };
    for (const auto& [what, where, operands, why, forced_exit_code] : cases) {
        ScratchFolder folder;
        write_file(folder / "game.arc", packed(game_files));
        write_file(folder / "BetterUI.arc", packed({{"tiles.dat", "better tiles"}}));
        for (const char* copy : {"Downloads", "mods"}) {
            fs::create_directories(folder / copy);
            // These copies have no state beside them, so in the other two cases the first sign
            // cannot be what refuses them.
            write_file(folder / copy / "game.arc", packed(game_files));
        }
        fs::create_directories(folder / "lives");
        write_file(folder / "lives" / "level1.cfg", "lives=9");
        // Puts game.arc under velarc's management, which the first case needs for its state file.
        ASSERT_EQ(velarc(install({"game.arc", "lives"}), folder).exit_code, 0) << what;
        // Listed after the install, so that game.arc.mods belongs to the expected names and a new
        // BetterUI.arc.mods would show up.
        const std::vector<std::string> names = names_in(folder.path());
        const std::string game = read_file(folder / "game.arc");

        ToolRun run = velarc_in(folder, where, install(operands));
        EXPECT_EQ(run.exit_code, 2) << what;
        EXPECT_EQ(run.errors, lines(why + swapped + usage)) << what;
        EXPECT_EQ(names_in(folder.path()), names) << what;
        EXPECT_EQ(read_file(folder / "BetterUI.arc"), packed({{"tiles.dat", "better tiles"}})) << what;
        EXPECT_EQ(read_file(folder / "game.arc"), game) << what;

        std::vector<std::string> forced = {"--force"};
        // The option goes before the operands, and the operands keep their swapped order.
        forced.insert(forced.end(), operands.begin(), operands.end());
        run = velarc_in(folder, where, install(forced));
        EXPECT_EQ(run.exit_code, forced_exit_code) << what << ": " << run.errors;
        // Only this word is looked for, because the forced folder still fails, for a reason of its
        // own.
        EXPECT_EQ(run.errors.find("swapped"), std::string::npos) << what;
    }
}

// Three kinds of link are tried: to a file outside the mod, to nothing, and to a folder. None may
// be followed, so the text of secret.txt must not reach the game.
TEST(VelarcModNames, AModFoldersSymbolicLinksAreLeftOutAndNoted)
{
    if (tools().windows)
        GTEST_SKIP() << "Wine shows a Linux symbolic link as what it reaches";
    ScratchFolder folder;
    write_file(folder / "game.arc", packed(game_files));
    write_file(folder / "secret.txt", "the secret");
    fs::create_directories(folder / "mods" / "evil");
    fs::create_directories(folder / "elsewhere");
    write_file(folder / "mods" / "evil" / "level1.cfg", "lives=99");
    // The targets are relative to the link's own folder, so two steps up from mods/evil is the
    // scratch folder.
    fs::create_symlink("../../secret.txt", folder / "mods" / "evil" / "readme.txt");
    fs::create_symlink("../../nothing.txt", folder / "mods" / "evil" / "gone.txt");
    fs::create_symlink("../../elsewhere", folder / "mods" / "evil" / "more");
    // Told in the order of the names, not in the order the links were made above.
    const std::string noted = lines("velarc: mods/evil: gone.txt: a symbolic link; left out\n"
                                    "velarc: mods/evil: more: a symbolic link; left out\n"
                                    "velarc: mods/evil: readme.txt: a symbolic link; left out\n");
    // Only the real file counts: level1.cfg is replaced in its place and no readme.txt, gone.txt
    // or more is added.
    const std::string expected = packed({{"level1.cfg", "lives=99"}, game_files[1], game_files[2]});

    ToolRun run = velarc({"overlay", "-o", "out.arc", "game.arc", "mods/evil"}, folder);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(run.errors, noted);
    EXPECT_EQ(read_file(folder / "out.arc"), expected);

    // overlay wrote to out.arc, so game.arc is still the plain game here and the same bytes are
    // expected from the install.
    run = velarc(install({"game.arc", "mods/evil"}), folder);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(run.errors, noted);
    EXPECT_EQ(read_file(folder / "game.arc"), expected);
    run = velarc({"mod", "list", "game.arc"}, folder);
    // One entry in all, so the links left out are not counted as entries either.
    EXPECT_EQ(run.output, "1\tevil\t1 entry: replaces 1, adds 0, same as the game 0, wins 1\n");
}

TEST(VelarcModNames, AZipOr7zModIsToldToBeUnpacked)
{
    const std::string zip = "a zip archive: unpack it, then install the folder\n";
    const std::string seven = "a 7z archive: unpack it, then install the folder\n";
    // In each row the first pair is the file's name and bytes, the second the name and text
    // expected in the message.
    const std::pair<std::string, std::string> mods[][2] = {
        {{"BetterUI.zip", packed({{"tiles.dat", "x"}})}, {"BetterUI.zip", zip}},
        {{"BETTER.ZIP", "short"}, {"BETTER.ZIP", zip}},
        {{"better.arc", std::string("PK\x03\x04", 4) + std::string(40, 'z')}, {"better.arc", zip}},
        {{"better.7z", ""}, {"better.7z", seven}},
        {{"better", std::string("7z\xbc\xaf\x27\x1c", 6) + std::string(40, 's')}, {"better", seven}},
    };
    for (const auto& [mod, told] : mods) {
        ScratchFolder folder;
        write_file(folder / "game.arc", packed(game_files));
        write_file(folder / mod.first, mod.second);
        // install and overlay must give the same message, though only install goes on to manage
        // the game.
        for (const std::vector<std::string>& words :
             {install({"game.arc", mod.first}),
              std::vector<std::string>{"overlay", "-o", "out.arc", "game.arc", mod.first}}) {
            const ToolRun run = velarc(words, folder);
            EXPECT_EQ(run.exit_code, 2) << mod.first;
            EXPECT_EQ(run.errors, lines("velarc: " + told.first + ": " + told.second)) << mod.first;
        }
        EXPECT_EQ(read_file(folder / "game.arc"), packed(game_files));
        // Neither out.arc nor game.arc.mods may appear. The list is compared in order with the mod
        // first, which suits these names as each sorts before game.arc.
        EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{mod.first, "game.arc"})) << mod.first;
    }
}

} // namespace
