#include <gtest/gtest.h>

#include "platform/name_pattern.h"

namespace {

struct PatternCase {
    const char* pattern;
    const char* name;
    bool matches;
};

TEST(NameMatches, WildcardsCaseAndTheDotStarRule)
{
    const PatternCase cases[] = {
        {"*.*", "one.txt", true},       {"*.*", "README", true},         {"*.*", "a.b.c", true},
        {"*", "anything.at.all", true}, {"*.txt", "one.txt", true},      {"*.txt", "one.TXT", true},
        {"*.TXT", "one.txt", true},     {"*.txt", "one.txt.bak", false}, {"*.txt", "txt", false},
        {"o?e.txt", "one.txt", true},   {"o?e.txt", "oe.txt", false},    {"??", "abc", false},
        {"abc.*", "abc", true},         {"abc.*", "abcd", false},        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},     {"*a", "banana", true},          {"", "x", false},
        {"one.txt", "one.txt", true},   {"one.txt", "one.txx", false},   {"*.", "abc", false},
    };
    for (const auto& [pattern, name, matches] : cases)
        EXPECT_EQ(name_matches(pattern, name), matches) << pattern << " ~ " << name;
}

TEST(NameMatches, NonAsciiBytesCompareExactly)
{
    EXPECT_TRUE(name_matches("\xC3\xA9*", "\xC3\xA9t\xC3\xA9.txt"));
    EXPECT_FALSE(name_matches("\xC3\x89*", "\xC3\xA9t\xC3\xA9.txt"));
}

} // namespace
