// End-to-end tests of what velarc mod tells a player: the line of each change,
// the plan of --dry-run, what each mod replaces, adds and leaves as the game
// has it, what each entry does, the note on a cut name, the conflicts of mods
// that agree with the winner, the rebase's report of the game update, and
// mod list's notes on a folder and on a changed game.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "archive_bytes.h"
#include "tool_run.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// The order counts: a later test takes the bytes of tiles.dat as game_files[2], and comparisons
// with packed(game_files) expect the entries in this order.
const Files game_files = {
    {"level1.cfg", "lives=3"}, {"readme.txt", "the game"}, {"tiles.dat", varied_bytes(3, 2000)}};

// What velarc puts between a mod's folder and a file in it when it builds the path itself. A path
// typed on the command line is shown as typed, so expected text for those keeps its "/".
std::string separator()
{
    return tools().windows ? "\\" : "/";
}

// game.arc, and two mods beside it: the archive lives.arc, which changes
// level1.cfg, and the folder hard, which changes it too, ships the game's own
// readme.txt and adds speed.cfg.
void set_up(const ScratchFolder& folder)
{
    // The commands in the tests name these by relative paths, and a mod's name is the file or
    // folder name without ".arc": lives.arc becomes lives.
    write_file(folder / "game.arc", packed(game_files));
    write_file(folder / "lives.arc", packed({{"level1.cfg", "lives=9"}}));
    fs::create_directory(folder / "hard");
    write_file(folder / "hard" / "level1.cfg", "lives=1");
    write_file(folder / "hard" / "readme.txt", "the game");
    // The game has no entry of this name, so this is the one that hard adds.
    write_file(folder / "hard" / "speed.cfg", "speed=2");
}

const std::string installed_lines = "installed lives: replaces 1 game entry, adds 0\n"
                                    "installed hard: replaces 1 game entry, adds 1, same as the game 1\n"
                                    "level1.cfg: lives, hard -> hard wins\n";

// The steps share one folder, so each starts from what the one before it left, and a step moved or
// dropped changes the output expected of those after it.
TEST(VelarcModReport, EveryChangeSaysWhatItDid)
{
    ScratchFolder folder;
    set_up(folder);
    struct Step {
        std::vector<std::string> words;
        std::string output;
    };
    // Traced: the order hard, lives makes lives win level1.cfg, and uninstalling lives leaves hard
    // alone. Installing lives again puts it at the end, so it wins once more. Restore drops both,
    // which is why the next install of hard prints no conflict line.
    const std::vector<Step> steps = {
        {{"mod", "install", "game.arc", "lives.arc", "hard"}, installed_lines},
        {{"mod", "order", "game.arc", "hard", "lives"},
         "ordered: hard, lives\n"
         "level1.cfg: hard, lives -> lives wins\n"},
        {{"mod", "uninstall", "game.arc", "lives"}, "uninstalled lives\n"},
        {{"mod", "install", "game.arc", "lives.arc"},
         "installed lives: replaces 1 game entry, adds 0\n"
         "level1.cfg: hard, lives -> lives wins\n"},
        {{"mod", "restore", "game.arc"}, "restored the original\n"},
        {{"mod", "install", "game.arc", "hard"},
         "installed hard: replaces 1 game entry, adds 1, same as the game 1\n"},
        {{"mod", "uninstall", "game.arc", "hard"}, "uninstalled hard\n"},
    };
    for (const Step& step : steps) {
        const ToolRun run = velarc(step.words, folder);
        EXPECT_EQ(run.exit_code, 0) << step.words[1] << run.errors;
        EXPECT_EQ(run.output, lines(step.output)) << step.words[1];
        // A plain change says nothing on the error stream; notes and warnings would show up here.
        EXPECT_EQ(run.errors, "") << step.words[1];
    }
    // The last step took away the last mod, so the game must be the original byte for byte and the
    // state folder must be gone too.
    EXPECT_EQ(read_file(folder / "game.arc"), packed(game_files));
    EXPECT_FALSE(fs::exists(folder / "game.arc.mods"));
}

TEST(VelarcModReport, ADryRunPrintsTheWholePlanAndWritesNothing)
{
    ScratchFolder folder;
    set_up(folder);
    // Kept to prove that the dry run leaves the game's bytes alone.
    const auto game = read_file(folder / "game.arc");
    ToolRun run = velarc({"mod", "install", "--dry-run", "game.arc", "lives.arc", "hard"}, folder);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    // The plan is what mod list would print after the change. lives wins 0 since hard comes later
    // with the same entry. hard wins 2, level1.cfg and speed.cfg; its readme.txt equals the game's
    // and so counts as no win.
    EXPECT_EQ(run.output, lines("would install lives: replaces 1 game entry, adds 0\n"
                                "would install hard: replaces 1 game entry, adds 1, same as the game 1\n"
                                "1\tlives\t1 entry: replaces 1, adds 0, same as the game 0, wins 0\n"
                                "2\thard\t3 entries: replaces 1, adds 1, same as the game 1, wins 2\n"
                                "level1.cfg: lives, hard -> hard wins\n"
                                "dry run: nothing was changed\n"));
    EXPECT_EQ(read_file(folder / "game.arc"), game);
    // On a game without mods a dry run must not even create the state folder.
    EXPECT_FALSE(fs::exists(folder / "game.arc.mods"));
    // Without a conflict the plan is there all the same.
    run = velarc({"mod", "install", "--dry-run", "game.arc", "lives.arc"}, folder);
    EXPECT_EQ(run.output, lines("would install lives: replaces 1 game entry, adds 0\n"
                                "1\tlives\t1 entry: replaces 1, adds 0, same as the game 0, wins 1\n"
                                "dry run: nothing was changed\n"));

    // The cases below plan changes to mods that are installed, so nothing after this makes sense
    // if it fails.
    ASSERT_EQ(velarc({"mod", "install", "game.arc", "lives.arc", "hard"}, folder).exit_code, 0);
    // Three things are kept for comparison: the game's bytes, the names in the state folder and
    // the text of state.json. The names alone would not show a state rewritten in place.
    const auto installed = read_file(folder / "game.arc");
    const auto kept = names_in(folder / "game.arc.mods");
    const auto state = read_file(folder / "game.arc.mods" / "state.json");
    struct Case {
        std::vector<std::string> words;
        std::string output;
    };
    // Without hard, lives wins its one entry. With both mods gone the plan has no numbered line
    // left. With the order turned round, lives takes level1.cfg and hard keeps one win, speed.cfg,
    // so both show wins 1.
    const std::vector<Case> cases = {
        {{"mod", "uninstall", "--dry-run", "game.arc", "hard"},
         "would uninstall hard\n"
         "1\tlives\t1 entry: replaces 1, adds 0, same as the game 0, wins 1\n"
         "dry run: nothing was changed\n"},
        {{"mod", "uninstall", "--dry-run", "game.arc", "hard", "lives"},
         "would uninstall hard\n"
         "would uninstall lives\n"
         "dry run: nothing was changed\n"},
        {{"mod", "order", "--dry-run", "game.arc", "hard", "lives"},
         "would order: hard, lives\n"
         "1\thard\t3 entries: replaces 1, adds 1, same as the game 1, wins 1\n"
         "2\tlives\t1 entry: replaces 1, adds 0, same as the game 0, wins 1\n"
         "level1.cfg: hard, lives -> lives wins\n"
         "dry run: nothing was changed\n"},
    };
    // The rows can share one installed state because none of them may change it; the three checks
    // at the end of the loop hold them to that.
    for (const Case& row : cases) {
        run = velarc(row.words, folder);
        EXPECT_EQ(run.exit_code, 0) << row.words[1] << run.errors;
        EXPECT_EQ(run.output, lines(row.output)) << row.words[1];
        EXPECT_EQ(read_file(folder / "game.arc"), installed) << row.words[1];
        EXPECT_EQ(names_in(folder / "game.arc.mods"), kept) << row.words[1];
        EXPECT_EQ(read_file(folder / "game.arc.mods" / "state.json"), state) << row.words[1];
    }
}

TEST(VelarcModReport, TheJsonTellsWhatWasDoneBesideTheCounts)
{
    ScratchFolder folder;
    set_up(folder);
    // The JSON report replaces the text lines on the standard output, so the whole output has to
    // parse as one document.
    ToolRun run = velarc({"mod", "install", "--json", "--dry-run", "game.arc", "lives.arc", "hard"}, folder);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    nlohmann::json report = nlohmann::json::parse(run.output);
    // Comparing parsed values makes the order of keys and the spacing irrelevant, while a missing
    // or an extra key still fails.
    EXPECT_EQ(report["done"], nlohmann::json::parse(R"({"action": "install", "mods": ["lives", "hard"],
                                                        "dry_run": true})"));
    // The list of mods is in install order, so index 1 is hard. The figures are those of the text
    // plan: 3 entries supplied, of which 1 replaces, 1 adds and 1 is the same as the game.
    EXPECT_EQ(report["mods"][1], nlohmann::json::parse(R"({"name": "hard", "supplies": 3, "wins": 2,
                                                           "replaces": 1, "adds": 1, "same_as_game": 1})"));
    EXPECT_EQ(report["conflicts"][0]["winner"], "hard");
    EXPECT_FALSE(fs::exists(folder / "game.arc.mods"));

    run = velarc({"mod", "install", "--json", "game.arc", "lives.arc", "hard"}, folder);
    report = nlohmann::json::parse(run.output);
    // The key has to be there on a real run as well: if it were missing, the lookup would yield
    // null, which is not equal to false.
    EXPECT_EQ(report["done"]["dry_run"], false);
    run = velarc({"mod", "order", "--json", "game.arc", "hard", "lives"}, folder);
    report = nlohmann::json::parse(run.output);
    // For an order, "mods" gives the new order, not the one before the change.
    EXPECT_EQ(report["done"], nlohmann::json::parse(R"({"action": "order", "mods": ["hard", "lives"],
                                                        "dry_run": false})"));
    run = velarc({"mod", "uninstall", "--json", "game.arc", "hard"}, folder);
    report = nlohmann::json::parse(run.output);
    // "done" names the mods that the command acted on, while the list of mods at the top level
    // holds what is left: hard was uninstalled, so one mod, lives, remains.
    EXPECT_EQ(report["done"]["mods"], nlohmann::json::array({"hard"}));
    EXPECT_EQ(report["mods"].size(), 1U);
}

TEST(VelarcModReport, AnEntryOfTheGamesOwnBytesIsSameAndWinsNothing)
{
    ScratchFolder folder;
    set_up(folder);
    // A mod of nothing but the game's own bytes changes nothing.
    fs::create_directory(folder / "copy");
    write_file(folder / "copy" / "readme.txt", "the game");
    // Both entries of this mod now equal the game's, so the install must report 0 replaced, 0
    // added and 2 the same.
    write_file(folder / "copy" / "level1.cfg", "lives=3");
    ToolRun run = velarc({"mod", "install", "game.arc", "copy"}, folder);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(run.output, lines("installed copy: replaces 0 game entries, adds 0, same as the game 2\n"));
    EXPECT_EQ(read_file(folder / "game.arc"), packed(game_files));

    // copy stays installed and keeps the first place; lives and hard follow it.
    ASSERT_EQ(velarc({"mod", "install", "game.arc", "lives.arc", "hard"}, folder).exit_code, 0);
    run = velarc({"mod", "list", "game.arc"}, folder);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    // copy is named in the conflict over level1.cfg although it ships the game's own bytes: what
    // counts is that its "lives=3" differs from the winner's "lives=1". For readme.txt copy and
    // hard agree, so that is a line about the same bytes and not a conflict.
    EXPECT_EQ(run.output, lines("1\tcopy\t2 entries: replaces 0, adds 0, same as the game 2, wins 0\n"
                                "2\tlives\t1 entry: replaces 1, adds 0, same as the game 0, wins 0\n"
                                "3\thard\t3 entries: replaces 1, adds 1, same as the game 1, wins 2\n"
                                "level1.cfg: copy, lives, hard -> hard wins\n"
                                "readme.txt: same bytes in copy and hard\n"));
    run = velarc({"mod", "list", "--json", "game.arc"}, folder);
    const nlohmann::json report = nlohmann::json::parse(run.output);
    // Index 0 is copy and index 2 is hard. An entry with the game's bytes adds to same_as_game and
    // not to wins, also where no other mod supplies a different one.
    EXPECT_EQ(report["mods"][0]["same_as_game"], 2);
    EXPECT_EQ(report["mods"][0]["wins"], 0);
    EXPECT_EQ(report["mods"][2]["wins"], 2);
}

TEST(VelarcModReport, ListEntriesTellsWhatEachEntryDoes)
{
    ScratchFolder folder;
    set_up(folder);
    // A third mod that agrees with hard on level1.cfg and loses speed.cfg to it.
    write_file(folder / "twin.arc", packed({{"speed.cfg", "speed=9"}, {"level1.cfg", "lives=1"}}));
    // twin comes first, so hard, the last, is the winner of both entries that twin supplies.
    ASSERT_EQ(velarc({"mod", "install", "game.arc", "twin.arc", "lives.arc", "hard"}, folder).exit_code, 0);
    ToolRun run = velarc({"mod", "list", "--entries", "game.arc"}, folder);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    // A mod from an archive lists its entries in the archive's order, here speed.cfg before
    // level1.cfg. An entry that loses names its winner, unless its bytes equal the winner's; an
    // entry with the game's bytes says just that.
    EXPECT_EQ(run.output, lines("1\ttwin\tspeed.cfg\tadds, hard wins\n"
                                "1\ttwin\tlevel1.cfg\treplaces, same bytes as hard\n"
                                "2\tlives\tlevel1.cfg\treplaces, hard wins\n"
                                "3\thard\tlevel1.cfg\treplaces, wins\n"
                                "3\thard\treadme.txt\tsame as the game\n"
                                "3\thard\tspeed.cfg\tadds, wins\n"));
    run = velarc({"mod", "list", "--entries", "--json", "game.arc"}, folder);
    const nlohmann::json report = nlohmann::json::parse(run.output);
    // An entry that is the same as the game has "wins" false even where its own mod is the
    // "winner": hard is the last to supply readme.txt, but the game does not change by it.
    EXPECT_EQ(report["mods"][2]["entries"], nlohmann::json::parse(R"([
        {"entry": "level1.cfg", "does": "replaces", "wins": true, "winner": "hard"},
        {"entry": "readme.txt", "does": "same_as_game", "wins": false, "winner": "hard"},
        {"entry": "speed.cfg", "does": "adds", "wins": true, "winner": "hard"}
    ])"));
    // twin's level1.cfg has the bytes of hard's, yet the winner is still the last mod that
    // supplies the entry.
    EXPECT_EQ(report["mods"][0]["entries"][1]["winner"], "hard");
    EXPECT_EQ(report["mods"][0]["supplies"], 2);
}

TEST(VelarcModReport, ConflictsNameOnlyTheModsWhoseBytesDifferFromTheWinners)
{
    ScratchFolder folder;
    set_up(folder);
    write_file(folder / "twin.arc", packed({{"level1.cfg", "lives=1"}}));
    // twin gives hard's bytes: it loses nothing to hard.
    ToolRun run = velarc({"mod", "install", "game.arc", "twin.arc", "lives.arc", "hard"}, folder);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    // The mods stand in the order twin, lives, hard. twin gives "lives=1" as hard does and is left
    // out; lives gives "lives=9" and is named.
    EXPECT_NE(run.output.find(lines("level1.cfg: lives, hard -> hard wins\n")), std::string::npos)
        << run.output;
    // A mod named in a conflict ahead of another is followed by a comma. The line on the install
    // has "twin:" instead, so it does not trip this check.
    EXPECT_EQ(run.output.find("twin,"), std::string::npos) << run.output;
    // Where it wins, the mod of other bytes is named, hard not.
    run = velarc({"mod", "order", "game.arc", "lives", "hard", "twin"}, folder);
    // Now twin wins. hard has the winner's bytes and drops out of the line, though it stands
    // between the two that are named.
    EXPECT_EQ(run.output, lines("ordered: lives, hard, twin\n"
                                "level1.cfg: lives, twin -> twin wins\n"));
    // overlay tells the same.
    run = velarc({"overlay", "-o", "out.arc", "game.arc", "twin.arc", "lives.arc", "hard"}, folder);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    // The mods are given to overlay from weakest to strongest, as in an install, and the conflict
    // line is the whole of its output.
    EXPECT_EQ(run.output, lines("level1.cfg: lives, hard -> hard wins\n"));
}

TEST(VelarcModReport, AFileNameCutToTheNameFieldIsNotedAsCreateNotesIt)
{
    ScratchFolder folder;
    set_up(folder);
    // The name has 13 characters, of which 10 are stored: "level1.con". That is a name of its own
    // and not the game's level1.cfg.
    write_file(folder / "hard" / "level1.config", "lives=1");
    const std::string note =
        lines("velarc: note: hard" + separator() + "level1.config is stored as \"level1.con\"\n");
    // The note that create gives.
    ToolRun run = velarc({"create", "new.arc", "hard/level1.config"}, folder);
    EXPECT_EQ(run.exit_code, 0);
    // The path was typed with "/", so it is shown with "/" on Windows too, unlike the one that
    // velarc joins for a mod's folder.
    EXPECT_EQ(run.errors, lines("velarc: note: hard/level1.config is stored as \"level1.con\"\n"));
    run = velarc({"mod", "install", "--dry-run", "game.arc", "hard"}, folder);
    EXPECT_EQ(run.exit_code, 0);
    // The dry run gives the note as well, so a player learns of the cut before anything is
    // written.
    EXPECT_EQ(run.errors, note);
    run = velarc({"overlay", "-o", "out.arc", "game.arc", "hard"}, folder);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.errors, note);
    run = velarc({"mod", "install", "game.arc", "hard"}, folder);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.errors, note);
    // Two entries are new to the game, speed.cfg and the cut level1.con, while level1.cfg is still
    // replaced and readme.txt still the same.
    EXPECT_EQ(run.output, lines("installed hard: replaces 1 game entry, adds 2, same as the game 1\n"));
    // Kept as an archive, the mod carries the name as it is stored: no note again.
    run = velarc({"mod", "order", "game.arc", "hard"}, folder);
    EXPECT_EQ(run.errors, "");
    run = velarc({"mod", "list", "--entries", "game.arc"}, folder);
    EXPECT_NE(run.output.find(lines("1\thard\tlevel1.con\tadds, wins\n")), std::string::npos) << run.output;
}

TEST(VelarcModReport, ARebaseTellsOnlyWhatTheUpdateDidToAReplacedEntry)
{
    ScratchFolder folder;
    set_up(folder);
    // With this hard replaces two game entries, of which the update changes just one.
    write_file(folder / "hard" / "tiles.dat", "hard's tiles");
    ASSERT_EQ(velarc({"mod", "install", "game.arc", "lives.arc", "hard"}, folder).exit_code, 0);
    // The update changes level1.cfg, which both mods replace, removes
    // readme.txt, which hard ships as it was, keeps tiles.dat, which hard
    // replaces, and adds nothing of speed.cfg, which hard adds.
    const Files updated = {
        {"level1.cfg", "lives=5"}, {"tiles.dat", game_files[2].second}, {"new.dat", "new"}};
    // A write from outside velarc stands for the update: the bytes no longer match what velarc
    // recorded, and the entries of the mods are gone.
    write_file(folder / "game.arc", packed(updated));
    ToolRun run = velarc({"mod", "list", "game.arc"}, folder);
    EXPECT_EQ(run.exit_code, 0);
    // list only notes the change and still ends with 0; taking the new file as the original is
    // left to rebase.
    EXPECT_EQ(run.errors, lines("velarc: note: game.arc changed since velarc last wrote it (a game update?); "
                                "velarc mod rebase game.arc takes it as the new original and installs the "
                                "mods again\n"));
    run = velarc({"mod", "rebase", "game.arc"}, folder);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    // The output names the mods put back, in their order, and the conflict between them. What the
    // update did to them goes to the error stream.
    EXPECT_EQ(run.output, lines("rebased on the new original: lives, hard\n"
                                "level1.cfg: lives, hard -> hard wins\n"));
    // The old original is compared with the new one for the entries that the mods supply.
    // level1.cfg differs and is told once for each mod that has it. readme.txt was in the old one
    // and is not in the new one, so hard's copy turns from an entry the game had into an addition.
    // tiles.dat is unchanged and speed.cfg was in neither, so both go unmentioned.
    EXPECT_EQ(
        run.errors,
        lines("velarc: game.arc: mod \"lives\": the game update changed \"level1.cfg\", which it replaces\n"
              "velarc: game.arc: mod \"hard\": the game update changed \"level1.cfg\", which it replaces\n"
              "velarc: game.arc: mod \"hard\": the game update removed \"readme.txt\", which it replaced; "
              "it is added at the end\n"));
    // The entries compared for the report are written as the plan has them.
    EXPECT_EQ(read_file(folder / "game.arc"), packed({{"level1.cfg", "lives=1"},
                                                      {"tiles.dat", "hard's tiles"},
                                                      updated[2],
                                                      {"readme.txt", "the game"},
                                                      {"speed.cfg", "speed=2"}}));
    run = velarc({"mod", "list", "game.arc"}, folder);
    EXPECT_EQ(run.errors,
              lines("velarc: game.arc: note: the original before the last rebase is kept until the next "
                    "change; velarc mod rebase --undo game.arc brings it back\n"));
    // Measured against the new original, hard replaces level1.cfg and tiles.dat and adds
    // readme.txt and speed.cfg. None of its 4 entries equals the game's any more, so it wins all
    // 4.
    EXPECT_EQ(run.output, lines("1\tlives\t1 entry: replaces 1, adds 0, same as the game 0, wins 0\n"
                                "2\thard\t4 entries: replaces 2, adds 2, same as the game 0, wins 4\n"
                                "level1.cfg: lives, hard -> hard wins\n"));
}

TEST(VelarcModReport, ARebaseWithoutTheOldOriginalSaysWhatItCannotTell)
{
    ScratchFolder folder;
    set_up(folder);
    ASSERT_EQ(velarc({"mod", "install", "game.arc", "lives.arc"}, folder).exit_code, 0);
    // The kept original's name is "original-" and a part not known beforehand. It is searched for
    // here, since the expected error text needs the full name.
    std::string original;
    for (const std::string& name : names_in(folder / "game.arc.mods"))
        if (name.starts_with("original-"))
            original = name;
    fs::remove(folder / "game.arc.mods" / original);
    const Files updated = {{"level1.cfg", "lives=5"}};
    write_file(folder / "game.arc", packed(updated));
    // Without the original, an edit cannot be told from an update: --force says which.
    EXPECT_EQ(velarc({"mod", "rebase", "game.arc"}, folder).exit_code, 2);
    const ToolRun run = velarc({"mod", "rebase", "--force", "game.arc"}, folder);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    // The rebase goes through without the old original, because the mods are installed again from
    // their own copies.
    EXPECT_EQ(run.output, lines("rebased on the new original: lives\n"));
    // The first line gives the cause and the second what is lost by it: just the report of what
    // the update did, not the mods.
    EXPECT_EQ(run.errors,
              lines("velarc: game.arc.mods" + separator() + original +
                    ": no such file\n"
                    "velarc: game.arc: the old original cannot be read: which entries of the mods "
                    "the game update removed or changed is not told\n"));
    // The update has one entry, level1.cfg, and lives replaces it.
    EXPECT_EQ(read_file(folder / "game.arc"), packed({{"level1.cfg", "lives=9"}}));
    // The forced rebase made the update the new original, so restore has it to go back to even
    // though the first original is gone.
    ASSERT_EQ(velarc({"mod", "restore", "game.arc"}, folder).exit_code, 0);
    EXPECT_EQ(read_file(folder / "game.arc"), packed(updated));
}

TEST(VelarcModReport, ListRefusesAFolderAndNotesAGameNotAsLastWritten)
{
    ScratchFolder folder;
    set_up(folder);
    ToolRun run = velarc({"mod", "list", "hard"}, folder);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.output, "");
    // hard is a mod's folder and not a game; list has to say so instead of looking for its state.
    EXPECT_EQ(run.errors, lines("velarc: hard: a folder, not a game's archive\n"));

    ASSERT_EQ(velarc({"mod", "install", "game.arc", "lives.arc"}, folder).exit_code, 0);
    // The game with lives alone, as it was before hard is installed on top.
    const std::string before = read_file(folder / "game.arc");
    ASSERT_EQ(velarc({"mod", "install", "game.arc", "hard"}, folder).exit_code, 0);
    const std::string listed = read_file(folder / "game.arc");
    const std::string list_output = velarc({"mod", "list", "game.arc"}, folder).output;
    // As a change killed before its rename leaves it: the game as it was before.
    write_file(folder / "game.arc", before);
    run = velarc({"mod", "list", "game.arc"}, folder);
    EXPECT_EQ(run.exit_code, 0);
    // The listing comes from the recorded state, which has both mods, and not from the game's
    // bytes, so it is the same as before.
    EXPECT_EQ(run.output, list_output);
    EXPECT_EQ(run.errors,
              lines("velarc: note: game.arc: a stopped velarc left its change unfinished; the next "
                    "velarc mod command finishes it\n"));
    // With the bytes that velarc last wrote back in place the note goes, although the file was
    // written from outside.
    write_file(folder / "game.arc", listed);
    run = velarc({"mod", "list", "game.arc"}, folder);
    EXPECT_EQ(run.errors, "");
    // The state folder is still there. A listing made from it alone would describe a game that no
    // longer exists, so list has to fail.
    fs::remove(folder / "game.arc");
    run = velarc({"mod", "list", "game.arc"}, folder);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, lines("velarc: game.arc: no such file\n"));
}

} // namespace
