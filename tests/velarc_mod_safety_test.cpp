// End-to-end tests of what keeps a game's original and its mods safe in
// velarc mod: one state folder for every path to the game, a folder that is
// velarc's own and files there that only velarc removes, a lost or damaged
// state that costs nothing, an edit told from a game update, a rebase that
// can be undone, and velarc's other commands kept off a modded game.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "archive_bytes.h"
#include "tool_run.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// One test takes base_files[1] and base_files[2] as the entries that the mods leave alone, so the
// order counts.
const Files base_files = {
    {"level1.cfg", "lives=3\n"}, {"readme.txt", "the game\n"}, {"tiles.dat", varied_bytes(3, 3000)}};
const Files lives_files = {{"level1.cfg", "lives=9\n"}};
// Both mods supply level1.cfg, so its bytes tell which of them comes last; speed.cfg is the one
// entry new to the game. With both installed the game holds two entries from mods, which is the 2
// in messages such as "2 of 2".
const Files hard_files = {{"level1.cfg", "lives=1\n"}, {"speed.cfg", "speed=2\n"}};

// The game and two mods beside it, as folders.
void set_up(const ScratchFolder& folder)
{
    write_file(folder / "archive.arc", packed(base_files));
    // Commands name the mods by path, such as mods/lives, while velarc calls them by the folder's
    // name, lives.
    for (const auto& [mod, files] : {std::pair{"lives", lives_files}, std::pair{"hard", hard_files}}) {
        fs::create_directories(folder / "mods" / mod);
        for (const auto& [name, bytes] : files)
            write_file(folder / "mods" / mod / name, bytes);
    }
}

ToolRun run(const ScratchFolder& folder, const std::vector<std::string>& words)
{
    return velarc(words, folder);
}

// Installs the mods in the given order, the last being the strongest. The ASSERT leaves just this
// helper: the failure is recorded against the test, but the test itself runs on.
void install(const ScratchFolder& folder, const std::vector<std::string>& mods)
{
    std::vector<std::string> words = {"mod", "install", "archive.arc"};
    words.insert(words.end(), mods.begin(), mods.end());
    const ToolRun done = run(folder, words);
    ASSERT_EQ(done.exit_code, 0) << done.errors;
}

// The path as velarc prints it, with the separator of the platform it was built for. The tests'
// own access to files goes through fs paths instead.
std::string in_folder(const std::string& file)
{
    return std::string("archive.arc.mods") + (tools().windows ? "\\" : "/") + file;
}

// The bytes of the first kept original found, or an empty string if there is none. After a rebase
// the one before it is kept too, so this is for states that hold a single original.
std::string kept_original(const fs::path& mods_folder)
{
    for (const std::string& name : names_in(mods_folder))
        if (name.starts_with("original-"))
            return read_file(mods_folder / name);
    // Empty, so that a comparison with a packed archive fails where the original was lost.
    return {};
}

// Every file under `folder` with its size and a hash of its bytes (a folder
// as "/", a link as "->" and its target), short enough to show on a failure.
std::map<std::string, std::string> files_under(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    // The iterator does not go into folders behind symbolic links, so what a link points to is not
    // listed under the link.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        // Links have to be asked for first: is_directory() follows a link and would show one that
        // leads to a folder as a plain "/".
        if (entry.is_symlink())
            files[name] = "-> " + fs::read_symlink(entry.path()).string();
        else
            files[name] = entry.is_directory()
                              ? "/"
                              : std::to_string(entry.file_size()) + " bytes, hash " +
                                    std::to_string(std::hash<std::string>{}(read_file(entry.path())));
    }
    return files;
}

TEST(VelarcModSafety, EveryPathToTheGameReachesOneState)
{
    if (tools().windows)
        GTEST_SKIP() << "the links are made natively, and Wine shows them as their targets";
    ScratchFolder folder;
    set_up(folder);
    fs::create_directory(folder / "elsewhere");
    // The target of a relative link is looked up from the link's own folder, so this is
    // archive.arc one level up.
    fs::create_symlink("../archive.arc", folder / "elsewhere" / "link.arc");
    install(folder, {"mods/lives"});
    // Used at the end to show that the install did change the game; without that, getting the
    // original back would prove nothing.
    const std::string modded = read_file(folder / "archive.arc");
    // Through the link: the same game, its mods already installed.
    ToolRun done = run(folder, {"mod", "install", "elsewhere/link.arc", "mods/hard"});
    ASSERT_EQ(done.exit_code, 0) << done.errors;
    // No second state folder may appear beside the link. With a state of its own, velarc would
    // have kept the game with lives in it as the "original".
    EXPECT_FALSE(fs::exists(folder / "elsewhere" / "link.arc.mods"));
    done = run(folder, {"mod", "list", "elsewhere/link.arc"});
    EXPECT_EQ(done.output, run(folder, {"mod", "list", "archive.arc"}).output);
    EXPECT_NE(done.output.find("hard"), std::string::npos) << done.output;
    // Still the game from before the first mod, after an install by each of the two paths.
    EXPECT_EQ(kept_original(folder / "archive.arc.mods"), packed(base_files));
    // A rebase through the link finds nothing to rebase: it is the same state.
    done = run(folder, {"mod", "rebase", "elsewhere/link.arc"});
    // Exit code 1 says that there was nothing to do: the game is as velarc last wrote it.
    EXPECT_EQ(done.exit_code, 1) << done.errors;
    // This is a third way to name the game, an absolute path that goes through the link.
    done = run(folder, {"mod", "restore", (folder / "elsewhere" / "link.arc").string()});
    ASSERT_EQ(done.exit_code, 0) << done.errors;
    EXPECT_EQ(read_file(folder / "archive.arc"), packed(base_files));
    EXPECT_NE(modded, packed(base_files));
}

TEST(VelarcModSafety, AStateFolderThatIsNotVelarcsIsRefusedAndLeftAsItIs)
{
    struct Case {
        const char* what;
        // Puts the foreign thing at the name of the state folder, after set_up has made the game
        // and the mods.
        std::function<void(const ScratchFolder&)> plant;
        std::string message; // after "velarc: archive.arc.mods: "
        bool links;          // needs links made natively
    };
    const std::vector<Case> cases = {
        {"a link to another folder",
         [](const ScratchFolder& f) {
             fs::create_directory(f / "docs");
             // The player's own file behind the link; following the link would put velarc's files
             // next to it.
             write_file(f / "docs" / "notes.txt", "my notes");
             fs::create_directory_symlink("docs", f / "archive.arc.mods");
         },
         "a symbolic link, not a folder that velarc made", true},
        {"a file", [](const ScratchFolder& f) { write_file(f / "archive.arc.mods", "a file of that name"); },
         "a file, not a folder that velarc made", false},
        {"a folder that velarc did not make",
         [](const ScratchFolder& f) {
             // A real folder of the right name, but with neither velarc's mark nor a state file in
             // it.
             fs::create_directory(f / "archive.arc.mods");
             write_file(f / "archive.arc.mods" / "download.zip", "PK");
         },
         "a folder that velarc did not make", false},
    };
    for (const Case& row : cases) {
        if (row.links && tools().windows)
            continue;
        // Each case gets a folder of its own, so nothing planted for one is left for the next.
        ScratchFolder folder;
        set_up(folder);
        row.plant(folder);
        // Taken of the whole scratch folder, so it covers the game, the mods and what was planted,
        // with what stands behind the link.
        const auto before = files_under(folder.path());
        // The commands that just read or mend have to refuse as well as the one that installs. The
        // first row spells out its type because the others are deduced from it.
        for (const std::vector<std::string>& words :
             {std::vector<std::string>{"mod", "install", "archive.arc", "mods/lives"},
              {"mod", "list", "archive.arc"},
              {"mod", "restore", "archive.arc"},
              {"mod", "repair", "archive.arc"}}) {
            const ToolRun done = run(folder, words);
            EXPECT_EQ(done.exit_code, 2) << row.what << ": " << words[1];
            // Just the beginning is compared, so the message may go on after the reason.
            EXPECT_TRUE(done.errors.starts_with("velarc: archive.arc.mods: " + row.message))
                << row.what << ": " << done.errors;
            // Checked after each command and not once at the end, so a failure names the command
            // that touched something.
            EXPECT_EQ(files_under(folder.path()), before) << row.what << ": " << words[1];
        }
    }
}

// In a sticky folder that everyone may write, as /tmp is: what another user
// planted there is neither followed nor emptied by root's velarc.
TEST(VelarcModSafety, WhatAnotherUserPlantsInASharedFolderIsNotFollowed)
{
    // Just root can take on another user's id and still own files that this user must not reach.
    if (tools().windows || ::geteuid() != 0)
        GTEST_SKIP() << "needs root natively, to plant as another user";
    ScratchFolder folder;
    fs::create_directory(folder / "private");
    // A file that root can read and the other user cannot, which makes root's velarc the one that
    // could be led to it.
    write_file(folder / "private" / "secret.txt", "root's own");
    ::chmod((folder / "private").c_str(), 0700);
    // The mode is set by a separate chmod because the mode of a new folder is cut by the umask.
    // The scratch folder is opened to 0755 so that the other user can get through it to shared.
    fs::create_directory(folder / "shared");
    ::chmod((folder / "shared").c_str(), 01777);
    ::chmod(folder.path().c_str(), 0755);
    write_file(folder / "shared" / "archive.arc", packed(base_files));
    fs::create_directories(folder / "mods" / "lives");
    write_file(folder / "mods" / "lives" / "level1.cfg", "lives=9\n");
    // Runs plant in a child process that has given up root, so that what it makes belongs to the
    // other user while the test itself stays root. Returns true if the child got that far and
    // ended normally.
    const auto as_nobody = [](const std::function<void()>& plant) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The order is needed: once the user id is changed, the process may no longer change
            // its groups.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(1);
            // The child leaves by _exit and so runs no destructors; otherwise its copy of
            // ScratchFolder could clean up the folder that the parent still uses.
            plant();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    const fs::path mods = folder / "shared" / "archive.arc.mods";
    // First the state folder's name is itself a link into private; then it is a real folder of the
    // other user's with a link inside.
    for (const bool as_folder : {false, true}) {
        ASSERT_TRUE(as_nobody([&] {
            if (as_folder) {
                fs::create_directory(mods);
                // The mark is there, so the folder looks like velarc's own. It is the owner that
                // has to give it away.
                write_file(mods / ".velarc-mods", "");
                // A state written by way of this temporary name would overwrite root's secret.txt
                // if the link were followed.
                fs::create_symlink(folder / "private" / "secret.txt", mods / "state.json.tmp");
            } else {
                fs::create_directory_symlink(folder / "private", mods);
            }
        }));
        // Taken after the planting, so a difference can come only from velarc's run.
        const auto before = files_under(folder / "private");
        const ToolRun done = run(folder, {"mod", "install", "shared/archive.arc", "mods/lives"});
        EXPECT_EQ(done.exit_code, 2) << as_folder;
        // The reason has to fit the case: the link is refused as a link, the folder for its owner.
        EXPECT_NE(done.errors.find(as_folder ? "a folder of another user's" : "a symbolic link"),
                  std::string::npos)
            << done.errors;
        EXPECT_EQ(files_under(folder / "private"), before);
        EXPECT_EQ(read_file(folder / "shared" / "archive.arc"), packed(base_files));
        // Removes the link itself and not the folder it leads to, and frees the name for the
        // second round.
        fs::remove_all(mods);
    }
}

TEST(VelarcModSafety, ALinkAtATemporaryNameIsNeverWrittenThrough)
{
    if (tools().windows)
        GTEST_SKIP() << "the links are made natively";
    // These are the names under which velarc writes a file before it takes its final name: the
    // state, a mod's copy and the original.
    for (const std::string temporary : {"state.json.tmp", "mod.tmp", "original.tmp"}) {
        // A link to an existing file would let a write change that file; a link to nothing would
        // let it create one. Each needs its own check below.
        for (const bool dangling : {false, true}) {
            ScratchFolder folder;
            set_up(folder);
            // The link is planted after an install, so the state folder is velarc's own and is not
            // refused as a whole.
            install(folder, {"mods/lives"});
            write_file(folder / "outside.txt", "not velarc's");
            if (dangling)
                fs::create_symlink(folder / "nowhere.txt", folder / "archive.arc.mods" / temporary);
            else
                fs::create_symlink(folder / "outside.txt", folder / "archive.arc.mods" / temporary);
            // A rebase takes GAME as the original: original.tmp is used too.
            write_file(folder / "archive.arc", packed({{"level1.cfg", "new\n"}}));
            // The new game has none of the mod's bytes, so it passes for an update and needs no
            // --force.
            ToolRun done = run(folder, {"mod", "rebase", "archive.arc"});
            ASSERT_EQ(done.exit_code, 0) << temporary << done.errors;
            // This change adds a mod, so a copy of it and a new state have to be written, which
            // uses the other temporary names.
            done = run(folder, {"mod", "install", "archive.arc", "mods/hard"});
            ASSERT_EQ(done.exit_code, 0) << temporary << done.errors;
            EXPECT_EQ(read_file(folder / "outside.txt"), "not velarc's") << temporary;
            // exists() follows links, so this asks whether the target came into being through the
            // dangling one.
            EXPECT_FALSE(fs::exists(folder / "nowhere.txt")) << temporary;
            EXPECT_FALSE(fs::exists(folder / "archive.arc.mods" / temporary)) << temporary;
        }
    }
}

TEST(VelarcModSafety, APlayersFilesInTheStateFolderStay)
{
    ScratchFolder folder;
    set_up(folder);
    install(folder, {"mods/lives", "mods/hard"});
    write_file(folder / "archive.arc.mods" / "notes.txt", "my notes");
    // The name has the form of velarc's own copies, but no state records it. Cleaning up by the
    // pattern of names would delete it.
    write_file(folder / "archive.arc.mods" / "mod-1234.arc", "a look-alike");
    ToolRun done = run(folder, {"mod", "list", "archive.arc"});
    EXPECT_EQ(done.exit_code, 0);
    // list names both files, the look-alike too, and still ends with 0.
    EXPECT_EQ(done.errors,
              lines("velarc: archive.arc.mods: note: holds files that velarc did not make, which it "
                    "leaves as they are: \"mod-1234.arc\", \"notes.txt\"\n"));
    // Each of these changes leaves velarc with files of its own to clear away or rewrite, up to
    // restore, which would otherwise take the whole folder with it.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"mod", "uninstall", "archive.arc", "hard"},
          {"mod", "order", "archive.arc", "lives"},
          {"mod", "restore", "archive.arc"}}) {
        done = run(folder, words);
        ASSERT_EQ(done.exit_code, 0) << words[1] << done.errors;
        EXPECT_EQ(read_file(folder / "archive.arc.mods" / "notes.txt"), "my notes") << words[1];
        EXPECT_EQ(read_file(folder / "archive.arc.mods" / "mod-1234.arc"), "a look-alike") << words[1];
    }
    // The player's files do not keep the game from coming back; they keep just the folder.
    EXPECT_EQ(read_file(folder / "archive.arc"), packed(base_files));
    // The folder stays, velarc's own still: a new round starts in it.
    EXPECT_EQ(names_in(folder / "archive.arc.mods"),
              (std::vector<std::string>{".velarc-mods", "mod-1234.arc", "notes.txt"}));
    // The mark was left behind with the player's files for this: without it, a folder with no
    // state would be refused as one that velarc did not make.
    install(folder, {"mods/hard"});
    done = run(folder, {"mod", "restore", "archive.arc"});
    ASSERT_EQ(done.exit_code, 0) << done.errors;
    // Without a player's file the folder goes.
    ScratchFolder plain;
    set_up(plain);
    install(plain, {"mods/lives"});
    ASSERT_EQ(run(plain, {"mod", "restore", "archive.arc"}).exit_code, 0);
    // With nothing of the player's in it the folder goes, mark included.
    EXPECT_FALSE(fs::exists(plain / "archive.arc.mods"));
}

TEST(VelarcModSafety, AStateFolderFromBeforeTheMarkIsVelarcsAndGetsIt)
{
    ScratchFolder folder;
    set_up(folder);
    install(folder, {"mods/lives"});
    // The state file and the copies stay, so the folder is still recognised by them.
    fs::remove(folder / "archive.arc.mods" / ".velarc-mods");
    // Read alone, nothing is written.
    EXPECT_EQ(run(folder, {"mod", "list", "archive.arc"}).exit_code, 0);
    // A command that only reads must not add the mark either; the next change does.
    EXPECT_FALSE(fs::exists(folder / "archive.arc.mods" / ".velarc-mods"));
    install(folder, {"mods/hard"});
    EXPECT_TRUE(fs::exists(folder / "archive.arc.mods" / ".velarc-mods"));
}

// Each way that a lost or damaged state once cost a player the original or a
// mod: every command refuses and deletes nothing, and repair rebuilds what
// can be rebuilt, so that restore gives the original back.
TEST(VelarcModSafety, ADamagedStateDeletesNothingAndRepairRebuildsIt)
{
    // One way to damage the state of a game with lives and hard installed, with what the commands
    // must then say and whether repair can help.
    struct Damage {
        const char* what;
        std::function<void(const ScratchFolder&)> damage;
        std::string refusal; // how the commands' message begins, after "velarc: "
        int repaired;        // repair's exit code: 0, the state rebuilt; 1, what is missing named
    };
    const std::string state = "archive.arc.mods/state.json";
    // The copy of hard, which every command but hard's own uninstall needs.
    const auto hard_copy = [](const ScratchFolder& f) {
        // The copy's name is read from the state, where index 1 is hard, the second to be
        // installed. It has to be called while state.json can still be parsed.
        const auto recorded = nlohmann::json::parse(read_file(f / "archive.arc.mods" / "state.json"));
        return f / "archive.arc.mods" / recorded["mods"][1]["copy"]["file"].get<std::string>();
    };
    const std::vector<Damage> damages = {
        {"missing", [&](const ScratchFolder& f) { fs::remove(f / state); },
         "archive.arc.mods: has no state file", 0},
        {"a folder",
         [&](const ScratchFolder& f) {
             // A folder at the state's name counts as no state file for the other commands, but
             // repair does not clear it away and so ends with 1.
             fs::remove(f / state);
             fs::create_directory(f / state);
         },
         "archive.arc.mods: has no state file", 1},
        {"truncated",
         [&](const ScratchFolder& f) {
             // Half of the text is no complete JSON document, so the damage shows when the file is
             // read.
             const std::string text = read_file(f / state);
             write_file(f / state, text.substr(0, text.size() / 2));
         },
         in_folder("state.json: damaged state file"), 0},
        {"invalid JSON", [&](const ScratchFolder& f) { write_file(f / state, "{\"version\": 1,"); },
         in_folder("state.json: damaged state file"), 0},
        {"a wrong hash",
         [&](const ScratchFolder& f) {
             // The state still parses after this. The search finds the first hash in the file, and
             // the message expected below shows that it is the original's.
             std::string text = read_file(f / state);
             // The pattern "sha256": " with its quotes is 11 characters long, so the position is
             // that of the first digit of the hash.
             const std::size_t at = text.find("\"sha256\": \"") + 11;
             // One digit is exchanged for another, so the hash keeps its length and form and is
             // merely wrong.
             text[at] = text[at] == '0' ? '1' : '0';
             write_file(f / state, text);
         },
         in_folder("original-"), 1},
        {"a copy missing", [&](const ScratchFolder& f) { fs::remove(hard_copy(f)); }, in_folder("mod-"), 1},
        {"a copy swapped",
         [&](const ScratchFolder& f) {
             // A valid archive with other contents: the file is there and can be read, so just a
             // check against the recorded hash can tell.
             write_file(hard_copy(f), packed({{"other.txt", "other"}}));
         },
         in_folder("mod-"), 1},
    };
    for (const Damage& row : damages) {
        if (std::string(row.what) == "a folder" && tools().windows)
            continue;
        ScratchFolder folder;
        set_up(folder);
        install(folder, {"mods/lives", "mods/hard"});
        // The game with both mods in, which repair has to leave as it is.
        const std::string modded = read_file(folder / "archive.arc");
        row.damage(folder);
        // Taken after the damage, as it is the damaged state that nobody may make worse.
        const auto before = files_under(folder.path());
        // Both commands write the game anew, from the original and the copies of the mods that
        // stay. Uninstalling lives still needs hard's copy, so it has to stop as well.
        std::vector<std::vector<std::string>> commands = {{"mod", "install", "archive.arc", "mods/lives"},
                                                          {"mod", "uninstall", "archive.arc", "lives"}};
        // list reads the state and the copies, and checks no hash.
        if (row.repaired == 0)
            commands.push_back({"mod", "list", "archive.arc"});
        for (const std::vector<std::string>& words : commands) {
            const ToolRun done = run(folder, words);
            EXPECT_NE(done.exit_code, 0) << row.what << ": " << words[1];
            // The message has to begin with the part that is damaged: the folder, the state file,
            // the original or a mod's copy.
            EXPECT_TRUE(done.errors.starts_with("velarc: " + row.refusal)) << row.what << ": " << done.errors;
            EXPECT_EQ(files_under(folder.path()), before) << row.what << ": " << words[1];
        }
        // Taking the modded game as the new original would lose the real one, so rebase must
        // refuse and leave the files alone too.
        EXPECT_NE(run(folder, {"mod", "rebase", "archive.arc"}).exit_code, 0) << row.what;
        EXPECT_EQ(files_under(folder.path()), before) << row.what;
        ToolRun done = run(folder, {"mod", "repair", "archive.arc"});
        EXPECT_EQ(done.exit_code, row.repaired) << row.what << ": " << done.errors;
        // What repair cannot rebuild it reports, and it writes nothing; the rest of the checks are
        // for a rebuilt state.
        if (row.repaired != 0) {
            EXPECT_EQ(files_under(folder.path()), before) << row.what;
            continue;
        }
        // The rebuilt state is described by the files it was made from, the kept original and the
        // copies of the mods.
        EXPECT_TRUE(
            done.output.starts_with("rebuilt " + in_folder("state.json") + ": the original original-"))
            << row.what << ": " << done.output;
        // The message names the mods by names that begin with "mod-", as the copies' do, and not
        // as lives and hard.
        EXPECT_NE(done.output.find(", the mods \"mod-"), std::string::npos) << done.output;
        // The order comes from GAME, which hard wins: the state is consistent again.
        EXPECT_EQ(done.errors, "") << row.what;
        // repair mends the state alone; the game still has both mods in it.
        EXPECT_EQ(read_file(folder / "archive.arc"), modded) << row.what;
        done = run(folder, {"mod", "restore", "archive.arc"});
        ASSERT_EQ(done.exit_code, 0) << row.what << ": " << done.errors;
        EXPECT_EQ(read_file(folder / "archive.arc"), packed(base_files)) << row.what;
    }
    // A copy lost costs that mod alone: the original still comes back.
    ScratchFolder folder;
    // A new folder, since those of the loop are gone with their rounds.
    set_up(folder);
    install(folder, {"mods/lives", "mods/hard"});
    // Unlike install and uninstall, restore needs the original and none of the copies.
    fs::remove(hard_copy(folder));
    const ToolRun done = run(folder, {"mod", "restore", "archive.arc"});
    ASSERT_EQ(done.exit_code, 0) << done.errors;
    EXPECT_EQ(read_file(folder / "archive.arc"), packed(base_files));
}

TEST(VelarcModSafety, AFirstInstallCutShortLeavesRemainsThatGo)
{
    ScratchFolder folder;
    set_up(folder);
    install(folder, {"mods/lives"});
    // What a first install killed before its state leaves: the original as
    // GAME, a mod's copy; the state and GAME of a finished one are not there.
    fs::remove(folder / "archive.arc.mods" / "state.json");
    write_file(folder / "archive.arc", packed(base_files));
    // The game equals the kept original here, so no mod is in it and the remains can go. In the
    // test before, the state is missing too, but the game is modded, and there an install has to
    // refuse.
    install(folder, {"mods/hard"});
    // The seven characters are "1", a tab, "hard" and a tab. hard in the first place shows that
    // lives was not taken over from the remains.
    EXPECT_EQ(run(folder, {"mod", "list", "archive.arc"}).output.substr(0, 7), "1\thard\t");
    ASSERT_EQ(run(folder, {"mod", "restore", "archive.arc"}).exit_code, 0);
    EXPECT_EQ(read_file(folder / "archive.arc"), packed(base_files));
    EXPECT_FALSE(fs::exists(folder / "archive.arc.mods"));
}

// The README's own round on a modded game: an edit by hand, then the advice
// that a mod command gives. The original must survive it.
TEST(VelarcModSafety, AnEditByHandIsToldFromAGameUpdate)
{
    ScratchFolder folder;
    set_up(folder);
    install(folder, {"mods/lives", "mods/hard"});
    const std::string modded = read_file(folder / "archive.arc");
    fs::create_directory(folder / "work");
    // Neither mod supplies readme.txt, so after the edit both of the mods' entries are still in
    // the game: level1.cfg and speed.cfg, hence 2 of 2.
    write_file(folder / "work" / "readme.txt", "my readme\n");
    // velarc's other commands keep off a modded game unless forced.
    ToolRun done = run(folder, {"update", "archive.arc", "work"});
    EXPECT_EQ(done.exit_code, 1);
    EXPECT_EQ(done.errors,
              lines("velarc: archive.arc: velarc mod manages its mods; change them with velarc mod, or "
                    "give --force (velarc mod then finds the archive changed and asks for a rebase)\n"));
    EXPECT_EQ(read_file(folder / "archive.arc"), modded);
    done = run(folder, {"update", "--force", "archive.arc", "work"});
    ASSERT_EQ(done.exit_code, 0) << done.errors;
    // The game with the mods and the edit in it, which the refused commands below must leave
    // alone.
    const std::string edited = read_file(folder / "archive.arc");

    // With all of the mods' entries still there velarc takes the change for an edit. Installing
    // would write the game anew and drop that edit, so it stops and points to restore.
    done = run(folder, {"mod", "install", "archive.arc", "mods/lives"});
    EXPECT_EQ(done.exit_code, 2);
    EXPECT_EQ(done.errors,
              lines("velarc: archive.arc: changed since velarc last wrote it, but still holds the mods' "
                    "entries (2 of 2): an edit, not a game update?; velarc mod restore archive.arc "
                    "gives the original back, without the edit\n"));
    // A rebase here would keep a game with the mods' entries in it as the original, and the real
    // one would be lost.
    done = run(folder, {"mod", "rebase", "archive.arc"});
    EXPECT_EQ(done.exit_code, 1);
    EXPECT_EQ(done.errors,
              lines("velarc: archive.arc: still holds the mods' entries (2 of 2); this looks like an "
                    "edit, not a game update: velarc mod restore archive.arc gives the original back\n"));
    EXPECT_EQ(read_file(folder / "archive.arc"), edited);
    // The two refusals did not touch the kept original, which the restore below needs.
    EXPECT_EQ(kept_original(folder / "archive.arc.mods"), packed(base_files));

    // No --force is needed, as the mods' entries are all in place; what is lost is the edit, and
    // the message says so.
    done = run(folder, {"mod", "restore", "archive.arc"});
    ASSERT_EQ(done.exit_code, 0) << done.errors;
    EXPECT_EQ(done.errors,
              lines("velarc: archive.arc: dropped what was changed in it since velarc last wrote it; it "
                    "is the original again\n"));
    EXPECT_EQ(read_file(folder / "archive.arc"), packed(base_files));
}

TEST(VelarcModSafety, AGameHoldingTheModsInPartNeedsForce)
{
    ScratchFolder folder;
    set_up(folder);
    install(folder, {"mods/lives", "mods/hard"});
    // hard's speed.cfg still in, its level1.cfg gone: neither an edit nor an update alone.
    write_file(
        folder / "archive.arc",
        packed({{"level1.cfg", "lives=5\n"}, {"readme.txt", "the game\n"}, {"speed.cfg", "speed=2\n"}}));
    // Of the two entries that the mods put in, speed.cfg has hard's bytes and level1.cfg has
    // "lives=5" where hard gave "lives=1", so 1 of 2 is held.
    const std::string mixed = read_file(folder / "archive.arc");
    // Either command could be the wrong one: rebase would keep a mod's entry in the original, and
    // restore could throw an update away. Both stop and name the two ways on.
    for (const char* command : {"rebase", "restore"}) {
        const ToolRun done = run(folder, {"mod", command, "archive.arc"});
        EXPECT_EQ(done.exit_code, 1) << command;
        EXPECT_EQ(
            done.errors,
            lines("velarc: archive.arc: changed since velarc last wrote it, and holds the mods' entries only "
                  "in "
                  "part (1 of 2; not \"level1.cfg\"): velarc mod rebase --force archive.arc takes it as the "
                  "new original, velarc mod restore --force archive.arc gives the original back\n"))
            << command;
        EXPECT_EQ(read_file(folder / "archive.arc"), mixed);
    }
    // --force settles it for the old original, and what was changed in the game is dropped.
    const ToolRun done = run(folder, {"mod", "restore", "--force", "archive.arc"});
    ASSERT_EQ(done.exit_code, 0) << done.errors;
    EXPECT_EQ(read_file(folder / "archive.arc"), packed(base_files));
}

TEST(VelarcModSafety, ARebaseKeepsTheOriginalItReplacedUntilTheNextChange)
{
    ScratchFolder folder;
    set_up(folder);
    install(folder, {"mods/lives"});
    // level1.cfg has neither the old game's bytes nor the mod's, so no entry of lives is left in
    // the file and the rebase needs no --force.
    const Files updated = {{"level1.cfg", "lives=4\n"}, {"readme.txt", "the game, 1.1\n"}};
    write_file(folder / "archive.arc", packed(updated));
    ToolRun done = run(folder, {"mod", "rebase", "archive.arc"});
    ASSERT_EQ(done.exit_code, 0) << done.errors;
    // Kept to show further down that a rebase after an undo gives the very same file.
    const std::string rebased = read_file(folder / "archive.arc");
    done = run(folder, {"mod", "list", "archive.arc"});
    EXPECT_NE(
        done.errors.find("note: the original before the last rebase is kept until the next change; velarc "
                         "mod rebase --undo archive.arc brings it back"),
        std::string::npos)
        << done.errors;

    // Undone: GAME as it was before the rebase, the old original kept again.
    done = run(folder, {"mod", "rebase", "--undo", "archive.arc"});
    // The undo takes back the rebase and not the update: the game is the updated one without mods,
    // and the state is again the one on the old original.
    ASSERT_EQ(done.exit_code, 0) << done.errors;
    EXPECT_EQ(read_file(folder / "archive.arc"), packed(updated));
    EXPECT_EQ(kept_original(folder / "archive.arc.mods"), packed(base_files));
    // There is one step to go back and it was just used, so a second undo finds nothing.
    done = run(folder, {"mod", "rebase", "--undo", "archive.arc"});
    EXPECT_EQ(done.exit_code, 1);
    EXPECT_TRUE(done.errors.starts_with("velarc: archive.arc: no rebase to undo")) << done.errors;

    // Rebased again, then another change: the old original goes.
    ASSERT_EQ(run(folder, {"mod", "rebase", "archive.arc"}).exit_code, 0);
    // The same update and the same mods give the same bytes as the first time.
    EXPECT_EQ(read_file(folder / "archive.arc"), rebased);
    // Installing hard is the next change, at which the original from before the rebase is given
    // up; the undo after it has to fail.
    install(folder, {"mods/hard"});
    done = run(folder, {"mod", "rebase", "--undo", "archive.arc"});
    EXPECT_EQ(done.exit_code, 1);
    ASSERT_EQ(run(folder, {"mod", "restore", "archive.arc"}).exit_code, 0);
    // From here on the update is the original to go back to.
    EXPECT_EQ(read_file(folder / "archive.arc"), packed(updated));
}

TEST(VelarcModSafety, VelarcsOtherCommandsKeepOffAModdedGame)
{
    ScratchFolder folder;
    set_up(folder);
    install(folder, {"mods/lives"});
    // A file for the commands below to put in; it belongs to no mod.
    write_file(folder / "new.txt", "new");
    const std::string modded = read_file(folder / "archive.arc");
    const std::string refusal =
        lines("velarc: archive.arc: velarc mod manages its mods; change them with velarc mod, "
              "or give --force (velarc mod then finds the archive changed and asks for a "
              "rebase)\n");
    // Each of these would write archive.arc. create would replace the whole file, and overlay
    // names it both as a source and, after -o, as the output.
    const std::vector<std::vector<std::string>> commands = {
        {"replace", "archive.arc", "level1.cfg", "new.txt"},
        {"add", "archive.arc", "new.txt"},
        {"remove", "archive.arc", "readme.txt"},
        {"rename", "archive.arc", "readme.txt", "readme.htm"},
        {"create", "archive.arc", "new.txt"},
        {"overlay", "-o", "archive.arc", "archive.arc", "mods/hard"},
    };
    for (const auto& words : commands) {
        ToolRun done = run(folder, words);
        EXPECT_EQ(done.exit_code, 1) << words[0];
        EXPECT_EQ(done.errors, refusal) << words[0];
        EXPECT_EQ(read_file(folder / "archive.arc"), modded) << words[0];
        // A refused command must not leave its lock behind, or the next one would find the game
        // taken.
        EXPECT_FALSE(fs::exists(folder / "archive.arc.lock")) << words[0];
    }
    // The first command, replace, is run again with --force straight after its name. The others
    // are not tried with it.
    std::vector<std::string> forced = commands[0];
    forced.insert(forced.begin() + 1, "--force");
    ToolRun done = run(folder, forced);
    EXPECT_EQ(done.exit_code, 0) << done.errors;
    // That it differs is enough here: the forced command did write to the modded game.
    EXPECT_NE(read_file(folder / "archive.arc"), modded);
}

// A kill at any moment of repair and of rebase --undo: GAME old or new, and
// the same command again finishes the work.
TEST(VelarcModSafety, AKillDuringRepairOrUndoLosesNothing)
{
    if (tools().windows)
        GTEST_SKIP() << "the runs in the background are started natively";
    // An entry of 4 MiB makes the commands run long enough for a kill to land in the middle of
    // one.
    const Files base = {{"level1.cfg", "lives=3\n"}, {"big.dat", varied_bytes(7, 4 << 20)}};
    const Files updated = {{"level1.cfg", "lives=4\n"}, {"big.dat", varied_bytes(8, 4 << 20)}};
    // A fixed seed gives the same sequence of delays on each run, though not the same moment
    // within velarc.
    std::mt19937 random(32);
    // The rounds are bounded by time and not by number, so a slow machine does fewer of them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int kills = 0;
    for (int round = 0; std::chrono::steady_clock::now() < deadline; ++round) {
        // Even rounds kill a repair and odd ones an undo, so both are covered as the rounds go on.
        const bool repairing = round % 2 == 0;
        ScratchFolder folder;
        set_up(folder);
        // Puts the large game in place of the small one from set_up before any mod is installed.
        write_file(folder / "archive.arc", packed(base));
        install(folder, {"mods/lives", "mods/hard"});
        const std::string modded = read_file(folder / "archive.arc");
        if (repairing) {
            // Without its state the game is what repair is for; the original and the copies are
            // still there to rebuild it from.
            fs::remove(folder / "archive.arc.mods" / "state.json");
        } else {
            // An undo needs a finished rebase, so the game is updated and rebased first.
            write_file(folder / "archive.arc", packed(updated));
            ASSERT_EQ(run(folder, {"mod", "rebase", "archive.arc"}).exit_code, 0);
        }
        // The game just before the command that is killed: with the mods on the first original for
        // a repair, with the mods on the update for an undo.
        const std::string old_game = read_file(folder / "archive.arc");
        const std::vector<std::string> words =
            repairing ? std::vector<std::string>{"mod", "repair", "archive.arc"}
                      : std::vector<std::string>{"mod", "rebase", "--undo", "archive.arc"};
        const pid_t pid = start_velarc(words, folder.path());
        // A delay below 30 ms, so that the kills are spread from the start of a run to its end or
        // beyond.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
        ::kill(pid, SIGKILL);
        // The process has to be gone before its files are looked at. Until this call its id stays
        // taken, so the kill cannot have hit another process.
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A run that finished before the kill came ends normally and is not counted.
        kills += WIFSIGNALED(status) ? 1 : 0;
        // The killed run's lock, which the next command removes, saying so.
        const bool lock_left = fs::exists(folder / "archive.arc.lock");
        const std::string game = read_file(folder / "archive.arc");
        // repair does not change the game, so there old and new are the same bytes; an undo ends
        // with the plain updated game.
        const std::string new_game = repairing ? modded : packed(updated);
        // Compared inside EXPECT_TRUE so that a failure does not print megabytes of archive.
        EXPECT_TRUE(game == old_game || game == new_game) << repairing << " round " << round;
        const ToolRun again = run(folder, words);
        // If the undo was complete before the kill, the second one has nothing to undo and ends
        // with 1. A repair has to end with 0 in either case.
        EXPECT_TRUE(again.exit_code == 0 || (!repairing && again.exit_code == 1)) << again.errors;
        // The message must appear exactly when a lock was there: none may be passed over in
        // silence, and none made up.
        EXPECT_EQ(
            again.errors.starts_with("velarc: archive.arc: removed the lock that a stopped velarc left\n"),
            lock_left)
            << again.errors;
        EXPECT_TRUE(read_file(folder / "archive.arc") == new_game) << repairing << " round " << round;
        // The original before the mods is there to go back to.
        if (!repairing)
            write_file(folder / "archive.arc", modded); // as before the game update
        // After an undo the state records the first original with both mods, so the game was put
        // back to that form above, and restore finds it as velarc last wrote it. After a repair it
        // is so already.
        const ToolRun restored = run(folder, {"mod", "restore", "archive.arc"});
        EXPECT_EQ(restored.exit_code, 0) << repairing << " round " << round << ": " << restored.errors;
        EXPECT_TRUE(read_file(folder / "archive.arc") == packed(base)) << repairing << " round " << round;
        // Stops at the first failure, as further rounds would just repeat it until the time is up.
        if (::testing::Test::HasFailure())
            break;
    }
    // If each run had finished before its kill, the checks above would have shown nothing, so at
    // least one must have been cut off.
    EXPECT_GT(kills, 0) << "no kill came while a command ran";
}

// On Windows a kept copy is open while the change runs: a second mod of the
// same bytes reuses it instead of replacing it.
TEST(VelarcModSafety, TwoModsOfTheSameBytesAreBothInstalled)
{
    ScratchFolder folder;
    set_up(folder);
    fs::create_directories(folder / "mods" / "twin");
    // The same name and bytes as the file of lives, so the copies of the two mods are the same as
    // well.
    write_file(folder / "mods" / "twin" / "level1.cfg", "lives=9\n");
    install(folder, {"mods/lives", "mods/twin"});
    // Another change while two mods share one copy, which must not disturb it.
    install(folder, {"mods/hard"});
    std::vector<std::string> copies;
    for (const std::string& name : names_in(folder / "archive.arc.mods"))
        if (name.starts_with("mod-"))
            copies.push_back(name);
    // Three mods are installed but two copies are kept, one for lives and twin together and one
    // for hard.
    EXPECT_EQ(copies.size(), 2U);
    // twin still needs the copy that lives used, so uninstalling lives must not delete it.
    ASSERT_EQ(run(folder, {"mod", "uninstall", "archive.arc", "lives", "hard"}).exit_code, 0);
    // level1.cfg has the mod's bytes still, now by way of twin alone, and speed.cfg went with
    // hard.
    EXPECT_EQ(read_file(folder / "archive.arc"),
              packed({{"level1.cfg", "lives=9\n"}, base_files[1], base_files[2]}));
    ASSERT_EQ(run(folder, {"mod", "restore", "archive.arc"}).exit_code, 0);
    EXPECT_EQ(read_file(folder / "archive.arc"), packed(base_files));
}

// A folder mod whose files together pass 2 GiB has no copy that could hold
// them: it is refused before anything is written, not kept with offsets
// that wrap.
TEST(VelarcModSafety, AFolderModTooLargeForItsCopyIsRefused)
{
    ScratchFolder folder;
    set_up(folder);
    fs::create_directories(folder / "mods" / "huge");
    // This one is 1 GiB and 1 MiB and the next 1 GiB, together 2 GiB and 1 MiB. Neither passes the
    // limit by itself, so it has to be the sum that is checked. The files are sparse and take
    // little room on the disk.
    write_sparse_file(folder / "mods" / "huge" / "a.bin", "a", (std::uintmax_t{1} << 30) + (1U << 20));
    write_sparse_file(folder / "mods" / "huge" / "b.bin", "b", std::uintmax_t{1} << 30);
    const ToolRun refused = run(folder, {"mod", "install", "archive.arc", "mods/huge"});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.errors.find("velarc: mods/huge: the new archive would reach 2 GiB, more than a 32-bit "
                                  "position can reach"),
              std::string::npos)
        << refused.errors;
    EXPECT_EQ(read_file(folder / "archive.arc"), packed(base_files));
    // The size was refused before even the state folder was made, so there is nothing to clean up.
    EXPECT_FALSE(fs::exists(folder / "archive.arc.mods"));
}

} // namespace
