// End-to-end tests of velarc mod and velarc overlay: the game's archive after
// every change of the installed mods against a plain last-wins model, the
// kept original, the refusals of a changed game and of a damaged state, the
// conflict report, and kills and full disks in the middle of a change.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "archive_bytes.h"
#include "tool_run.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>; // name and bytes, in order

// A mod as the tests write and name it: its archive is name plus ".arc", while mod uninstall and
// mod order take the bare name.
struct Mod {
    std::string name;
    // The order matters: names the base lacks are appended to the game in this order.
    Files files;
};

// The model: the base's names in place with the last supplier's bytes, then
// the names the base lacks in the order they first appear.
std::string model(const Files& base, const std::vector<const Mod*>& mods)
{
    // A copy of the base, so an entry that no mod supplies keeps its bytes and each base name
    // keeps its place.
    Files out = base;
    for (const Mod* mod : mods)
        for (const auto& file : mod->files) {
            // The search also covers names that earlier mods appended. With mods one and three,
            // d.txt is appended by one and then overwritten in place by three, so it stays ahead
            // of e.txt. Names are compared exactly, letter case included.
            const auto found =
                std::find_if(out.begin(), out.end(), [&](const auto& f) { return f.first == file.first; });
            if (found != out.end())
                found->second = file.second;
            else
                out.push_back(file);
        }
    // Packing the result lets the tests compare whole archives byte for byte, entry order
    // included.
    return packed(out);
}

// No mod below supplies c.dat, so it must come through every overlay unchanged.
const Files base_files = {{"a.txt", "base a"}, {"b.txt", "base b"}, {"c.dat", varied_bytes(1, 3000)}};
// Replaces one base entry and adds one.
const Mod mod_one{"one", {{"a.txt", "one's a"}, {"d.txt", "one's d"}}};
// Lists b.txt before a.txt, against the base's order, so a result that followed the mod's order
// instead of the base's would show.
const Mod mod_two{"two", {{"b.txt", "two's b"}, {"a.txt", "two's a"}}};
// Built for three cases at once: d.txt conflicts with mod one, b.txt has the same bytes as in mod
// two, and e.txt comes from this mod alone.
const Mod mod_three{"three", {{"d.txt", "three's d"}, {"b.txt", "two's b"}, {"e.txt", "three's e"}}};

// The archive is written beside game.arc, where the relative names from install_words find it.
void write_mod(const ScratchFolder& folder, const Mod& mod)
{
    write_file(folder / (mod.name + ".arc"), packed(mod.files));
}

// The order of the vector is the load order, so the last mod wins. With no mods the command would
// name nothing to install, and callers skip it then.
std::vector<std::string> install_words(const std::vector<const Mod*>& mods)
{
    std::vector<std::string> words = {"mod", "install", "game.arc"};
    for (const Mod* mod : mods)
        words.push_back(mod->name + ".arc");
    return words;
}

// The words name files relative to the folder, which is why each run is given the folder as well.
ToolRun run_velarc(const ScratchFolder& folder, const std::vector<std::string>& words)
{
    return velarc(words, folder);
}

std::string changed_message()
{
    return lines("velarc: game.arc: changed since velarc last wrote it (a game update?); velarc mod rebase "
                 "game.arc takes it as the new original and installs the mods again\n");
}

// A fixture folder with the base as game.arc and the three mods beside it.
void set_up(const ScratchFolder& folder)
{
    write_file(folder / "game.arc", packed(base_files));
    for (const Mod* mod : {&mod_one, &mod_two, &mod_three})
        write_mod(folder, *mod);
}

// The kept file's full name is not fixed here, only its prefix. The hyphen matters: a first
// install's temporary original.tmp does not match. Gives an empty string when nothing matches.
std::string kept_original(const ScratchFolder& folder)
{
    for (const std::string& name : names_in(folder / "game.arc.mods"))
        if (name.starts_with("original-"))
            return (folder / "game.arc.mods" / name).string();
    return {};
}

TEST(VelarcMod, EveryLoadOrderGivesTheLastWinsOverlayAndUndoesExactly)
{
    // Three rotations, so that each mod is last once, and a mod on its own. With mod one last,
    // a.txt and d.txt end with its bytes; with mod two last, a.txt ends with two's.
    const std::vector<std::vector<const Mod*>> orders = {
        {&mod_one, &mod_two, &mod_three},
        {&mod_three, &mod_one, &mod_two},
        {&mod_two, &mod_three, &mod_one},
        {&mod_one},
    };
    for (const auto& order : orders) {
        const std::string what =
            "order starting " + order.front()->name + " of " + std::to_string(order.size());
        ScratchFolder folder;
        set_up(folder);
        // Taken before the install, since afterwards the name game.arc stands for the newly
        // written archive and the old inode could no longer be looked up by it.
        struct stat before {};
        ::stat((folder / "game.arc").c_str(), &before);
        ToolRun run = run_velarc(folder, install_words(order));
        ASSERT_EQ(run.exit_code, 0) << what << run.errors;
        EXPECT_EQ(read_file(folder / "game.arc"), model(base_files, order)) << what;
        EXPECT_EQ(read_file(kept_original(folder)), packed(base_files)) << what;
        if (!tools().windows) {
            // The original is the old file itself, under a second name.
            struct stat kept {};
            ::stat(kept_original(folder).c_str(), &kept);
            // An equal inode number shows that the kept original is the same file and not a copy
            // of its bytes.
            EXPECT_EQ(kept.st_ino, before.st_ino) << what;
        }

        // Uninstalling each mod gives what installing the rest from the start gives.
        for (std::size_t k = 0; k < order.size(); ++k) {
            // Each uninstall works on its own copy, so all of them start from the same full
            // installation and the folder itself stays intact for the reordering below.
            ScratchFolder other;
            fs::copy(folder.path(), other.path(), fs::copy_options::recursive);
            run = run_velarc(other, {"mod", "uninstall", "game.arc", order[k]->name});
            ASSERT_EQ(run.exit_code, 0) << what << run.errors;
            // For the order with a single mod this leaves nothing, and the model is then the
            // packed base.
            std::vector<const Mod*> rest = order;
            rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(k));
            EXPECT_EQ(read_file(other / "game.arc"), model(base_files, rest)) << what << " without " << k;
            // The second check needs no model: a separate installation of the remaining mods must
            // give the same bytes as the uninstall did.
            ScratchFolder fresh;
            set_up(fresh);
            // With no mod left there is nothing to install, and the fresh game.arc is already the
            // expected result.
            if (!rest.empty()) {
                ASSERT_EQ(run_velarc(fresh, install_words(rest)).exit_code, 0);
            }
            EXPECT_EQ(read_file(other / "game.arc"), read_file(fresh / "game.arc")) << what;
            // The folder of kept files goes away with the last mod and stays as long as one is
            // installed.
            EXPECT_EQ(fs::exists(other / "game.arc.mods"), !rest.empty()) << what;
        }

        // All mods of the order are still installed here, because the uninstalls ran on copies.
        // For a single mod the reversed order is the present one, and the command must still
        // succeed.
        std::vector<const Mod*> reversed(order.rbegin(), order.rend());
        std::vector<std::string> words = {"mod", "order", "game.arc"};
        for (const Mod* mod : reversed)
            words.push_back(mod->name);
        run = run_velarc(folder, words);
        ASSERT_EQ(run.exit_code, 0) << what << run.errors;
        EXPECT_EQ(read_file(folder / "game.arc"), model(base_files, reversed)) << what;

        // Restoring after a reorder shows that the kept original survived two rewrites of the
        // game.
        run = run_velarc(folder, {"mod", "restore", "game.arc"});
        ASSERT_EQ(run.exit_code, 0) << what << run.errors;
        EXPECT_EQ(run.output, lines("restored the original\n"));
        EXPECT_EQ(read_file(folder / "game.arc"), packed(base_files)) << what;
        EXPECT_FALSE(fs::exists(folder / "game.arc.mods")) << what;
    }
}

TEST(VelarcMod, TheConflictReportNamesEveryWinnerAndNotTheSameBytes)
{
    ScratchFolder folder;
    set_up(folder);
    ToolRun run = run_velarc(folder, install_words({&mod_one, &mod_two, &mod_three}));
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    // The counts are taken against the original game, not against the mods before. Mod three
    // supplies d.txt, which mod one has already added, yet it counts as added, giving "adds 2".
    // The entry b.txt is missing from the report because two and three agree on its bytes.
    EXPECT_EQ(run.output, lines("installed one: replaces 1 game entry, adds 1\n"
                                "installed two: replaces 2 game entries, adds 0\n"
                                "installed three: replaces 1 game entry, adds 2\n"
                                "a.txt: one, two -> two wins\n"
                                "d.txt: one, three -> three wins\n"));
    run = run_velarc(folder, {"mod", "list", "game.arc"});
    EXPECT_EQ(run.exit_code, 0);
    // Each supplied name has one winner, the last supplier: two wins a.txt, three wins d.txt,
    // b.txt and e.txt, and one wins nothing. For b.txt the win goes to three although two's bytes
    // are the same. Unlike the install, the list does mention such agreeing entries.
    EXPECT_EQ(run.output, lines("1\tone\t2 entries: replaces 1, adds 1, same as the game 0, wins 0\n"
                                "2\ttwo\t2 entries: replaces 2, adds 0, same as the game 0, wins 1\n"
                                "3\tthree\t3 entries: replaces 1, adds 2, same as the game 0, wins 3\n"
                                "a.txt: one, two -> two wins\n"
                                "b.txt: same bytes in two and three\n"
                                "d.txt: one, three -> three wins\n"));
    run = run_velarc(folder, {"mod", "list", "--json", "game.arc"});
    // The parser throws on anything that is not JSON, which gtest reports as a failure of the
    // test.
    const auto report = nlohmann::json::parse(run.output);
    // Mods stand in load order, so index 2 is the one that the text report numbers 3.
    EXPECT_EQ(report["mods"][2]["name"], "three");
    EXPECT_EQ(report["mods"][2]["wins"], 3);
    // Only a.txt and d.txt count; b.txt is kept apart under same_bytes.
    EXPECT_EQ(report["conflicts"].size(), 2U);
    EXPECT_EQ(report["conflicts"][1]["entry"], "d.txt");
    EXPECT_EQ(report["conflicts"][1]["suppliers"], nlohmann::json::array({"one", "three"}));
    EXPECT_EQ(report["conflicts"][1]["winner"], "three");
    EXPECT_EQ(report["same_bytes"][0]["entry"], "b.txt");
    // The names that the game lacks, d.txt and e.txt. Each counts once, though d.txt has two
    // suppliers.
    EXPECT_EQ(report["added"].size(), 2U);
}

TEST(VelarcMod, StrictAndDryRunWriteNothing)
{
    ScratchFolder folder;
    set_up(folder);
    // Mods one and two both supply a.txt with different bytes, which is what --strict refuses.
    ToolRun run = run_velarc(folder, {"mod", "install", "--strict", "game.arc", "one.arc", "two.arc"});
    EXPECT_EQ(run.exit_code, 1);
    // The conflict itself goes to the normal output and the refusal to the errors, so each is
    // checked on its own.
    EXPECT_EQ(run.output, lines("a.txt: one, two -> two wins\n"));
    EXPECT_EQ(run.errors, lines("velarc: game.arc: mods supply different bytes for one entry (--strict); "
                                "nothing was changed\n"));
    // The same conflict without --strict is only reported, hence exit code 0.
    run = run_velarc(folder, {"mod", "install", "--dry-run", "game.arc", "one.arc", "two.arc"});
    EXPECT_EQ(run.exit_code, 0);
    // The list is the one that the install would lead to: one wins only d.txt, while two wins both
    // of its entries.
    EXPECT_EQ(run.output, lines("would install one: replaces 1 game entry, adds 1\n"
                                "would install two: replaces 2 game entries, adds 0\n"
                                "1\tone\t2 entries: replaces 1, adds 1, same as the game 0, wins 1\n"
                                "2\ttwo\t2 entries: replaces 2, adds 0, same as the game 0, wins 2\n"
                                "a.txt: one, two -> two wins\n"
                                "dry run: nothing was changed\n"));
    // The overlay command keeps the same rule: a strict refusal leaves no output file behind.
    run = run_velarc(folder, {"overlay", "--strict", "-o", "out.arc", "game.arc", "one.arc", "two.arc"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_FALSE(fs::exists(folder / "out.arc"));
    // Checked once after all three runs, so it covers the refused install, the dry run and the
    // refused overlay together.
    EXPECT_EQ(read_file(folder / "game.arc"), packed(base_files));
    EXPECT_FALSE(fs::exists(folder / "game.arc.mods"));
    // Mods that agree are no conflict, even strictly.
    run = run_velarc(folder, {"mod", "install", "--strict", "game.arc", "two.arc", "three.arc"});
    // The only name that two and three share is b.txt, with equal bytes. This install also starts
    // from a game that the runs above must have left without any state.
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(run.output, lines("installed two: replaces 2 game entries, adds 0\n"
                                "installed three: replaces 1 game entry, adds 2\n"));
}

TEST(VelarcMod, AFolderModAndAnArchiveModOfTheSameFilesGiveOneArchive)
{
    ScratchFolder folder;
    write_file(folder / "game.arc", packed(base_files));
    fs::create_directory(folder / "pack");
    // bindle's order: by the names with letters upper-cased.
    const Files files = {{"a.txt", "folder a"}, {"B.txt", "folder B"}, {"z.txt", "folder z"}};
    for (const auto& [name, bytes] : files)
        write_file(folder / "pack" / name, bytes);
    write_file(folder / "pack.arc", packed(files));
    // The overlay writes only to the -o file, so both runs and the later install start from the
    // same game.arc.
    ASSERT_EQ(run_velarc(folder, {"overlay", "-o", "from-folder.arc", "game.arc", "pack"}).exit_code, 0);
    ASSERT_EQ(run_velarc(folder, {"overlay", "-o", "from-archive.arc", "game.arc", "pack.arc"}).exit_code, 0);
    EXPECT_EQ(read_file(folder / "from-folder.arc"), read_file(folder / "from-archive.arc"));
    // The mod's B.txt replaces the base's b.txt: names match regardless of letter case, and the
    // base's spelling and place stay. The expected entries are written out because model()
    // compares names exactly and would append B.txt as a new one.
    EXPECT_EQ(read_file(folder / "from-folder.arc"),
              packed({{"a.txt", "folder a"}, {"b.txt", "folder B"}, base_files[2], {"z.txt", "folder z"}}));
    // Installing the folder must give the same game as overlaying the archive, which ties the two
    // commands together.
    ASSERT_EQ(run_velarc(folder, {"mod", "install", "game.arc", "pack"}).exit_code, 0);
    EXPECT_EQ(read_file(folder / "game.arc"), read_file(folder / "from-archive.arc"));

    // A subfolder, and a name that create refuses, are refused with the mod's name.
    fs::create_directory(folder / "pack" / "deeper");
    ToolRun run = run_velarc(folder, {"overlay", "-o", "out.arc", "game.arc", "pack"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.errors,
              lines("velarc: pack: holds the folder \"deeper\"; a mod is a folder of plain files\n"));
    // The a.txt entry is acceptable, so the message has to single out the second entry by its
    // name.
    write_file(folder / "bad.arc", packed({{"a.txt", "x"}, {"b|c.txt", "y"}}));
    run = run_velarc(folder, {"overlay", "-o", "out.arc", "game.arc", "bad.arc"});
    EXPECT_EQ(run.exit_code, 1);
    // Only the part that names the mod and the entry is fixed; the reason after it may be worded
    // freely.
    EXPECT_NE(run.errors.find("velarc: bad.arc: entry \"b|c.txt\": "), std::string::npos) << run.errors;
    // Covers both refusals above, since each was asked to write out.arc.
    EXPECT_FALSE(fs::exists(folder / "out.arc"));
}

TEST(VelarcMod, AChangedGameIsRefusedUntilRebased)
{
    ScratchFolder folder;
    set_up(folder);
    ASSERT_EQ(run_velarc(folder, install_words({&mod_one, &mod_two})).exit_code, 0);
    // A game update: the archive changed behind velarc's back.
    const Files updated = {{"a.txt", "new a"}, {"c.dat", "new c"}, {"f.txt", "new f"}};
    write_file(folder / "game.arc", packed(updated));
    // Restore is among the refused commands because putting the old original back would throw the
    // game update away. Only the first list spells out its type, and the others take theirs from
    // it.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"mod", "install", "game.arc", "three.arc"},
          {"mod", "uninstall", "game.arc", "one"},
          {"mod", "order", "game.arc", "two", "one"},
          {"mod", "restore", "game.arc"}}) {
        const ToolRun run = run_velarc(folder, words);
        // Exit code 2 sets this refusal apart from the exit code 1 of a strict conflict or a bad
        // mod.
        EXPECT_EQ(run.exit_code, 2) << words[1];
        EXPECT_EQ(run.errors, changed_message()) << words[1];
        // Checked after each command, so each next one also starts from the untouched update.
        EXPECT_EQ(read_file(folder / "game.arc"), packed(updated)) << words[1];
    }
    ToolRun run = run_velarc(folder, {"mod", "rebase", "game.arc"});
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    // The notes follow the load order and, within a mod, the mod's own entry order, which is why
    // two's b.txt comes before its a.txt. The changed c.dat gets no note, as no mod replaces it.
    // The notes do not make the command fail.
    EXPECT_EQ(run.errors,
              lines("velarc: game.arc: mod \"one\": the game update changed \"a.txt\", which it replaces\n"
                    "velarc: game.arc: mod \"two\": the game update removed \"b.txt\", which it replaced; it "
                    "is added at the end\n"
                    "velarc: game.arc: mod \"two\": the game update changed \"a.txt\", which it replaces\n"));
    // The order becomes a.txt, c.dat, f.txt, d.txt, b.txt: b.txt is now missing from the base, so
    // it is appended when mod two is applied, after mod one's d.txt.
    EXPECT_EQ(read_file(folder / "game.arc"), model(updated, {&mod_one, &mod_two}));
    // The game now matches what velarc last wrote, so a second rebase has nothing to take over and
    // says so with exit code 1.
    run = run_velarc(folder, {"mod", "rebase", "game.arc"});
    EXPECT_EQ(run.exit_code, 1);
    ASSERT_EQ(run_velarc(folder, {"mod", "restore", "game.arc"}).exit_code, 0);
    // The update has replaced the first base as the original, so restore must lead back to it.
    EXPECT_EQ(read_file(folder / "game.arc"), packed(updated));
}

TEST(VelarcMod, ADamagedStateIsRefusedAndNothingWritten)
{
    // One row per kind of damage: how to make it in a folder with mod one installed, and how the
    // refusal must begin.
    struct Damage {
        const char* what;
        std::function<void(const ScratchFolder&)> damage;
        std::string message; // after "velarc: "
    };
    // Used for opening the file, where a forward slash will do. The expected messages carry the
    // separator of the platform that velarc runs on.
    const std::string state = "game.arc.mods/state.json";
    const std::vector<Damage> damages = {
        {"bad JSON", [&](const ScratchFolder& f) { write_file(f / state, "{\"version\": 1,"); },
         "game.arc.mods" + std::string(tools().windows ? "\\" : "/") + "state.json: damaged state file: "},
        {"an unknown version",
         [&](const ScratchFolder& f) {
             // The searched text is 12 characters long, and so is its replacement. If the state
             // file did not contain it, replace would throw on the position npos, so the row
             // cannot pass with an undamaged file.
             std::string text = read_file(f / state);
             text.replace(text.find("\"version\": 1"), 12, "\"version\": 7");
             write_file(f / state, text);
         },
         "game.arc.mods" + std::string(tools().windows ? "\\" : "/") + "state.json: damaged state file: "},
        {"an original that does not match",
         [&](const ScratchFolder& f) {
             // The replacement is packed like any archive but with other contents, so this row is
             // about an original that differs, not one that cannot be read.
             write_file(kept_original(f), packed({{"x.txt", "other"}}));
         },
         "game.arc.mods" + std::string(tools().windows ? "\\" : "/") + "original-"},
    };
    for (const Damage& row : damages) {
        ScratchFolder folder;
        set_up(folder);
        ASSERT_EQ(run_velarc(folder, install_words({&mod_one})).exit_code, 0);
        row.damage(folder);
        // Both snapshots are taken after the damage, since the refused commands must leave even
        // the damaged state alone.
        const std::string game = read_file(folder / "game.arc");
        const std::vector<std::string> kept = names_in(folder / "game.arc.mods");
        for (const std::vector<std::string>& words :
             {std::vector<std::string>{"mod", "install", "game.arc", "two.arc"},
              {"mod", "uninstall", "game.arc", "one"},
              {"mod", "restore", "game.arc"}}) {
            const ToolRun run = run_velarc(folder, words);
            EXPECT_EQ(run.exit_code, 2) << row.what << ": " << words[1];
            // Only the beginning is compared: the tail holds the parser's reason or the rest of
            // the original's name.
            EXPECT_TRUE(run.errors.starts_with("velarc: " + row.message)) << row.what << ": " << run.errors;
            EXPECT_EQ(read_file(folder / "game.arc"), game) << row.what;
            // Compares the names only, which shows that no file was added, removed or renamed.
            EXPECT_EQ(names_in(folder / "game.arc.mods"), kept) << row.what;
        }
    }
}

TEST(VelarcMod, TheChangesOfAnEditedArchiveInstallAsAMod)
{
    ScratchFolder folder;
    write_file(folder / "game.arc", packed(base_files));
    // Against the base, a.txt and c.dat are the same, b.txt is changed, and n.txt is added at the
    // end, where an overlay would put it.
    const Files edited = {
        {"a.txt", "base a"}, {"b.txt", "edited b"}, {"c.dat", base_files[2].second}, {"n.txt", "added n"}};
    write_file(folder / "edited.arc", packed(edited));
    ToolRun run = run_velarc(folder, {"diff", "--changes-to", "changes.arc", "game.arc", "edited.arc"});
    // As with the usual diff tools, exit code 1 means that differences were found, not that the
    // run failed.
    EXPECT_EQ(run.exit_code, 1);
    // The sizes are those of "base b", 6 bytes, and "edited b", 8 bytes.
    EXPECT_EQ(run.output, lines("M b.txt (6 -> 8 bytes)\n+ n.txt\n"));
    // The two unchanged entries must stay out, or the mod would needlessly replace them in the
    // game.
    EXPECT_EQ(read_file(folder / "changes.arc"), packed({{"b.txt", "edited b"}, {"n.txt", "added n"}}));
    ASSERT_EQ(run_velarc(folder, {"mod", "install", "game.arc", "changes.arc"}).exit_code, 0);
    // The round trip is exact, order included, only because the added entry stands last in the
    // edited archive and no base entry was removed.
    EXPECT_EQ(read_file(folder / "game.arc"), read_file(folder / "edited.arc"));

    // An archive compared with itself gives an empty set of changes: exit code 0, and no empty
    // archive written.
    run = run_velarc(folder, {"diff", "--changes-to", "none.arc", "edited.arc", "edited.arc"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.errors, lines("velarc: none.arc: nothing was added or changed; not written\n"));
    EXPECT_FALSE(fs::exists(folder / "none.arc"));
}

TEST(VelarcMod, AKillAtAnyMomentLosesNeitherTheOriginalNorAMod)
{
    if (tools().windows)
        GTEST_SKIP() << "the runs in the background are started natively";
    // A base large enough that a change takes some milliseconds.
    const Files base = {{"a.txt", "base a"}, {"b.txt", "base b"}, {"big.dat", varied_bytes(7, 4 << 20)}};
    // Drops b.txt, which mod two replaces, so the rebase step also goes through the case of a
    // removed entry.
    const Files updated = {{"a.txt", "update a"}, {"big.dat", varied_bytes(8, 4 << 20)}};
    // One command to be killed, with the situation before it and the one it must lead to.
    struct Step {
        const char* what;
        std::vector<const Mod*> before; // installed before the killed command
        bool changed;                   // the game is updated before it
        std::vector<std::string> words;
        // The mods in load order once the command is complete; empty means that the game is the
        // original again.
        std::vector<const Mod*> after;
    };
    const std::vector<Step> steps = {
        {"install",
         {&mod_one},
         false,
         {"mod", "install", "game.arc", "two.arc", "three.arc"},
         {&mod_one, &mod_two, &mod_three}},
        {"first install", {}, false, {"mod", "install", "game.arc", "one.arc"}, {&mod_one}},
        {"uninstall", {&mod_one, &mod_two}, false, {"mod", "uninstall", "game.arc", "one"}, {&mod_two}},
        {"order",
         {&mod_one, &mod_two},
         false,
         {"mod", "order", "game.arc", "two", "one"},
         {&mod_two, &mod_one}},
        {"restore", {&mod_one, &mod_two}, false, {"mod", "restore", "game.arc"}, {}},
        {"rebase", {&mod_one, &mod_two}, true, {"mod", "rebase", "game.arc"}, {&mod_one, &mod_two}},
    };
    // The fixed seed repeats the sequence of delays, though where each kill lands still depends on
    // the machine's speed.
    std::mt19937 random(24);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    int kills = 0;
    // The time sets the number of rounds, and the steps take turns, so a slow machine may not
    // reach each step equally often.
    for (int round = 0; std::chrono::steady_clock::now() < deadline; ++round) {
        const Step& step = steps[static_cast<std::size_t>(round) % steps.size()];
        ScratchFolder folder;
        write_file(folder / "game.arc", packed(base));
        for (const Mod* mod : {&mod_one, &mod_two, &mod_three})
            write_mod(folder, *mod);
        if (!step.before.empty()) {
            ASSERT_EQ(run_velarc(folder, install_words(step.before)).exit_code, 0);
        }
        if (step.changed)
            write_file(folder / "game.arc", packed(updated));
        // What restore must give back: for the rebase step the updated game, as it becomes the
        // original.
        const Files& original = step.changed ? updated : base;
        // Read after the update is in place, so for the rebase step this is the updated game
        // without mods.
        const std::string old_game = read_file(folder / "game.arc");
        const std::string new_game = step.after.empty() ? packed(original) : model(original, step.after);

        const pid_t pid = start_velarc(step.words, folder.path());
        // Between 0 and 39999 microseconds: some kills come before the command has done anything,
        // others in the middle of its writes or after its end.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A run that ended before the kill does not count. Until waitpid collects it the process
        // id stays taken, so the late kill cannot reach another process.
        kills += WIFSIGNALED(status) ? 1 : 0;
        // The killed run's lock, which the next command removes, saying so.
        const bool lock_left = fs::exists(folder / "game.arc.lock");

        // Whatever the moment, the game must be one whole archive, the old or the new, never a
        // mixture or a part.
        const std::string game = read_file(folder / "game.arc");
        // (Compared as booleans: the archives are too large to print.)
        EXPECT_TRUE(game == old_game || game == new_game) << step.what << " round " << round;
        // The same command again completes the change, or finds it done
        // (exit 1: the mod is uninstalled already, nothing to rebase).
        const ToolRun again = run_velarc(folder, step.words);
        EXPECT_TRUE(again.exit_code == 0 || again.exit_code == 1)
            << step.what << " round " << round << ": " << again.errors;
        // Equality in both directions: the note must appear when a lock was left and must not
        // appear otherwise.
        EXPECT_EQ(again.errors.starts_with("velarc: game.arc: removed the lock that a stopped velarc left\n"),
                  lock_left)
            << step.what << " round " << round << ": " << again.errors;
        EXPECT_TRUE(read_file(folder / "game.arc") == new_game) << step.what << " round " << round;
        // And the original is always there to go back to.
        const ToolRun restored = run_velarc(folder, {"mod", "restore", "game.arc"});
        // When the step itself ends without mods, nothing is left to restore, and exit code 1 is
        // right as well.
        EXPECT_TRUE(restored.exit_code == 0 || (step.after.empty() && restored.exit_code == 1))
            << step.what << " round " << round << ": " << restored.errors;
        EXPECT_TRUE(read_file(folder / "game.arc") == packed(original)) << step.what << " round " << round;
        // Also shows that nothing from the killed run stays behind once the original is restored.
        EXPECT_FALSE(fs::exists(folder / "game.arc.mods")) << step.what << " round " << round;
        if (::testing::Test::HasFailure())
            break;
    }
    // Without this the test would pass on a machine where each command finished before its kill,
    // having tested nothing.
    EXPECT_GT(kills, 0) << "no kill came while a command ran";
}

// The names that only a change under way gives: its temporary files in
// GAME.mods and its lock beside GAME.
std::vector<std::string> temporaries_in(const fs::path& folder)
{
    std::vector<std::string> found;
    // Beside the game, ".tmp" counts anywhere in the name; inside game.arc.mods only at the end.
    for (const std::string& name : names_in(folder))
        if (name.ends_with(".lock") || name.find(".tmp") != std::string::npos)
            found.push_back(name);
    // The folder is missing when no mod is installed, and listing it is skipped then.
    if (fs::is_directory(folder / "game.arc.mods"))
        for (const std::string& name : names_in(folder / "game.arc.mods"))
            if (name.ends_with(".tmp"))
                found.push_back("game.arc.mods/" + name);
    return found;
}

TEST(VelarcMod, AnInterruptAtAnyMomentLeavesNoTemporaryAndTheGameWhole)
{
    if (tools().windows)
        GTEST_SKIP() << "POSIX signals do not reach the Windows programs";
    // A mod large enough that writing its copy, and then the new game, each
    // take some milliseconds.
    const Files base = {{"a.txt", "base a"}, {"big.dat", varied_bytes(11, 1 << 20)}};
    // 16 MiB against a base of about 1 MiB, so most of a run goes into writing this mod's bytes.
    const Mod large{"large", {{"big.dat", varied_bytes(12, 16 << 20)}, {"e.txt", "large's e"}}};
    struct Step {
        const char* what;
        std::vector<const Mod*> before; // installed before the interrupted command
        // A first install's temporary original marks it as cut short, for the
        // next command to clear with the copies kept meanwhile.
        std::vector<std::string> may_stay;
    };
    // The first install is kept apart because only there may a temporary original remain.
    const std::vector<Step> steps = {
        {"install", {&mod_one}, {}},
        {"first install", {}, {"game.arc.mods/original.tmp"}},
    };
    // Uses EXPECT because ASSERT returns without a value, which a lambda that returns the folder
    // does not allow.
    const auto made = [&](const Step& step) {
        auto folder = std::make_unique<ScratchFolder>();
        write_file(*folder / "game.arc", packed(base));
        write_mod(*folder, mod_one);
        write_mod(*folder, large);
        if (!step.before.empty()) {
            EXPECT_EQ(run_velarc(*folder, install_words(step.before)).exit_code, 0);
        }
        return folder;
    };
    // The moments come from the whole of a run, as long as the fastest of a
    // few takes here.
    auto took = std::chrono::microseconds::max();
    // Times the whole install of the large mod, each in a new folder, since a second install in
    // the same one would not do the same work.
    for (int run = 0; run < 3; ++run) {
        const std::unique_ptr<ScratchFolder> folder = made(steps[0]);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(run_velarc(*folder, install_words({&large})).exit_code, 0);
        // The fastest run is taken so that the chosen moments rarely fall after the end of a later
        // run.
        took = std::min(took, std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::steady_clock::now() - start));
    }
    std::mt19937 random(25);
    // Both ends are included, so a signal may come at once or about when the fastest run would
    // end.
    std::uniform_int_distribution<long> moment(0, took.count());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    int interrupted = 0;
    // Under a slow build few rounds fit the time: they go on until one was interrupted.
    for (int round = 0; round < 64 && (std::chrono::steady_clock::now() < deadline || interrupted == 0);
         ++round) {
        const Step& step = steps[static_cast<std::size_t>(round) % steps.size()];
        // The step changes every round and the signal every second one, so six rounds cover all
        // six pairs: rounds 0 and 1 send SIGINT, 2 and 3 SIGTERM, 4 and 5 SIGHUP.
        const int signal = std::array{SIGINT, SIGTERM, SIGHUP}[static_cast<std::size_t>(round / 2) % 3];
        const std::string trace = std::string(step.what) + " round " + std::to_string(round);
        const std::unique_ptr<ScratchFolder> made_folder = made(step);
        const ScratchFolder& folder = *made_folder;
        std::vector<const Mod*> after = step.before;
        after.push_back(&large);
        const std::string old_game = read_file(folder / "game.arc");
        const std::string new_game = model(base, after);

        const pid_t pid = start_velarc(install_words({&large}), folder.path());
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(pid, signal);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The run must end by the very signal it was sent, so that its caller can see the
        // interruption; an exit code of its own would not do. The only other ending accepted is a
        // completed run with exit code 0.
        const bool ended_by_signal = WIFSIGNALED(status) && WTERMSIG(status) == signal;
        EXPECT_TRUE(ended_by_signal || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << trace;
        interrupted += ended_by_signal ? 1 : 0;

        std::vector<std::string> left = temporaries_in(folder.path());
        // The listed names may remain but need not, since the signal can come before they exist or
        // after they are gone.
        std::erase_if(left, [&](const std::string& name) {
            return std::find(step.may_stay.begin(), step.may_stay.end(), name) != step.may_stay.end();
        });
        // Comparing with an empty list, rather than asking whether it is empty, makes a failure
        // print the names left.
        EXPECT_EQ(left, std::vector<std::string>{}) << trace;
        // (Compared as booleans: the archives are too large to print.)
        const std::string game = read_file(folder / "game.arc");
        EXPECT_TRUE(game == old_game || game == new_game) << trace;
        // The same command again completes the change, with no lock to remove.
        const ToolRun again = run_velarc(folder, install_words({&large}));
        EXPECT_TRUE(again.exit_code == 0 || again.exit_code == 1) << trace << ": " << again.errors;
        // Unlike a killed run, an interrupted one must have removed its own lock.
        EXPECT_EQ(again.errors.find("removed the lock"), std::string::npos) << trace << ": " << again.errors;
        EXPECT_TRUE(read_file(folder / "game.arc") == new_game) << trace;
        // No exception for may_stay here: the completed run must have cleared the temporary
        // original too.
        EXPECT_EQ(temporaries_in(folder.path()), std::vector<std::string>{}) << trace;
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_GT(interrupted, 0) << "no interrupt came while a command ran";
}

// A snapshot of a whole folder as relative path and contents, so that two moments can be compared
// with one ==. Folders are entered with "/" as their value, so an empty folder that appears or
// vanishes also shows.
std::map<std::string, std::string> files_under(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[fs::relative(entry.path(), folder).string()] =
            entry.is_directory() ? "/" : read_file(entry.path());
    return files;
}

TEST(VelarcMod, AFullDiskLeavesTheGameTheOriginalAndTheStateAsTheyWere)
{
    const Files base = {{"a.txt", "base a"}, {"big.dat", varied_bytes(9, 15000)}};
    const Mod large{"large", {{"big.dat", varied_bytes(10, 16000)}}};
    // Once with no state at all, where a failed install must leave no game.arc.mods behind, and
    // once with mod one installed, where the state must stay byte for byte.
    for (const bool first : {true, false}) {
        // A new disk for each case, so that nothing from the first takes up room in the second.
        SmallDisk disk;
        if (!disk.mounted())
            GTEST_SKIP() << "cannot mount a tmpfs here (needs root and the right to mount)";
        const ScratchFolder& folder = disk.folder();
        write_file(folder / "game.arc", packed(base));
        write_mod(folder, mod_one);
        if (!first) {
            ASSERT_EQ(run_velarc(folder, install_words({&mod_one})).exit_code, 0);
        }
        // Room for what exists, not for a new game of its size.
        write_mod(folder, large);
        // Taken once the large mod is in place, as the last thing before the run that must fail.
        const auto before = files_under(folder.path());
        const ToolRun run = run_velarc(folder, {"mod", "install", "game.arc", "large.arc"});
        EXPECT_EQ(run.exit_code, 1) << first;
        EXPECT_NE(run.errors.find("disk full"), std::string::npos) << run.errors;
        // The comparison covers every file on the disk, so a temporary file left by the failed
        // install would fail it too.
        EXPECT_EQ(files_under(folder.path()), before) << first << run.errors;
    }
}

// A file-size limit fails the write of the new game like a full disk.
TEST(VelarcMod, AFileSizeLimitLeavesTheGameTheOriginalAndTheStateAsTheyWere)
{
    if (tools().windows)
        GTEST_SKIP() << "a file-size limit is a POSIX resource limit";
    // The untouched keep.dat makes the difference: the new game needs 16000 + 8000 bytes and more,
    // over the limit of 20000 below, while the mod's copy with its 16000 stays under it.
    const Files base = {
        {"a.txt", "base a"}, {"big.dat", varied_bytes(9, 15000)}, {"keep.dat", varied_bytes(11, 8000)}};
    const Mod large{"large", {{"big.dat", varied_bytes(10, 16000)}}};
    for (const bool first : {true, false}) {
        ScratchFolder folder;
        write_file(folder / "game.arc", packed(base));
        write_mod(folder, mod_one);
        if (!first) {
            ASSERT_EQ(run_velarc(folder, install_words({&mod_one})).exit_code, 0);
        }
        write_mod(folder, large);
        const auto before = files_under(folder.path());
        // Room for the mod's copy (16 KB), not for the new game (24 KB); velarc inherits it.
        struct rlimit old_limit {};
        ::getrlimit(RLIMIT_FSIZE, &old_limit);
        // Only the soft limit is lowered. The hard one stays, because an unprivileged process
        // could not raise it again afterwards.
        const struct rlimit limit = {20000, old_limit.rlim_max};
        // The limit also holds for the test process itself, so it is lifted right after the run,
        // before anything else is written.
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        const ToolRun run = run_velarc(folder, {"mod", "install", "game.arc", "large.arc"});
        ::setrlimit(RLIMIT_FSIZE, &old_limit);
        // By default a write past the limit ends a process with SIGXFSZ, so an ordinary exit code
        // 1 shows that velarc handled the failed write itself.
        EXPECT_EQ(run.exit_code, 1) << first;
        // The message has to name the new archive, which shows that the mod's copy was already
        // written and that the install was undone from that later point.
        EXPECT_NE(run.errors.find("game.arc: cannot write the new archive: file too large"),
                  std::string::npos)
            << run.errors;
        EXPECT_EQ(files_under(folder.path()), before) << first << run.errors;
    }
}

} // namespace
