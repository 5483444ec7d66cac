/*
 * Checks how the record of installed mods is written as JSON, read back, compared with the game's
 * archive and used to find leftover files, and how the mod list itself is edited. The helpers
 * build one fixed state out of digests that repeat a single digit, so a value in the expected text
 * can be traced to its source by eye. Tests alter their own copies of that state or list, so none
 * depends on another having run. Calls that can refuse report through a string, which is compared
 * word for word, so rewording a message means changing the tables here.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/mods/state.h"

namespace {

// A digest of 64 times the digit.
Sha256Digest digest(char digit)
{
    // The result is dereferenced unchecked, so the digit has to be one that sha256_from_hex
    // accepts; the callers here pass decimal digits.
    return *sha256_from_hex(std::string(64, digit));
}

// Builds an entry whose parts agree with each other: the copy's file name carries the first 16 hex
// digits of its digest, the form kept_file_name gives. mod("b", '7') is stored as
// mod-7777777777777777.arc with a digest of 64 sevens. The size is 40 whatever the digit.
InstalledMod mod(const std::string& name, char digit = '5')
{
    return {name,
            "/home/ann/mods/" + name + ".arc",
            {"mod-" + std::string(16, digit) + ".arc", {40, digest(digit)}}};
}

// The previous sum equals the original's, 1000 bytes of digest 1, while the written one is 1200
// bytes of digest 4. The CheckGame cases rely on those two being different. The values are given
// by position, so they have to follow the order of ModState's members.
ModState example_state()
{
    return {{"original-1111111111111111.arc", {1000, digest('1')}},
            {mod("hd-textures", '2'), mod("quiet-music", '3')},
            {1200, digest('4')},
            FileSum{1000, digest('1')},
            std::nullopt,
            std::nullopt,
            std::nullopt,
            false};
}

// Keeps the list's order, so comparing the result checks the load order without spelling out
// sources and digests.
std::vector<std::string> names(const std::vector<InstalledMod>& mods)
{
    std::vector<std::string> names;
    for (const InstalledMod& installed : mods)
        names.push_back(installed.name);
    return names;
}

// The comparison is exact, down to key order, the two-space indent and the final newline. The
// optional members left unset and the false flag at the end of the example must leave no key in
// the text.
TEST(StateText, WritesEveryFieldInOneOrderAsPrettyJson)
{
    // h1 appears twice below because the original and the previous archive have the same digest.
    const std::string h1(64, '1'), h2(64, '2'), h3(64, '3'), h4(64, '4');
    EXPECT_EQ(state_text(example_state()), R"({
  "version": 1,
  "original": {
    "file": "original-1111111111111111.arc",
    "size": 1000,
    "sha256": ")" + h1 + R"("
  },
  "mods": [
    {
      "name": "hd-textures",
      "source": "/home/ann/mods/hd-textures.arc",
      "copy": {
        "file": "mod-2222222222222222.arc",
        "size": 40,
        "sha256": ")" + h2 + R"("
      }
    },
    {
      "name": "quiet-music",
      "source": "/home/ann/mods/quiet-music.arc",
      "copy": {
        "file": "mod-3333333333333333.arc",
        "size": 40,
        "sha256": ")" + h3 + R"("
      }
    }
  ],
  "written": {
    "size": 1200,
    "sha256": ")" + h4 + R"("
  },
  "previous": {
    "size": 1000,
    "sha256": ")" + h1 + R"("
  }
}
)");
}

// Writing and then reading must give an equal state, both with the optional parts and without
// them.
TEST(ReadState, ReadsBackWhatStateTextWrites)
{
    ModState without_previous = example_state();
    without_previous.previous.reset();
    // Copied from the state that already lacks a previous sum, so this one has neither a previous
    // sum nor mods.
    ModState without_mods = without_previous;
    without_mods.mods.clear();
    // Quotes, backslashes and non-ASCII letters need correct escaping, and the largest 64-bit size
    // would not survive a detour through a signed integer or a double.
    ModState unusual = example_state();
    unusual.mods[0].name = "été \"x\"";
    unusual.mods[0].source = "C:\\Mods\\été.arc";
    unusual.written.size = UINT64_MAX;
    ModState rebased = example_state();
    // The old original has to be saved before its file name changes on the next line. In the other
    // order both would carry the new name, and a reader that mixed them up would still pass.
    rebased.before_rebase = BeforeRebase{rebased.original, rebased.written};
    rebased.original.file = "original-8888888888888888.arc";
    for (const ModState& state : {example_state(), without_previous, without_mods, unusual, rebased}) {
        std::string problem;
        const std::optional<ModState> read = read_state(state_text(state), problem);
        // Asserted rather than expected, because the next check dereferences the result.
        ASSERT_TRUE(read) << problem;
        EXPECT_EQ(*read, state);
        EXPECT_EQ(problem, "");
    }
}

// One way to damage a good state, with the exact message it must bring.
struct Refusal {
    // Edits the parsed document in place and may replace it altogether, as the first case does
    // with an array.
    std::function<void(nlohmann::json&)> edit;
    std::string problem;
};

TEST(ReadState, RefusesEachDamageWithWhereItIs)
{
    using nlohmann::json;
    // Each edit does one kind of damage, so the message can only come from that. A repeated mod
    // name is reported at the later entry, with the index of the earlier one. A "previous" of null
    // is refused, although leaving the key out is allowed.
    const Refusal refusals[] = {
        {[](json& state) { state = json::array(); }, "not a JSON object"},
        {[](json& state) { state.erase("version"); }, R"(no "version")"},
        {[](json& state) { state["version"] = "1"; }, R"("version" is not a whole number)"},
        {[](json& state) { state["version"] = 2; },
         "version 2, which this velarc does not know (it knows version 1)"},
        {[](json& state) { state.erase("original"); }, R"(no "original")"},
        {[](json& state) { state["original"] = 5; }, R"("original" is not an object)"},
        {[](json& state) { state["original"].erase("file"); }, R"("original" has no "file")"},
        {[](json& state) { state["original"]["file"] = "../game.arc"; },
         R"("original"."file" is not the name of a file in the folder)"},
        {[](json& state) { state["original"]["file"] = ".."; },
         R"("original"."file" is not the name of a file in the folder)"},
        {[](json& state) { state["original"]["file"] = "nul.arc"; },
         R"("original"."file" is not the name of a file in the folder)"},
        {[](json& state) { state["original"]["size"] = -1; },
         R"("original"."size" is not a whole number of bytes)"},
        {[](json& state) { state["original"]["size"] = 1.5; },
         R"("original"."size" is not a whole number of bytes)"},
        {[](json& state) { state["original"]["sha256"] = std::string(64, 'A'); },
         R"("original"."sha256" is not 64 lowercase hexadecimal digits)"},
        {[](json& state) { state["original"]["sha256"] = 1; }, R"("original"."sha256" is not a string)"},
        {[](json& state) { state["mods"] = json::object(); }, R"("mods" is not a list)"},
        {[](json& state) { state["mods"][0] = "hd-textures"; }, R"("mods"[0] is not an object)"},
        {[](json& state) { state["mods"][0].erase("name"); }, R"("mods"[0] has no "name")"},
        {[](json& state) { state["mods"][0]["name"] = ""; }, R"("mods"[0]."name" is empty)"},
        {[](json& state) { state["mods"][0]["source"] = 3; }, R"("mods"[0]."source" is not a string)"},
        {[](json& state) { state["mods"][1]["copy"].erase("sha256"); },
         R"("mods"[1]."copy" has no "sha256")"},
        {[](json& state) { state["mods"][1]["copy"]["file"] = "a/b.arc"; },
         R"("mods"[1]."copy"."file" is not the name of a file in the folder)"},
        {[](json& state) { state["mods"][1]["name"] = "hd-textures"; },
         R"("mods"[1]."name" is the name of "mods"[0] too)"},
        {[](json& state) { state.erase("written"); }, R"(no "written")"},
        {[](json& state) { state["written"].erase("size"); }, R"("written" has no "size")"},
        {[](json& state) { state["previous"] = nullptr; }, R"("previous" is not an object)"},
    };
    for (const auto& [edit, problem] : refusals) {
        // Parsed afresh for each case, so that one edit does not carry over into the next.
        json state = json::parse(state_text(example_state()));
        edit(state);
        std::string told;
        // read_state takes text, so the edited document is written out again first.
        EXPECT_FALSE(read_state(state.dump(2), told)) << problem;
        EXPECT_EQ(told, problem);
    }
}

TEST(ReadState, RefusesTextThatIsNotJsonWithItsLine)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "not valid JSON (line 1)"},
        {"{", "not valid JSON (line 1)"},
        {"{\n  \"version\": 1,\n  \"original\": }\n", "not valid JSON (line 3)"},
        {state_text(example_state()) + "x", "not valid JSON (line 37)"},
    };
    for (const auto& [text, problem] : cases) {
        std::string told;
        EXPECT_FALSE(read_state(text, told)) << text;
        EXPECT_EQ(told, problem) << text;
    }
}

// An archive matches a recorded sum only when both size and digest agree.
TEST(CheckGame, TellsTheWrittenArchiveThePreviousOneAndAnyOther)
{
    const ModState state = example_state();
    ModState settled = state;
    settled.previous.reset();
    // Each of these two shares one half with the written sum, the size 1200 here and digest 4 in
    // the next, so a check that looked at only one half would fail.
    const FileSum other_bytes{1200, digest('9')};
    const FileSum other_size{1201, digest('4')};
    // The original's sum is "interrupted" while it is also the recorded previous sum, and
    // "changed" once that record is gone, as the last case shows.
    const std::tuple<const ModState*, FileSum, GameCheck> cases[] = {
        {&state, state.written, GameCheck::consistent},
        {&state, *state.previous, GameCheck::interrupted},
        {&state, other_bytes, GameCheck::changed},
        {&state, other_size, GameCheck::changed},
        {&settled, settled.written, GameCheck::consistent},
        {&settled, state.original.sum, GameCheck::changed},
    };
    for (const auto& [checked, game, verdict] : cases)
        EXPECT_EQ(check_game(*checked, game), verdict) << game.size << " " << sha256_hex(game.sha256);
}

TEST(KeptFileName, NamesTheKindAndTheContent)
{
    // 16 distinct digits and 48 zeros make up the 64; only the first 16 may appear in the file
    // name.
    const Sha256Digest sha256 = *sha256_from_hex("0123456789abcdef" + std::string(48, '0'));
    EXPECT_EQ(kept_file_name("original", sha256), "original-0123456789abcdef.arc");
    EXPECT_EQ(kept_file_name("mod", sha256), "mod-0123456789abcdef.arc");
}

TEST(LeftoverFiles, AreVelarcsFilesThatTheStateDoesNotName)
{
    // A player's own files there (notes, downloads, look-alikes of velarc's
    // names) are never leftovers: velarc removes only what it made.
    const std::vector<std::string> folder = {"mod-3333333333333333.arc",
                                             "state.json.tmp",
                                             "state.json",
                                             "original-1111111111111111.arc",
                                             "mod-9999999999999999.arc",
                                             "original-8888888888888888.arc",
                                             "mod-2222222222222222.arc",
                                             "notes.txt",
                                             "mod-1234.arc",
                                             "mod-ABCDEF0123456789.arc",
                                             ".velarc-mods",
                                             "mod.tmp"};
    // The result keeps the folder's order. mod-1234.arc is too short and mod-ABCDEF0123456789.arc
    // has capitals, so neither has the form of a kept name, and both stay.
    EXPECT_EQ(leftover_files(example_state(), folder),
              (std::vector<std::string>{"state.json.tmp", "mod-9999999999999999.arc",
                                        "original-8888888888888888.arc", "mod.tmp"}));
    ModState rebased = example_state();
    // The original from before a rebase counts as named by the state, so
    // original-8888888888888888.arc drops out of the leftovers. Only its file name matters here,
    // hence the empty sums.
    rebased.before_rebase = BeforeRebase{{"original-8888888888888888.arc", {}}, {}};
    EXPECT_EQ(leftover_files(rebased, folder),
              (std::vector<std::string>{"state.json.tmp", "mod-9999999999999999.arc", "mod.tmp"}));
}

// One ending is dropped, so two.arc.arc becomes two.arc, and a name that is nothing but .arc stays
// whole instead of becoming empty. The single byte E9 comes out as the UTF-8 pair C3 A9.
TEST(ModName, DropsAFinalArcInAnyCase)
{
    const std::pair<std::string, std::string> cases[] = {
        {"hd-textures.arc", "hd-textures"}, {"HD.ARC", "HD"}, {"music.Arc", "music"}, {"folder", "folder"},
        {"two.arc.arc", "two.arc"},         {".arc", ".arc"}, {"arc", "arc"},         {"x.arcs", "x.arcs"},
        {"caf\xe9.arc", "caf\xc3\xa9"},
    };
    for (const auto& [file_name, name] : cases)
        EXPECT_EQ(mod_name(file_name), name) << file_name;
}

TEST(InstallMod, PutsANewModLastAndAModOfAnInstalledNameInItsPlace)
{
    std::vector<InstalledMod> mods = {mod("a"), mod("b"), mod("c")};
    std::string problem;
    EXPECT_TRUE(install_mod(mods, mod("d"), false, problem));
    EXPECT_EQ(names(mods), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_TRUE(install_mod(mods, mod("b", '7'), false, problem));
    EXPECT_EQ(names(mods), (std::vector<std::string>{"a", "b", "c", "d"}));
    // The whole entry is replaced, its digest and copy included, while the mod keeps its second
    // place.
    EXPECT_EQ(mods[1], mod("b", '7'));
}

struct ListCase {
    std::vector<std::string> names;
    // For a refused call this is the starting list a, b, c, because a refusal must leave the list
    // untouched. It is empty where every mod is uninstalled.
    std::vector<std::string> after; // the load order, or empty with the problem
    // Empty when the call is expected to succeed; the loops derive the expected return value from
    // that.
    std::string problem;
};

// Naming a mod twice does no harm, and "A" finds "a". With "a" and "x" given, the unknown "x"
// stops the whole call, so "a" stays installed too.
TEST(UninstallMods, TakesInstalledNamesAndRefusesOthers)
{
    const ListCase cases[] = {
        {{"b"}, {"a", "c"}, ""},
        {{"c", "a"}, {"b"}, ""},
        {{"a", "a"}, {"b", "c"}, ""},
        {{"a", "b", "c"}, {}, ""},
        {{"a", "x"}, {"a", "b", "c"}, R"(no mod named "x" is installed (installed: a, b, c))"},
        {{"A"}, {"b", "c"}, ""},
    };
    for (const auto& [given, after, problem] : cases) {
        std::vector<InstalledMod> mods = {mod("a"), mod("b"), mod("c")};
        std::string told;
        EXPECT_EQ(uninstall_mods(mods, given, told), problem.empty()) << problem;
        EXPECT_EQ(told, problem);
        EXPECT_EQ(names(mods), after) << problem;
    }
}

// The new order must name each installed mod exactly once. When several are left out, the first in
// the current order is reported: an empty order names only "a".
TEST(OrderMods, TakesEveryInstalledModOnce)
{
    const ListCase cases[] = {
        {{"c", "a", "b"}, {"c", "a", "b"}, ""},
        {{"a", "b", "c"}, {"a", "b", "c"}, ""},
        {{"c", "a"}, {"a", "b", "c"}, R"(the order leaves out "b" (name every installed mod once))"},
        {{"c", "a", "b", "a"}, {"a", "b", "c"}, R"("a" is named twice)"},
        {{"c", "a", "x", "b"}, {"a", "b", "c"}, R"(no mod named "x" is installed (installed: a, b, c))"},
        {{}, {"a", "b", "c"}, R"(the order leaves out "a" (name every installed mod once))"},
    };
    for (const auto& [given, after, problem] : cases) {
        // Rebuilt for each case, since a successful call reorders the list in place.
        std::vector<InstalledMod> mods = {mod("a"), mod("b"), mod("c")};
        std::string told;
        EXPECT_EQ(order_mods(mods, given, told), problem.empty()) << problem;
        EXPECT_EQ(told, problem);
        EXPECT_EQ(names(mods), after) << problem;
    }
}

} // namespace
