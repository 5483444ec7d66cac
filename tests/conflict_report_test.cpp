/*
 * Checks how an overlay plan is reported, both as text lines and as JSON. The tests build small
 * entries in memory, pass them through plan_overlay, and compare what conflict_lines and
 * conflict_json make of the plan with literal results. Most share one plan and one list of mod
 * names, which must stay in the same order because the names are matched to the mods by position.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "engine/conflict_report.h"

namespace {

// Only the encoded name, size and SHA-256 digest go into the entry, so equal content gives equal
// size and digest.
SourceEntry entry(const std::string& name, const std::string& content)
{
    Sha256 hash;
    hash.update(std::as_bytes(std::span(content.data(), content.size())));
    return {encode_name_field(name), static_cast<std::uint32_t>(content.size()), hash.finish()};
}

// Three mods over a two-entry base: one entry that all three change, one that
// two supply alike, two that three mods add, one of them alike.
const std::vector<std::string> mod_names = {"textures", "music", "esc\x1b[31m"};

OverlayPlan example_plan()
{
    // Names differ in case on purpose: a.txt must meet A.TXT, and the reports keep the base's
    // spelling.
    const std::vector<SourceEntry> base = {entry("A.TXT", "a"), entry("b.txt", "b")};
    const std::vector<std::vector<SourceEntry>> mods = {
        {entry("a.txt", "1"), entry("New.dat", "N"), entry("same.txt", "S")},
        {entry("a.txt", "2"), entry("same.txt", "S"), entry("b.txt", "B")},
        {entry("a.txt", "3"), entry("SAME.TXT", "S")},
    };
    return plan_overlay(base, mods);
}

TEST(ConflictLines, ListEverySupplierInLoadOrderAndTheWinner)
{
    // The escape byte in the third name must come out as the visible characters \x1b, not reach a
    // terminal raw.
    EXPECT_EQ(conflict_lines(example_plan(), mod_names, false),
              "A.TXT: textures, music, esc\\x1b[31m -> esc\\x1b[31m wins\n");
}

TEST(ConflictLines, TellTheSameBytesInTheirPlaceWhenAsked)
{
    EXPECT_EQ(conflict_lines(example_plan(), mod_names, true),
              "A.TXT: textures, music, esc\\x1b[31m -> esc\\x1b[31m wins\n"
              "same.txt: same bytes in textures, music and esc\\x1b[31m\n");
}

TEST(ConflictLines, AreNoneWithoutSharedNames)
{
    // Each entry has a single supplier, so even with same bytes asked for the text is empty.
    const std::vector<std::vector<SourceEntry>> mods = {{entry("a", "1")}, {entry("b", "2")}};
    EXPECT_EQ(conflict_lines(plan_overlay({}, mods), std::vector<std::string>{"one", "two"}, true), "");
}

TEST(ConflictJson, ReadsBackAsTheModsTheConflictsTheSameBytesAndTheAddedEntries)
{
    const nlohmann::json report = nlohmann::json::parse(conflict_json(example_plan(), mod_names).dump());
    EXPECT_EQ(report, nlohmann::json::parse(R"({
        "mods": [
            {"name": "textures", "supplies": 3, "wins": 1, "replaces": 1, "adds": 2, "same_as_game": 0},
            {"name": "music", "supplies": 3, "wins": 1, "replaces": 2, "adds": 1, "same_as_game": 0},
            {"name": "esc\u001b[31m", "supplies": 2, "wins": 2, "replaces": 1, "adds": 1, "same_as_game": 0}
        ],
        "conflicts": [
            {"entry": "A.TXT", "suppliers": ["textures", "music", "esc\u001b[31m"], "winner": "esc\u001b[31m"}
        ],
        "same_bytes": [
            {"entry": "same.txt", "suppliers": ["textures", "music", "esc\u001b[31m"]}
        ],
        "added": [
            {"entry": "New.dat", "mod": "textures"},
            {"entry": "same.txt", "mod": "esc\u001b[31m"}
        ]
    })"));
    // The keys in one order, for people who read the text.
    const nlohmann::ordered_json ordered = conflict_json(example_plan(), mod_names);
    // Plain nlohmann::json sorts its keys, so the comparison above cannot notice their order;
    // ordered_json keeps it.
    std::vector<std::string> keys;
    for (const auto& item : ordered.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"mods", "conflicts", "same_bytes", "added"}));
}

TEST(ConflictJson, GivesNamesOutsideUtf8AsText)
{
    // A lone 0xE9 is not valid UTF-8, and dump() throws on such a string by default, so the name
    // must be converted to C3 A9 beforehand.
    const std::vector<std::vector<SourceEntry>> mods = {{entry("caf\xe9", "1")}};
    const nlohmann::json report =
        nlohmann::json::parse(conflict_json(plan_overlay({}, mods), std::vector<std::string>{"m"}).dump());
    EXPECT_EQ(report["added"][0]["entry"], "caf\xc3\xa9");
}

} // namespace
