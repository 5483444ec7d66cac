#include <gtest/gtest.h>

#include <string>

#include "archive/verdict.h"
#include "platform/name_pattern.h"

namespace {

struct PatternCase {
    const char* pattern;
    const char* name;
    bool matches;
};

TEST(NameMatches, WildcardsAndCase)
{
    const PatternCase cases[] = {
        {"*.*", "one.txt", true},       {"*.*", "README", true},         {"*.*", "a.b.c", true},
        {"*", "anything.at.all", true}, {"*.txt", "one.txt", true},      {"*.txt", "one.TXT", true},
        {"*.TXT", "one.txt", true},     {"*.txt", "one.txt.bak", false}, {"*.txt", "txt", false},
        {"o?e.txt", "one.txt", true},   {"o?e.txt", "oe.txt", false},    {"??", "abc", false},
        {"abc.*", "abc", true},         {"abc.*", "abcd", false},        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},     {"*a", "banana", true},          {"", "x", false},
        {"one.txt", "one.txt", true},   {"one.txt", "one.txx", false},   {"*.", "abc", true},
    };
    for (const auto& [pattern, name, matches] : cases)
        EXPECT_EQ(name_matches(pattern, name), matches) << pattern << " ~ " << name;
}

// A `?` is DOS_QM, a `.` before `?`, `*` or the end DOS_DOT, and a `*` before `.`
// DOS_STAR, as the Windows NT search reads a pattern.
TEST(NameMatches, DotsAndQuestionMarksAsTheNtSearchReadsThem)
{
    const PatternCase cases[] = {
        // A `*` before a dot never takes the name's last dot.
        {"*.", "readme", true},
        {"*.", "a.txt", false},
        {"*.", "a.", true},
        {"*.", "a.b.", true},
        {"*.?", "a.b", true},
        {"*.?", "a", true},
        {"*.?", "a.bc", false},
        {"*.txt", "a.txt.bak", false},
        {"*.txt", "a.b.txt", true},
        {"a*.b", "a.x.b", true},
        {"*.*.*", "readme", true},
        {"*.*.*", "a.b", true},
        {"*.*.*", "a.b.c.d", true},
        {"*.*", "a.", true},
        {"a*", "a.b.c", true},
        // A `?` matches nothing at a dot or at the end, and never a dot.
        {"a??", "a", true},
        {"a??", "ab", true},
        {"a??", "abc", true},
        {"a??", "abcd", false},
        {"a??", "a.b", false},
        {"a?", "a.", false},
        {"a?b", "a.b", false},
        {"?", ".", false},
        {"?.txt", ".txt", true},
        {"??.txt", "a.txt", true},
        {"file?.txt", "file.txt", true},
        {"file?.txt", "file1.txt", true},
        {"file?.txt", "file12.txt", false},
        {"TEM?????.???", "TEMP.TXT", true},
        {"TEM?????.???", "temp.txt", true},
        {"TEM?????.???", "TEMPORAR.TXT", true},
        {"TEM?????.???", "TEMPORARY.TXT", false},
        {"TEM?????.???", "TEMP", true},
        {"TEM?????.???", "TEMP.TEXT", false},
        // A `.` before `?`, `*` or the end matches a dot, or nothing at the end.
        {"a.*b", "a.xb", true},
        {"a.*b", "ab", false},
        {"a.?", "a", true},
        {"a.?", "ab", false},
        {"a.b", "ab", false},
    };
    for (const auto& [pattern, name, matches] : cases)
        EXPECT_EQ(name_matches(pattern, name), matches) << pattern << " ~ " << name;
}

TEST(NameMatches, PatternsLongerThanTheNames)
{
    // Two of the 100 `?` take b and c; the other 98 match nothing at the end.
    EXPECT_TRUE(name_matches("a" + std::string(100, '?'), "abc"));
    EXPECT_TRUE(name_matches("a" + std::string(100, '?') + ".txt", "abc.txt"));
    EXPECT_TRUE(name_matches(std::string(100, '*') + ".txt", "one.txt"));
    // A failing match is the costly one: a matcher that tried every split of the name among the
    // 100 stars would hardly come to an end.
    EXPECT_FALSE(name_matches(std::string(100, '*') + ".txt", "one.txt.bak"));
    EXPECT_FALSE(name_matches(std::string(100, 'a'), std::string(99, 'a')));
}

TEST(NameMatches, NonAsciiBytesCompareExactly)
{
    // These bytes are the UTF-8 of é. The next pattern starts with É, which differs in its second
    // byte, 0x89 against 0xA9, and is not folded.
    EXPECT_TRUE(name_matches("\xC3\xA9*", "\xC3\xA9t\xC3\xA9.txt"));
    EXPECT_FALSE(name_matches("\xC3\x89*", "\xC3\xA9t\xC3\xA9.txt"));
}

// velarc's patterns fold the code page's letters, as file_key does; the
// search on POSIX keeps to ASCII.
TEST(NameMatches, TheCodePagesLettersFoldWhereAsked)
{
    EXPECT_TRUE(name_matches("\xE9*",
                             "\xC9"
                             "a.txt",
                             code_page_upper));
    EXPECT_TRUE(name_matches("*\xFF.dat", "a\x9F.DAT", code_page_upper));
    EXPECT_FALSE(name_matches("\xF7", "\xD7", code_page_upper));
    EXPECT_FALSE(name_matches("\xE9*", "\xC9"
                                       "a.txt"));
}

} // namespace
