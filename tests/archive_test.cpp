#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "archive/directory_entry.h"
#include "archive/layout.h"
#include "archive/verdict.h"

namespace {

std::string field_text(const NameField& field)
{
    return {field.begin(), field.end()};
}

std::string padded(std::string text)
{
    text.resize(16, '\0');
    return text;
}

struct NameCase {
    const char* file_name;
    std::string field;
};

TEST(EncodeNameField, CutsEachKindOfNameToFitTheField)
{
    const NameCase cases[] = {
        {"one.txt", padded("one.txt")},
        {"MAP.DAT", padded("MAP.DAT")},
        {"readme.html", padded("readme.htm")},
        {"data.tx", padded("data.tx")},
        {"x.y", padded("x.y")},
        {"a.b.c.d", padded("a.b.c")},
        {"archive.tar.gz", padded("archive.tar")},
        {".profile", padded(".pro")},
        {"abcdefghijkl.txt", "abcdefghijkl.txt"},
        // Without a dot, the first 16 bytes; with more than 12 before the dot, 12 of them, so
        // that the dot and the extension still fit.
        {"README", padded("README")},
        {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnop"},
        {"abcdefghijklmnop.txt", "abcdefghijkl.txt"},
        {"abcdefghijklmn.c", padded("abcdefghijkl.c")},
    };
    for (const auto& [file_name, field] : cases)
        EXPECT_EQ(field_text(encode_name_field(file_name)), field) << file_name;
}

TEST(EncodeNameField, SetsEveryByteAnew)
{
    NameField field = encode_name_field("abcdefghijkl.txt");
    field = encode_name_field("x.y");
    EXPECT_EQ(field_text(field), padded("x.y"));
}

TEST(DecodeNameField, StopsAtTheFirstZeroByteOrTakesAllSixteen)
{
    EXPECT_EQ(decode_name_field(encode_name_field("one.txt")), "one.txt");
    EXPECT_EQ(decode_name_field(encode_name_field("abcdefghijkl.txt")), "abcdefghijkl.txt");
    NameField inside{'a', 'b', '\0', 'c', 'd'};
    EXPECT_EQ(decode_name_field(inside), "ab");
    EXPECT_EQ(decode_name_field(NameField{}), "");
}

TEST(FirstDataOffset, FollowsTheDirectory)
{
    EXPECT_EQ(first_data_offset(0), 4U);
    EXPECT_EQ(first_data_offset(1), 28U);
    EXPECT_EQ(first_data_offset(2), 52U);
}

Verdict verdict_of(std::initializer_list<Problem> problems)
{
    Verdict verdict;
    for (const Problem problem : problems)
        verdict.add(problem);
    return verdict;
}

struct VerdictCase {
    std::string name;
    std::initializer_list<Problem> problems;
};

TEST(NameVerdict, FindsEveryProblemOfAName)
{
    using enum Problem;
    const VerdictCase cases[] = {
        {"one.txt", {}},
        {"ab cd.t x", {}},
        {"\xe9t\xe9.txt", {}},
        {"", {empty_name}},
        {"a/b", {names_other_folder}},
        {"a\\b", {names_other_folder}},
        {"c:x.txt", {names_other_folder}},
        {".", {names_folder}},
        {"..", {names_folder}},
        {"...", {windows_trailing}},
        {"a\tb", {control_bytes}},
        {"a\x7F", {control_bytes}},
        {"CON", {windows_device}},
        {"con.txt", {windows_device}},
        {"Nul.tar.gz", {windows_device}},
        {"AUX .x", {windows_device}},
        {"conin$", {windows_device}},
        {"CONOUT$.log", {windows_device}},
        {"COM1", {windows_device}},
        {"lpt9.dat", {windows_device}},
        {"COM\xb9", {windows_device}},
        {"com\xb2.txt", {windows_device}},
        {"COM\xb3", {windows_device}},
        {"LPT\xb9.dat", {windows_device}},
        {"lpt\xb2", {windows_device}},
        {"LPT\xb3.a.b", {windows_device}},
        {"COM\xbc", {}},
        {"LPT\xb9\xb9", {}},
        {"COM0", {}},
        {"COM10", {}},
        {"CONSOLE", {}},
        {"xcon", {}},
        {"a<b", {windows_character}},
        {"a>b", {windows_character}},
        {"a\"b", {windows_character}},
        {"a|b", {windows_character}},
        {"a?b", {windows_character}},
        {"*.txt", {windows_character}},
        {"a.", {windows_trailing}},
        {"a ", {windows_trailing}},
        {"prn.", {windows_device, windows_trailing}},
        {"/?", {names_other_folder, windows_character}},
    };
    for (const auto& [name, problems] : cases)
        EXPECT_EQ(name_verdict(name), verdict_of(problems)) << name;
}

DirectoryEntry entry_at(std::uint32_t offset, std::uint32_t size, const char* name = "a.txt")
{
    return {encode_name_field(name), offset, size};
}

TEST(DataVerdict, AsksWhetherTheArchiveHoldsTheData)
{
    using enum Problem;
    struct Case {
        DirectoryEntry entry;
        std::initializer_list<Problem> problems;
    };
    const std::uint64_t length = 100;
    const Case cases[] = {
        {entry_at(28, 72), {}},
        {entry_at(28, 73), {data_past_end}},
        {entry_at(100, 0), {}},
        {entry_at(4000, 0), {}},
        {entry_at(100, 1), {data_past_end}},
        {entry_at(0xFFFFFFFF, 0xFFFFFFFF), {offset_out_of_reach}},
        {entry_at(0x80000000, 0), {offset_out_of_reach}},
        {entry_at(0x7FFFFFFF, 0), {}},
    };
    for (const auto& [entry, problems] : cases)
        EXPECT_EQ(data_verdict(entry, length), verdict_of(problems)) << entry.offset << " " << entry.size;
    EXPECT_EQ(entry_verdict(entry_at(28, 73, "a/b"), length),
              verdict_of({data_past_end, names_other_folder}));
}

TEST(FileKey, GivesNamesThatWindowsMakesOneFileOfTheSameKey)
{
    const std::pair<std::string, std::string> same[] = {
        {"readme.htm", "README.HTM"}, {"a.", "a"},      {"a ", "a"},      {"a. .", "A"},
        {"\xe9.txt", "\xc9.TXT"},     {"\x9a", "\x8a"}, {"\xff", "\x9f"},
    };
    for (const auto& [a, b] : same)
        EXPECT_EQ(file_key(a), file_key(b)) << a << " " << b;
    const std::pair<std::string, std::string> other[] = {
        {"a.b", "a"}, {".a", "a"}, {"\xf7", "\xd7"}, {"\xdf", "ss"}, {"a_", "a"},
    };
    for (const auto& [a, b] : other)
        EXPECT_NE(file_key(a), file_key(b)) << a << " " << b;
}

TEST(Layout, PutsTheDataEndToEndAfterTheDirectory)
{
    std::vector<DirectoryEntry> entries = {entry_at(0, 3), entry_at(0, 0), entry_at(0, 5)};
    lay_out(entries);
    EXPECT_EQ(entries[0].offset, 76U);
    EXPECT_EQ(entries[1].offset, 79U);
    EXPECT_EQ(entries[2].offset, 79U);
}

TEST(Layout, RefusesAnArchiveThatWouldReachTwoGibibytes)
{
    const std::uint64_t limit = std::uint64_t{1} << 31;
    EXPECT_TRUE(archive_fits(1, limit - 29));
    EXPECT_FALSE(archive_fits(1, limit - 28));
    EXPECT_FALSE(archive_fits(0, limit));
    EXPECT_FALSE(archive_fits(2, std::uint64_t{1} << 62));
    EXPECT_FALSE(archive_fits(std::uint64_t{1} << 40, 0));
    EXPECT_TRUE(archive_fits(0, 0));
}

} // namespace
