#include <gtest/gtest.h>

#include <string>

#include "platform/command_line.h"

namespace {

struct LineCase {
    std::string line;
    std::string argument_1;
};

TEST(SplitArgument1, FollowsTheWindowsCommandLineRules)
{
    // A pair of quotes with nothing inside makes no argument of its own, so the next word counts,
    // while " " gives one space. The last row passes the length 16 to keep the NUL and the y in
    // the string: the argument ends at the NUL.
    const LineCase cases[] = {
        {"unbindle archive.arc", "archive.arc"},
        {"unbindle", ""},
        {"unbindle   ", ""},
        {"unbindle \t archive.arc \t", "archive.arc"},
        {"unbindle a.arc b.arc", "a.arc"},
        {R"(unbindle "my files\game data.arc")", R"(my files\game data.arc)"},
        {"unbindle \"tab\tinside.arc\"", "tab\tinside.arc"},
        {R"(unbindle " " x.arc)", " "},
        {R"("C:\Program Files\unbindle.exe" x.arc)", "x.arc"},
        {R"(unbindle my" "files.arc)", "my files.arc"},
        {R"(unbindle a"b"c)", "abc"},
        {R"(unbindle "" x.arc)", "x.arc"},
        {R"(unbindle """" "" x.arc)", "x.arc"},
        {R"(unbindle "")", ""},
        {R"(unbindle ""x.arc)", "x.arc"},
        {R"(unbindle x""y)", "xy"},
        {R"(unbindle C:\games\\data.arc)", R"(C:\games\\data.arc)"},
        {R"(unbindle \"x.arc)", R"(\x.arc)"},
        {R"(unbindle "open ended)", "open ended"},
        {"unbindle\x01\x1f"
         "x.arc",
         "x.arc"},
        {std::string("unbindle x.arc\0y", 16), "x.arc"},
    };
    for (const auto& [line, argument_1] : cases)
        EXPECT_EQ(split_argument_1(line), argument_1) << line;
}

// Windows keeps the command line as UTF-16: the same rules, and a letter
// beyond the code page is a letter like any other.
TEST(SplitArgument1, SplitsTheUtf16TextByTheSameRules)
{
    EXPECT_EQ(split_argument_1(std::wstring_view(L"unbindle \"dir\u03b1 x\\a.arc\" b")),
              L"dir\u03b1 x\\a.arc");
    EXPECT_EQ(split_argument_1(std::wstring_view(L"unbindle \u0100a.arc\x01next")), L"\u0100a.arc");
    // Its low 8 bits are those of a blank.
    EXPECT_EQ(split_argument_1(std::wstring_view(L"unbindle \u0120a.arc")), L"\u0120a.arc");
    EXPECT_EQ(split_argument_1(std::wstring_view(L"unbindle \"\" \u2020.arc")), L"\u2020.arc");
}

TEST(SplitArgument1, AnArgumentHoldsAtMost4096Characters)
{
    const std::string full(4096, 'a');
    EXPECT_EQ(split_argument_1("unbindle " + full + " next"), full);
    // The 4,097th character begins the next argument.
    EXPECT_EQ(split_argument_1(full + "b.arc"), "b.arc");
    EXPECT_EQ(split_argument_1("unbindle " + full + "tail"), full);
    // A quoted stretch opens only while the argument holds fewer.
    EXPECT_EQ(split_argument_1(full + "\"b c\""), "b c");
    // With 4,095 characters held the stretch still opens, adds q to reach 4,096, and the rest of
    // it is dropped up to the closing quote, so x is the next argument.
    EXPECT_EQ(split_argument_1(std::string(4095, 'p') + "\"q r\" x"), "x");
    // A quoted stretch is cut at 4,096 characters.
    EXPECT_EQ(split_argument_1("unbindle \"" + full + "bbb\" x"), full);
}

} // namespace
