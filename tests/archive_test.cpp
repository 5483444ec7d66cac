#include <gtest/gtest.h>

#include <string>

#include "archive/directory_entry.h"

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

} // namespace
