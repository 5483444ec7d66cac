/*
 * Checks plan_overlay against a deliberately simple second implementation of the same rules. The
 * sample base and mods are turned into SourceEntry lists for the planner, while last_wins lays the
 * same data down entry by entry; expect_model then compares directory, counts, shared entries and
 * conflict verdict. Both sides name a mod by its position in the load order, so the order vector
 * is needed to get back to an index in mods. The first test runs this over each subset and
 * permutation of the mods, and the other two pin name fields, counts and the same-bytes rule with
 * literal expectations.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "archive/verdict.h"
#include "engine/overlay_plan.h"

namespace {

struct Bytes {
    std::string name;
    std::string content;
    // When false, the entry goes to the planner without a hash, so its content must count as
    // different from all others, even from equal text.
    bool hashed = true;
};

SourceEntry source_entry(const Bytes& bytes)
{
    // The size is filled in even for an unhashed entry; the hash alone keeps its initial value.
    SourceEntry entry{encode_name_field(bytes.name), static_cast<std::uint32_t>(bytes.content.size()), {}};
    if (bytes.hashed) {
        Sha256 hash;
        hash.update(std::as_bytes(std::span(bytes.content.data(), bytes.content.size())));
        entry.sha256 = hash.finish();
    }
    return entry;
}

std::vector<SourceEntry> source_entries(const std::vector<Bytes>& entries)
{
    std::vector<SourceEntry> sources;
    for (const Bytes& bytes : entries)
        sources.push_back(source_entry(bytes));
    return sources;
}

// Two entries of one name in the base, names in other cases and a name
// field that a mod would cut; mods that conflict, agree, add the same name,
// give an entry the base's own bytes, and one whose bytes were not hashed.
const std::vector<Bytes> base = {
    {"a.txt", "A0"},   {"B.TXT", "B0"},   {"c.txt", "C0"},
    {"MAP.DAT", "M0"}, {"dup.txt", "D0"}, {"DUP.TXT", "D1"},
};
// No mod holds one name twice, which supplied() relies on. The last mod repeats the third one's
// extra.bin without a hash, so the two must not pass for the same bytes.
const std::vector<std::vector<Bytes>> mods = {
    {{"A.TXT", "A-tex"}, {"new.dat", "N-tex"}, {"map.dat", "same"}},
    {{"b.txt", "B-music"}, {"a.txt", "A-music"}, {"New.Dat", "N-music"}, {"dup.txt", "dup"}},
    {{"MAP.dat", "same"}, {"extra.bin", "X"}, {"a.txt", "A-tex"}, {"b.txt", "B0"}},
    {{"c.txt", "C-unhashed", false}, {"extra.bin", "X", false}},
};

// The plain model: every mod's entries laid over the directory one by one,
// the last winning.
struct ModelEntry {
    // The spelling of the base, or of the first mod that adds the name; later suppliers change the
    // content but not this.
    std::string name;
    std::string content;
    // The mod number is a position in the load order, not an index in mods, and from_base until a
    // mod supplies the name.
    EntryOrigin origin;
    std::vector<std::size_t> suppliers; // positions in the load order
    bool all_hashed = true;
    bool last_hashed = true; // the winner's bytes
};

struct Model {
    std::vector<ModelEntry> directory;
    std::vector<ModCounts> counts;
};

Model last_wins(const std::vector<std::size_t>& order)
{
    Model model;
    for (std::size_t k = 0; k < base.size(); ++k)
        model.directory.push_back(
            {base[k].name, base[k].content, {from_base, static_cast<std::uint32_t>(k)}, {}, true});
    // One count for each position in the load order, so mods left out of this run have none.
    model.counts.resize(order.size());
    for (std::size_t m = 0; m < order.size(); ++m) {
        const std::vector<Bytes>& entries = mods[order[m]];
        model.counts[m].supplies = entries.size();
        for (std::size_t k = 0; k < entries.size(); ++k) {
            // Finds the first base entry of the name, so a mod's dup.txt is compared with D0 and
            // not with D1.
            const auto in_base = std::find_if(base.begin(), base.end(), [&](const Bytes& bytes) {
                return file_key(bytes.name) == file_key(entries[k].name);
            });
            // Judged against the base alone, not against the directory so far: in order {0, 1}
            // both mods count new.dat as an add. Each entry lands in exactly one of the three
            // counts.
            if (in_base == base.end())
                ++model.counts[m].adds;
            else if (in_base->content == entries[k].content && entries[k].hashed)
                ++model.counts[m].same_as_base;
            else
                ++model.counts[m].replaces;
            bool found = false;
            // Runs on after a match, because both base entries named dup.txt must take the mod's
            // bytes.
            for (ModelEntry& entry : model.directory) {
                if (file_key(entry.name) != file_key(entries[k].name))
                    continue;
                found = true;
                entry.content = entries[k].content;
                entry.origin = {static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(k)};
                entry.suppliers.push_back(m);
                entry.all_hashed = entry.all_hashed && entries[k].hashed;
                entry.last_hashed = entries[k].hashed;
            }
            // Appending waits until the loop is over, since push_back could invalidate the
            // references it walks with.
            if (!found)
                model.directory.push_back({entries[k].name,
                                           entries[k].content,
                                           {static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(k)},
                                           {m},
                                           entries[k].hashed,
                                           entries[k].hashed});
        }
    }
    // Wins can be counted only after the last mod is laid. In order {1, 2}, the mod at position 1
    // wins map.dat, extra.bin and a.txt but not b.txt, whose B0 is the base's own.
    for (std::size_t k = 0; k < model.directory.size(); ++k) {
        const ModelEntry& entry = model.directory[k];
        // Keeps the two dup.txt entries from giving their supplier two wins for one name.
        const bool first_of_name = std::none_of(
            model.directory.begin(), model.directory.begin() + static_cast<std::ptrdiff_t>(k),
            [&](const ModelEntry& earlier) { return file_key(earlier.name) == file_key(entry.name); });
        // The winner of a base name wins nothing with the base's own bytes.
        const bool base_bytes = k < base.size() && entry.content == base[k].content && entry.last_hashed;
        if (first_of_name && !entry.suppliers.empty() && !base_bytes)
            ++model.counts[entry.suppliers.back()].wins;
    }
    return model;
}

// Every supplier's entry of a name, in load order, to tell the same bytes.
std::vector<Bytes> supplied(const Model& model, const std::vector<std::size_t>& order, std::size_t entry)
{
    std::vector<Bytes> entries;
    // The result lines up index by index with the entry's suppliers, and expect_model uses one
    // index for both.
    for (const std::size_t m : model.directory[entry].suppliers)
        for (const Bytes& bytes : mods[order[m]])
            if (file_key(bytes.name) == file_key(model.directory[entry].name))
                entries.push_back(bytes);
    return entries;
}

std::string content_of(EntryOrigin origin, const std::vector<std::size_t>& order)
{
    return origin.mod == from_base ? base[origin.entry].content
                                   : mods[order[origin.mod]][origin.entry].content;
}

void expect_model(const std::vector<std::size_t>& order)
{
    std::vector<std::vector<SourceEntry>> laid;
    for (const std::size_t m : order)
        laid.push_back(source_entries(mods[m]));
    const OverlayPlan plan = plan_overlay(source_entries(base), laid);
    const Model model = last_wins(order);

    // Fatal, because the loop below indexes both directories by the same k.
    ASSERT_EQ(plan.directory.size(), model.directory.size());
    EXPECT_EQ(plan.first_added, base.size());
    std::vector<SharedEntry> expected_shared;
    for (std::size_t k = 0; k < model.directory.size(); ++k) {
        const ModelEntry& entry = model.directory[k];
        EXPECT_EQ(plan.directory[k].field, encode_name_field(entry.name)) << k;
        EXPECT_EQ(plan.directory[k].bytes, entry.origin) << k;
        EXPECT_EQ(content_of(plan.directory[k].bytes, order), entry.content) << k;
        const bool first_of_name = std::none_of(
            model.directory.begin(), model.directory.begin() + static_cast<std::ptrdiff_t>(k),
            [&](const ModelEntry& earlier) { return file_key(earlier.name) == file_key(entry.name); });
        // The base is no supplier here: a name that one mod replaces is not shared.
        if (!first_of_name || entry.suppliers.size() < 2)
            continue;
        const std::vector<Bytes> entries = supplied(model, order, k);
        // Not reflexive: an unhashed entry is not the same even as itself.
        const auto same_as = [](const Bytes& one, const Bytes& other) {
            return one.hashed && other.hashed && one.content == other.content;
        };
        SharedEntry shared{k, entry.suppliers, true, {}};
        for (std::size_t s = 0; s < entries.size(); ++s) {
            // Starting at s = 0 compares the first supplier with itself, which clears same_bytes
            // if it is unhashed.
            shared.same_bytes = shared.same_bytes && same_as(entries[s], entries.front());
            // Losers are measured against the winner, the last supplier. For a.txt in order {0, 1,
            // 2} the contents are A-tex, A-music, A-tex, so only position 1 loses although
            // same_bytes is false.
            if (s + 1 < entries.size() && !same_as(entries[s], entries.back()))
                shared.losers.push_back(entry.suppliers[s]);
        }
        expected_shared.push_back(shared);
    }
    EXPECT_EQ(plan.counts, model.counts);
    ASSERT_EQ(plan.shared.size(), expected_shared.size());
    for (std::size_t k = 0; k < expected_shared.size(); ++k) {
        EXPECT_EQ(plan.shared[k].entry, expected_shared[k].entry);
        EXPECT_EQ(plan.shared[k].suppliers, expected_shared[k].suppliers);
        EXPECT_EQ(plan.shared[k].same_bytes, expected_shared[k].same_bytes) << plan.shared[k].entry;
        EXPECT_EQ(plan.shared[k].losers, expected_shared[k].losers) << plan.shared[k].entry;
    }
    const bool conflict = std::any_of(expected_shared.begin(), expected_shared.end(),
                                      [](const SharedEntry& shared) { return !shared.same_bytes; });
    EXPECT_EQ(has_conflict(plan), conflict);
}

TEST(PlanOverlay, AgreesWithLastWinsInEveryLoadOrderOfEverySetOfMods)
{
    // Each bit of set picks one mod, giving 16 subsets with the empty one included.
    for (unsigned set = 0; set < 1U << mods.size(); ++set) {
        std::vector<std::size_t> order;
        for (std::size_t m = 0; m < mods.size(); ++m)
            if ((set & 1U << m) != 0)
                order.push_back(m);
        // The order starts ascending, so next_permutation reaches every arrangement; do-while lets
        // the empty order run once too.
        do {
            SCOPED_TRACE(::testing::PrintToString(order));
            expect_model(order);
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

TEST(PlanOverlay, KeepsTheBasesNameFieldAndGivesAnAddedNameItsFirstSuppliersField)
{
    const std::vector<std::vector<SourceEntry>> laid = {
        source_entries({{"map.dat", "mine"}, {"New.Dat", "first"}}),
        source_entries({{"NEW.DAT", "second"}}),
    };
    // The base's "x" is supplied by no mod and must keep its base origin.
    const OverlayPlan plan = plan_overlay(source_entries({{"MAP.DAT", "old"}, {"x", "x"}}), laid);
    ASSERT_EQ(plan.directory.size(), 3U);
    EXPECT_EQ(plan.directory[0].field, encode_name_field("MAP.DAT"));
    EXPECT_EQ(plan.directory[0].bytes, (EntryOrigin{0, 0}));
    EXPECT_EQ(plan.directory[1].bytes, (EntryOrigin{from_base, 1}));
    EXPECT_EQ(plan.directory[2].field, encode_name_field("New.Dat"));
    // The field stays the first supplier's while the bytes come from the second mod.
    EXPECT_EQ(plan.directory[2].bytes, (EntryOrigin{1, 0}));
    EXPECT_EQ(plan.first_added, 2U);
    // The first mod supplies two entries but wins only map.dat; both mods count the new name as an
    // add.
    EXPECT_EQ(plan.counts, (std::vector<ModCounts>{{.supplies = 2, .wins = 1, .replaces = 1, .adds = 1},
                                                   {.supplies = 1, .wins = 1, .adds = 1}}));
}

TEST(PlanOverlay, TellsTheSameBytesOnlyWhenEverySupplierIsHashedAndAlike)
{
    struct Case {
        Bytes first, second;
        bool same;
    };
    // Covers a hash missing on one side and on both, and two hashed empty files, which do count as
    // alike.
    const Case cases[] = {
        {{"a", "same"}, {"A", "same"}, true},
        {{"a", "same"}, {"a", "diff"}, false},
        {{"a", "same"}, {"a", "same", false}, false},
        {{"a", "same", false}, {"a", "longer", false}, false},
        {{"a", ""}, {"a", ""}, true},
    };
    for (const auto& [first, second, same] : cases) {
        const std::vector<std::vector<SourceEntry>> laid = {source_entries({first}),
                                                            source_entries({second})};
        // With an empty base the single name is an added one, so sharing is tested apart from any
        // replacement.
        const OverlayPlan plan = plan_overlay({}, laid);
        ASSERT_EQ(plan.shared.size(), 1U);
        EXPECT_EQ(plan.shared[0].same_bytes, same) << first.content << " " << second.content;
        EXPECT_EQ(has_conflict(plan), !same);
    }
}

} // namespace
