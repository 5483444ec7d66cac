/*
 * Tests the archive format's code: name fields, verdicts on names and data, file keys, layout, and
 * the reading, checking and writing of directories. The name and layout tests compare results with
 * fixed values. The reader and writer tests run on MemoryFile, which stands in for a byte file
 * through file_seek, file_read and file_write; its counters show how many calls were made, and its
 * failing_at and failing_write make a chosen call fail. Expected archives are put together by
 * packed and archive_of, apart from the writer under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "archive/archive_check.h"
#include "archive/directory_codec.h"
#include "archive/directory_entry.h"
#include "archive/directory_walker.h"
#include "archive/directory_writer.h"
#include "archive/layout.h"
#include "archive/verdict.h"
#include "archive_bytes.h"
#include "platform/byte_file.h"

// The archive's limit is the byte file's: the unpacker reaches every byte
// of an archive through a byte file's positions.
static_assert(archive_length_limit == static_cast<std::uint64_t>(position_limit));

namespace {

// Takes the whole field, zero bytes included, so that a comparison covers the padding too.
std::string field_text(const NameField& field)
{
    return {field.begin(), field.end()};
}

// Fills up to 16 with zero bytes; a longer text would be cut to 16.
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
    // The cut goes by the first dot: at most 12 bytes before it, the dot, and at most three bytes
    // after it, 16 in all. So "a.b.c.d" keeps "a" and ".b.c", and ".profile", with nothing before
    // its dot, keeps ".pro".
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
    // The first name fills all 16 bytes, so that a byte left over from it would show behind the
    // short second name.
    NameField field = encode_name_field("abcdefghijkl.txt");
    field = encode_name_field("x.y");
    EXPECT_EQ(field_text(field), padded("x.y"));
}

TEST(DecodeNameField, StopsAtTheFirstZeroByteOrTakesAllSixteen)
{
    EXPECT_EQ(decode_name_field(encode_name_field("one.txt")), "one.txt");
    EXPECT_EQ(decode_name_field(encode_name_field("abcdefghijkl.txt")), "abcdefghijkl.txt");
    // Bytes behind the first zero byte are no part of the name, even when they are not zero.
    NameField inside{'a', 'b', '\0', 'c', 'd'};
    EXPECT_EQ(decode_name_field(inside), "ab");
    EXPECT_EQ(decode_name_field(NameField{}), "");
}

TEST(FirstDataOffset, FollowsTheDirectory)
{
    // Four bytes of count and 24 for each entry: 4, 4 + 24 = 28, 4 + 48 = 52.
    EXPECT_EQ(first_data_offset(0), 4U);
    EXPECT_EQ(first_data_offset(1), 28U);
    EXPECT_EQ(first_data_offset(2), 52U);
}

// Builds the expected verdict of a table row; an empty list leaves it without a problem.
Verdict verdict_of(std::initializer_list<Problem> problems)
{
    Verdict verdict;
    for (const Problem problem : problems)
        verdict.add(problem);
    return verdict;
}

struct VerdictCase {
    std::string name;
    // The list does not own its elements: they live as long as the array that the row was written
    // in, so a copy of a row must not outlive that array.
    std::initializer_list<Problem> problems;
};

TEST(NameVerdict, FindsEveryProblemOfAName)
{
    using enum Problem;
    // A device name is judged by the part before the first dot, without its trailing blanks and in
    // any letter case: "AUX .x" and "Nul.tar.gz" are devices, "CONSOLE" is not. COM and LPT need
    // exactly one digit from 1 to 9; the bytes b9, b2 and b3 are the superscript 1, 2 and 3 of
    // Windows code page 1252, which Windows takes as such digits. "prn." and "/?" show that one
    // name can have two problems at once.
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

// The default name has no problem of its own, so a verdict on such an entry speaks of its data
// alone.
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
    // With 100 bytes, 28 + 72 ends exactly at the end and 28 + 73 one byte past it. Empty data
    // needs no byte, so even offset 4000 passes, but an offset from 2^31 on is out of reach
    // whatever the size, and is then the one problem reported.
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
    // The verdict on a whole entry joins the problems of its name with those of its data.
    EXPECT_EQ(entry_verdict(entry_at(28, 73, "a/b"), length),
              verdict_of({data_past_end, names_other_folder}));
}

TEST(FileKey, GivesNamesThatWindowsMakesOneFileOfTheSameKey)
{
    // Case is folded by code page 1252, where a pair of letters need not lie 0x20 apart: 9a and 8a
    // differ by 0x10, ff and 9f by 0x60. Dots and blanks at the end do not count, in any mixture.
    const std::pair<std::string, std::string> same[] = {
        {"readme.htm", "README.HTM"}, {"a.", "a"},      {"a ", "a"},      {"a. .", "A"},
        {"\xe9.txt", "\xc9.TXT"},     {"\x9a", "\x8a"}, {"\xff", "\x9f"},
    };
    for (const auto& [a, b] : same)
        EXPECT_EQ(file_key(a), file_key(b)) << a << " " << b;
    // The bytes f7 and d7 lie 0x20 apart as letter pairs do, but are the division and
    // multiplication signs, so folding by distance alone would wrongly join them. A dot at the
    // start counts, unlike one at the end.
    const std::pair<std::string, std::string> other[] = {
        {"a.b", "a"}, {".a", "a"}, {"\xf7", "\xd7"}, {"\xdf", "ss"}, {"a_", "a"},
    };
    for (const auto& [a, b] : other)
        EXPECT_NE(file_key(a), file_key(b)) << a << " " << b;
}

TEST(Layout, PutsTheDataEndToEndAfterTheDirectory)
{
    // The directory of three entries ends at 4 + 72 = 76. Laying out the first two moves the end
    // to 79, which is handed on as the start of the last: a layout can be made in parts. The empty
    // entry takes no room, so it shares offset 79 with the one after it.
    std::vector<DirectoryEntry> entries = {entry_at(0, 3), entry_at(0, 0), entry_at(0, 5)};
    EXPECT_EQ(lay_out(std::span(entries).first(2), first_data_offset(3)), 79U);
    EXPECT_EQ(lay_out(std::span(entries).last(1), 79), 84U);
    EXPECT_EQ(entries[0].offset, 76U);
    EXPECT_EQ(entries[1].offset, 79U);
    EXPECT_EQ(entries[2].offset, 79U);
}

TEST(Layout, RefusesAnArchiveThatWouldReachTwoGibibytes)
{
    // One entry's directory takes 28 bytes, so 2^31 - 29 bytes of data give 2^31 - 1 in all, the
    // longest archive allowed, and one byte more is refused. The huge values would come out as 0
    // in 32 bits and seem to fit: the sums need 64.
    const std::uint64_t limit = std::uint64_t{1} << 31;
    EXPECT_TRUE(archive_fits(1, limit - 29));
    EXPECT_FALSE(archive_fits(1, limit - 28));
    EXPECT_FALSE(archive_fits(0, limit));
    EXPECT_FALSE(archive_fits(2, std::uint64_t{1} << 62));
    EXPECT_FALSE(archive_fits(std::uint64_t{1} << 40, 0));
    EXPECT_TRUE(archive_fits(0, 0));
}

// An archive's bytes in memory, read and written as a byte file is: the
// format's code reads through file_seek and file_read alone, and writes
// through file_seek and file_write. A read that reaches `failing_at` fails,
// as a bad disk would, and so does write number `failing_write` (from 1).
// Its seeks are counted: a stream could take no seek at all.
enum class MemoryStatus { ok, past_end, failed };

// Tests initialize it by position, with the bytes first and failing_at second, so these two must
// stay in front.
struct MemoryFile {
    std::string bytes;
    std::uint64_t failing_at = UINT64_MAX;
    std::uint64_t position = 0;
    int reads = 0;
    int writes = 0;
    // Writes are counted from 1, so 0 lets them all succeed.
    int failing_write = 0;
    int seeks = 0;
};

// Takes a position past the end too; a later write there fills the gap with zero bytes, while a
// read tells past_end.
MemoryStatus file_seek(MemoryFile& file, std::int64_t position)
{
    ++file.seeks;
    file.position = static_cast<std::uint64_t>(position);
    return MemoryStatus::ok;
}

MemoryStatus file_read(MemoryFile& file, std::span<std::byte> bytes)
{
    ++file.reads;
    // A read that ends exactly at failing_at still succeeds. Neither kind of failure moves the
    // position or hands out a byte.
    if (file.position + bytes.size() > file.failing_at)
        return MemoryStatus::failed;
    if (file.position + bytes.size() > file.bytes.size())
        return MemoryStatus::past_end;
    std::memcpy(bytes.data(), file.bytes.data() + file.position, bytes.size());
    file.position += bytes.size();
    return MemoryStatus::ok;
}

MemoryStatus file_write(MemoryFile& file, std::span<const std::byte> bytes)
{
    // Counted before the test, so the failed write is in the count as well; the tests of failures
    // rely on that.
    if (++file.writes == file.failing_write)
        return MemoryStatus::failed;
    // The larger of the two lengths: writing inside the file must not cut off what lies behind, as
    // when the directory goes in after the data.
    file.bytes.resize(std::max<std::size_t>(file.bytes.size(), file.position + bytes.size()));
    std::memcpy(file.bytes.data() + file.position, bytes.data(), bytes.size());
    file.position += bytes.size();
    return MemoryStatus::ok;
}

// `count` entries "0.dat", "1.dat", ..., of one byte each, laid end to end.
std::string numbered_archive(std::uint32_t count)
{
    std::vector<TableEntry> entries;
    // For 5000 entries the data begin at 4 + 24 * 5000 = 120004, and entry k owns the byte at
    // 120004 + k.
    const auto first = static_cast<std::uint32_t>(first_data_offset(count));
    for (std::uint32_t k = 0; k < count; ++k)
        entries.push_back({std::to_string(k) + ".dat", first + k, 1});
    return archive_of(entries, std::string(count, 'x'));
}

TEST(DirectoryWalker, WalksADirectoryInMemoryPieceByPiece)
{
    // More entries than one piece of the walker holds.
    constexpr std::uint32_t count = 5000;
    MemoryFile file{numbered_archive(count)};
    std::uint32_t claimed = 0;
    ASSERT_EQ(read_count(file, claimed), MemoryStatus::ok);
    EXPECT_EQ(claimed, count);
    DirectoryWalker walker(file, file.bytes.size(), claimed);
    EXPECT_TRUE(walker.whole());
    // Leaves out the reads before the walk, such as that of the count.
    file.reads = 0;
    std::uint32_t walked = 0;
    while (walker.advance()) {
        ASSERT_EQ(walker.index(), walked);
        ASSERT_EQ(decode_name_field(walker.entry().name), std::to_string(walked) + ".dat");
        ASSERT_EQ(walker.entry().offset, first_data_offset(count) + walked);
        ASSERT_TRUE(walker.verdict().sound()) << walked;
        ++walked;
    }
    EXPECT_EQ(walker.status(), MemoryStatus::ok);
    EXPECT_EQ(walked, count);
    EXPECT_EQ(file.reads, 2); // two pieces, not one read per entry
}

TEST(DirectoryWalker, WalksTheEntriesThatACutDirectoryHolds)
{
    // Holds 4 + 3 * 24 + 20 = 96 bytes: three whole entries and 20 bytes of the fourth, which is
    // not walked. A directory cut short is told by whole(), not by the status, which stays ok.
    MemoryFile file{numbered_archive(10).substr(0, first_data_offset(3) + 20)};
    DirectoryWalker walker(file, file.bytes.size(), 10);
    EXPECT_EQ(walker.held(), 3U);
    EXPECT_FALSE(walker.whole());
    std::uint32_t walked = 0;
    while (walker.advance())
        ++walked;
    EXPECT_EQ(walked, 3U);
    EXPECT_EQ(walker.status(), MemoryStatus::ok);
}

TEST(DirectoryWalker, StopsWithTheReadersStatusWhenAReadFails)
{
    constexpr std::uint32_t count = 5000;
    // The second piece of the directory cannot be read.
    MemoryFile file{numbered_archive(count), first_data_offset(4100)};
    // The first piece, of 4096 entries, ends at 4 + 24 * 4096 = 98308, before failing_at at 98404;
    // the second runs past it and fails. Entries of the first piece are still handed out, and
    // after the failure advance() stays false.
    DirectoryWalker walker(file, file.bytes.size(), count);
    std::uint32_t walked = 0;
    while (walker.advance())
        ++walked;
    EXPECT_EQ(walked, 4096U);
    EXPECT_EQ(walker.status(), MemoryStatus::failed);
    EXPECT_FALSE(walker.advance());
}

TEST(CheckArchive, FindsTheEntriesThatAnotherWritesAgainInMemory)
{
    MemoryFile file{packed({{"one.txt", "1"}, {"two.dat", "2"}, {"ONE.TXT", "3"}, {"", "4"}})};
    std::vector<Finding> findings;
    EXPECT_EQ(check_archive(file, file.bytes.size(), 4,
                            [&](const DirectoryEntry&, const Finding& found) { findings.push_back(found); }),
              MemoryStatus::ok);
    // "one.txt" and "ONE.TXT" give one file, whose bytes come from the later entry. The finding is
    // therefore on entry 0, with kept_from naming entry 2, and entry 2 itself has none.
    ASSERT_EQ(findings.size(), 2U);
    EXPECT_EQ(findings[0].index, 0U);
    EXPECT_TRUE(findings[0].verdict.has(Problem::written_again));
    EXPECT_EQ(findings[0].kept_from, 2U);
    EXPECT_EQ(findings[1].index, 3U);
    EXPECT_TRUE(findings[1].verdict.has(Problem::empty_name));
}

TEST(Layout, TheCountGuardKeepsTheDirectoryBelowTwoGibibytes)
{
    // 4 + 24 * 89,478,485 = 2^31 - 4.
    EXPECT_TRUE(archive_fits(89478485));
    // One entry more makes 2^31 + 20, past the limit.
    EXPECT_FALSE(archive_fits(89478486));
    EXPECT_FALSE(archive_fits(std::uint64_t{1} << 31));
    EXPECT_FALSE(archive_fits(UINT64_MAX));
}

// A new archive of more entries than one piece of the directory holds:
// "0.dat", "1.dat", ..., of 0, 1, 2, 0, 1, 2, ... bytes.
constexpr std::uint32_t new_count = 5000;

std::string new_name(std::uint32_t k)
{
    return std::to_string(k) + ".dat";
}

std::string new_data(std::uint32_t k)
{
    // Entry 5 gets "ff": 5 % 3 = 2 bytes of the sixth letter. Neighbours have different letters,
    // so data put in the wrong place shows, and every third entry is empty.
    return std::string(k % 3, static_cast<char>('a' + k % 26));
}

struct NewArchive {
    MemoryStatus status = MemoryStatus::ok; // of the first call that failed
    int directory_writes = 0;               // the writer's own: the data's apart
};

// Writes the new archive into `file` with its data in `order`, until a call fails.
NewArchive write_new_archive(MemoryFile& file, DataOrder order)
{
    // Writes at the file's present position, empty data included: that too is a call that counts.
    const auto write_data = [&](std::uint32_t k) {
        const std::string data = new_data(k);
        return file_write(file, std::as_bytes(std::span(data)));
    };
    int data_writes = 0;
    DirectoryWriter directory(file, new_count);
    EXPECT_EQ(directory.data_end(), first_data_offset(new_count));
    MemoryStatus status = directory.begin(order);
    for (std::uint32_t k = 0; status == MemoryStatus::ok && k < new_count; ++k) {
        if (order == DataOrder::before_directory) {
            // The writer's own writes move the position, so each entry's data first goes back to
            // the end of the data so far. That end has to be asked for before add(), which moves
            // it on by the entry's size.
            file_seek(file, static_cast<std::int64_t>(directory.data_end()));
            status = write_data(k);
            ++data_writes;
        }
        if (status == MemoryStatus::ok)
            status =
                directory.add(encode_name_field(new_name(k)), static_cast<std::uint32_t>(new_data(k).size()));
    }
    if (status == MemoryStatus::ok)
        status = directory.finish();
    // Where the directory ends, the data follow it.
    for (std::uint32_t k = 0;
         order == DataOrder::after_directory && status == MemoryStatus::ok && k < new_count; ++k) {
        // Needs no seek: after finish() the position stands at the first data offset.
        status = write_data(k);
        ++data_writes;
    }
    // A failed data write is in both counts, so the difference stays the number of the directory's
    // own writes.
    return {status, file.writes - data_writes};
}

TEST(DirectoryWriter, WritesTheDirectoryInPiecesAndTheDataEndToEndInEitherOrder)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (std::uint32_t k = 0; k < new_count; ++k)
        files.emplace_back(new_name(k), new_data(k));
    for (const DataOrder order : {DataOrder::after_directory, DataOrder::before_directory}) {
        SCOPED_TRACE(static_cast<int>(order));
        MemoryFile file;
        const NewArchive written = write_new_archive(file, order);
        EXPECT_EQ(written.status, MemoryStatus::ok);
        EXPECT_EQ(file.bytes, packed(files));
        // The count, then two pieces of the directory, not one write per
        // entry; before the data, two pieces of zero bytes in its place too.
        EXPECT_EQ(written.directory_writes, order == DataOrder::after_directory ? 3 : 5);
        // With the directory first, everything goes out forward, as into a stream.
        EXPECT_TRUE(order == DataOrder::before_directory || file.seeks == 0);
    }
}

TEST(DirectoryWriter, HandsOnTheFilesStatusWhenAWriteFails)
{
    struct Case {
        const char* label;
        DataOrder order;
        int failing_write;
    };
    // Before the data, the writes go: the count, two pieces of zero bytes,
    // the data of 4,096 entries, the first piece, the data of the rest, the
    // last piece.
    const Case cases[] = {
        {"the count", DataOrder::after_directory, 1},
        {"a full piece", DataOrder::after_directory, 2},
        {"the last piece", DataOrder::after_directory, 3},
        {"the count, before the data", DataOrder::before_directory, 1},
        {"the directory's place", DataOrder::before_directory, 2},
        {"its second piece", DataOrder::before_directory, 3},
        {"a full piece after its data", DataOrder::before_directory, 4100},
        {"the last piece after its data", DataOrder::before_directory, 5005},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        MemoryFile file;
        file.failing_write = test.failing_write;
        EXPECT_EQ(write_new_archive(file, test.order).status, MemoryStatus::failed);
        // Nothing more once a write failed.
        EXPECT_EQ(file.writes, test.failing_write);
    }
}

TEST(DirectoryWriter, LeavesEachEntryRoomUpToTheLimit)
{
    MemoryFile file;
    DirectoryWriter directory(file, 2);
    ASSERT_EQ(directory.begin(DataOrder::before_directory), MemoryStatus::ok);
    ASSERT_EQ(directory.add(encode_name_field("one.txt"), 1000), MemoryStatus::ok);
    EXPECT_EQ(directory.data_end(), first_data_offset(2) + 1000);
    // The data end at 52 + 1000 = 1052, which leaves 2^31 - 1 - 1052 = 2147482595 bytes of room;
    // the two checks show that it is neither too large nor too small.
    EXPECT_TRUE(archive_fits(2, 1000 + directory.room()));
    EXPECT_FALSE(archive_fits(2, 1000 + directory.room() + 1));
}

TEST(NameFieldText, IsTheDecodedNameInTheField)
{
    for (const NameField& field : {encode_name_field("one.txt"), encode_name_field("abcdefghijkl.txt"),
                                   NameField{'a', 'b', '\0', 'c'}, NameField{}})
        EXPECT_EQ(name_field_text(field), decode_name_field(field));
    // The field needs a name here, because the text points into it and must not outlive it.
    const NameField full = encode_name_field("abcdefghijkl.txt");
    EXPECT_EQ(name_field_text(full).data(), full.data()); // a view into the field, not a copy
}

} // namespace
