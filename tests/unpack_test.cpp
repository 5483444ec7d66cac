/*
 * Runs the unbindle tool on small archives built in memory and checks its exit code, its console
 * text and the files it leaves behind. A test builds its bytes with archive_of or le32, runs the
 * tool in a fresh ScratchFolder, and compares the output with the banner, one progress line for
 * each entry reached and, after a failure, the report of its Status. The folder's contents then
 * show how far the run got before it stopped. Offsets are absolute positions in the archive, so
 * the literal ones depend on the table before the data: 4 bytes of count plus 24 for each entry.
 * The last test makes its archive with bindle instead and compares both tools.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "archive_bytes.h"
#include "tool_run.h"

namespace {

// The table of two entries takes 4 + 2 * 24 = 52 bytes, so "abc" lies at 52 to 54 and "hello" at
// 55 to 59. Another entry in the list would move the data and make both offsets wrong.
const std::string two_entries = archive_of({{"one.txt", 52, 3}, {"two.dat", 55, 5}}, "abchello");

TEST(Unpack, WritesEachEntryIntoAFileOfItsName)
{
    ScratchFolder folder;
    const ToolRun run = unpack_bytes(folder, two_entries);

    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, unpack_banner + unpack_progress(52, "one.txt") + unpack_progress(55, "two.dat"));
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"one.txt", "two.dat"}));
    EXPECT_EQ(read_file(folder / "one.txt"), "abc");
    EXPECT_EQ(read_file(folder / "two.dat"), "hello");
}

TEST(Unpack, AnArchiveWithoutEntriesCreatesNothing)
{
    // A count of zero ends the work at once: bytes after it are neither read as entries nor
    // reported as an error.
    for (const std::string& archive : {le32(0), le32(0) + "trailing bytes"}) {
        ScratchFolder folder;
        const ToolRun run = unpack_bytes(folder, archive);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.output, unpack_banner);
        EXPECT_TRUE(names_in(folder.path()).empty());
    }
}

TEST(Unpack, AnArchiveCutBeforeItsDataCreatesNothing)
{
    const std::string archive = archive_of({{"one.txt", 52, 3}, {"two.dat", 55, 5}}, "");
    // Inside the count, then inside the first and the second entry; and a
    // count that the archive cannot hold.
    std::vector<std::string> cut = {"", "\x02", std::string("\x02\0\0", 3)};
    // The whole table is 52 bytes. A length of 4 keeps the count and no entry, 17 ends within the
    // first entry, 28 ends exactly between the two, and 51 lacks only the last byte of the second.
    for (std::size_t length : {4U, 17U, 28U, 51U})
        cut.push_back(archive.substr(0, length));
    // The count claims 4294967295 entries but only one follows, so the run must fail by running
    // out of bytes.
    cut.push_back(le32(0xFFFFFFFFU) + entry("one.txt", 0, 0));
    for (const std::string& bytes : cut) {
        ScratchFolder folder;
        const ToolRun run = unpack_bytes(folder, bytes);
        EXPECT_EQ(run.exit_code, 1) << bytes.size();
        // Only the banner precedes the report, without a progress line: the table is read to its
        // end before the first entry is handled. That is why even a whole first entry creates no
        // file.
        EXPECT_TRUE(ends_with_failure_report(run.output, unpack_banner, tools().unbindle, Status::short_read))
            << run.output;
        EXPECT_TRUE(names_in(folder.path()).empty()) << bytes.size();
    }
}

TEST(Unpack, DataCutShortLeavesTheEarlierFilesComplete)
{
    ScratchFolder folder;
    // Without the last of its 60 bytes the archive still holds "abc" whole, but only "hell" of the
    // 5 bytes that the second entry asks for.
    const ToolRun run = unpack_bytes(folder, two_entries.substr(0, two_entries.size() - 1));

    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(ends_with_failure_report(
        run.output, unpack_banner + unpack_progress(52, "one.txt") + unpack_progress(55, "two.dat"),
        tools().unbindle, Status::short_read))
        << run.output;
    EXPECT_EQ(read_file(folder / "one.txt"), "abc");
    // Checked before the file is created.
    EXPECT_FALSE(fs::exists(folder / "two.dat"));
}

TEST(Unpack, NameFieldsDecodeUpToTheirFirstZeroByte)
{
    ScratchFolder folder;
    // The explicit length keeps the bytes after the zero; built from the literal alone, the string
    // would end at "ab".
    const std::string inside("ab\0cd", 5);
    // The first name has 16 characters and fills its field with no zero byte to end it, so
    // decoding must also stop at the field's width.
    const ToolRun run =
        unpack_bytes(folder, archive_of({{"abcdefghijkl.txt", 52, 2}, {inside, 54, 3}}, "12345"));

    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output,
              unpack_banner + unpack_progress(52, "abcdefghijkl.txt") + unpack_progress(54, inside));
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"ab", "abcdefghijkl.txt"}));
    EXPECT_EQ(read_file(folder / "abcdefghijkl.txt"), "12");
    EXPECT_EQ(read_file(folder / "ab"), "345");
}

TEST(Unpack, RewritesExistingFilesWhole)
{
    ScratchFolder folder;
    write_file(folder / "one.txt", "a much longer old content");
    // Both entries carry one name, so the file is written twice. The last entry wins, and "de"
    // alone remains only if each write drops the longer content before it.
    const ToolRun run = unpack_bytes(folder, archive_of({{"one.txt", 52, 3}, {"one.txt", 55, 2}}, "abcde"));

    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"one.txt"});
    EXPECT_EQ(read_file(folder / "one.txt"), "de");
}

TEST(Unpack, TakesEachEntrysBytesFromItsOwnOffset)
{
    ScratchFolder folder;
    // Out of order, a gap, an overlap, and an empty entry far past the end.
    const ToolRun run = unpack_bytes(
        folder,
        archive_of(
            {{"late.txt", 106, 4}, {"early.txt", 100, 3}, {"overlap.txt", 101, 4}, {"empty.txt", 4000000, 0}},
            "ABCxxxLATE"));

    EXPECT_EQ(run.exit_code, 0);
    // A progress line shows where the previous read ended, not the entry's own offset: 100 after
    // the table, 106 + 4 = 110 after "LATE", 100 + 3 = 103 after "ABC", and 101 + 4 = 105 after
    // "BCxx". In archives stored in order without gaps the two numbers are equal.
    EXPECT_EQ(run.output, unpack_banner + unpack_progress(100, "late.txt") +
                              unpack_progress(110, "early.txt") + unpack_progress(103, "overlap.txt") +
                              unpack_progress(105, "empty.txt"));
    EXPECT_EQ(read_file(folder / "late.txt"), "LATE");
    EXPECT_EQ(read_file(folder / "early.txt"), "ABC");
    EXPECT_EQ(read_file(folder / "overlap.txt"), "BCxx");
    EXPECT_EQ(read_file(folder / "empty.txt"), "");
}

TEST(Unpack, RefusesNamesOutsideTheCurrentFolder)
{
    for (const std::string name : {"../up.txt", "sub/x.txt", "sub\\x.txt", "c:x.txt", "/etc/x.txt"}) {
        ScratchFolder folder;
        // With this folder in place, "sub/x.txt" could really be created, so a refusal comes from
        // the name and not from a missing folder.
        fs::create_directory(folder / "sub");
        const ToolRun run = unpack_bytes(folder, archive_of({{"one.txt", 52, 3}, {name, 55, 5}}, "abchello"));

        EXPECT_EQ(run.exit_code, 1) << name;
        EXPECT_TRUE(ends_with_failure_report(
            run.output, unpack_banner + unpack_progress(52, "one.txt") + unpack_progress(55, name),
            tools().unbindle, Status::invalid_filename))
            << run.output;
        // The refusal stops the run at the bad entry and does not undo earlier ones: one.txt
        // stays.
        EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"one.txt", "sub"})) << name;
        EXPECT_TRUE(fs::is_empty(folder / "sub")) << name;
        EXPECT_FALSE(fs::exists(folder.path().parent_path() / "up.txt")) << name;
    }
}

TEST(Unpack, CannotCreateTheFolderNames)
{
    // These names hold no separator or drive, and they fail with access_denied, not with the
    // invalid_filename of the names refused above.
    for (const std::string name : {".", ".."}) {
        ScratchFolder folder;
        const ToolRun run = unpack_bytes(folder, archive_of({{name, 28, 1}}, "x"));
        EXPECT_EQ(run.exit_code, 1) << name;
        EXPECT_TRUE(ends_with_failure_report(run.output, unpack_banner + unpack_progress(28, name),
                                             tools().unbindle, Status::access_denied))
            << run.output;
        EXPECT_TRUE(names_in(folder.path()).empty()) << name;
    }
}

TEST(Unpack, AnEmptyNameWritesToStandardOutput)
{
    ScratchFolder folder;
    const std::string archive = archive_of({{"", 28, 4}}, "DATA");
    // Into a file at its position 0, before the console text still buffered.
    ToolRun run = unpack_bytes(folder, archive);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, "DATA" + unpack_banner + unpack_progress(28, ""));
    EXPECT_TRUE(names_in(folder.path()).empty());

    // A pipe cannot be positioned.
    run = unpack_bytes(folder, archive, {.output = Stream::pipe});
    EXPECT_EQ(run.exit_code, 1);
    // Only the start of the output is compared, since what follows is the error's own text.
    EXPECT_TRUE(run.output.starts_with(unpack_banner + unpack_progress(28, ""))) << run.output;
    EXPECT_TRUE(names_in(folder.path()).empty());
}

TEST(Unpack, TakesTheArchivePathFromTheFirstArgument)
{
    ScratchFolder folder;
    write_file(folder / "my game.arc", two_entries);
    write_file(folder / "other.arc", le32(0));
    struct ArgumentCase {
        std::vector<std::string> arguments;
        int exit_code;
    };
    const ArgumentCase cases[] = {
        {{"my game.arc"}, 0},
        {{"my game.arc", "other.arc"}, 0},
        {{"", "", "my game.arc"}, 0},
        {{"missing.arc"}, 1},
    };
    for (const auto& [arguments, exit_code] : cases) {
        const ToolRun run = run_tool(tools().unbindle, arguments, "", folder.path());
        EXPECT_EQ(run.exit_code, exit_code) << arguments.back();
        if (exit_code == 0)
            EXPECT_EQ(read_file(folder / "two.dat"), "hello");
        else
            EXPECT_TRUE(
                ends_with_failure_report(run.output, unpack_banner, tools().unbindle, Status::file_not_found))
                << run.output;
    }
}

TEST(Unpack, ReadsTheArchiveFromStandardInputWithoutAnArgument)
{
    ScratchFolder folder;
    ToolRun run = run_tool(tools().unbindle, {}, two_entries, folder.path());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, unpack_banner + unpack_progress(52, "one.txt") + unpack_progress(55, "two.dat"));
    EXPECT_EQ(read_file(folder / "two.dat"), "hello");

    // A pipe cannot be positioned: the run ends there and never waits for input.
    ScratchFolder piped;
    run = run_tool(tools().unbindle, {}, two_entries, piped.path(), {.input = Stream::pipe});
    EXPECT_EQ(run.exit_code, 1);
    // The failure follows the banner directly: it comes before any entry is reached, although the
    // piped bytes are a whole archive.
    EXPECT_TRUE(run.output.starts_with(unpack_banner + "Exception EInOutError")) << run.output;
    EXPECT_TRUE(names_in(piped.path()).empty());
}

TEST(Unpack, ExtractsEntriesOfAnySizeWhole)
{
    std::string large(1000003, '\0');
    // The product alone repeats every 256 bytes; k / 509 shifts the pattern so that a block
    // written twice or in the wrong place shows. Bytes 0 and 256 are both 0, but byte 512 is 6656
    // + 1, which is 1 in its low eight bits.
    for (std::size_t k = 0; k < large.size(); ++k)
        large[k] = static_cast<char>(k * 13 + k / 509);
    const std::string exact = large.substr(0, 276004);
    ScratchFolder folder;
    // The second offset is 52 + 276004 = 276056, directly after the first entry's data.
    const ToolRun run = unpack_bytes(
        folder, archive_of({{"exact.bin", 52, 276004}, {"large.bin", 276056, 1000003}}, exact + large));

    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(read_file(folder / "exact.bin"), exact);
    EXPECT_EQ(read_file(folder / "large.bin"), large);
}

TEST(Unpack, NeverCutsTheArchiveItReads)
{
    // The second entry has the name of the archive itself, so extracting it would overwrite the
    // file still being read.
    const std::string archive = archive_of({{"one.txt", 52, 3}, {"archive.arc", 55, 5}}, "abchello");
    ScratchFolder folder;
    write_file(folder / "archive.arc", archive);

    ToolRun run = run_tool(tools().unbindle, {"archive.arc"}, "", folder.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(ends_with_failure_report(
        run.output, unpack_banner + unpack_progress(52, "one.txt") + unpack_progress(55, "archive.arc"),
        tools().unbindle, Status::sharing_violation))
        << run.output;
    EXPECT_EQ(read_file(folder / "archive.arc"), archive);
    EXPECT_EQ(read_file(folder / "one.txt"), "abc");

    // Also when the archive comes on standard input.
    fs::remove(folder / "one.txt");
    fs::copy_file(folder / "archive.arc", folder / "copy.arc");
    const fs::path input = folder / "archive.arc";
    run = run_tool(tools().unbindle, {}, read_file(input), folder.path());
    EXPECT_EQ(run.exit_code, 0) << "standard input is a copy beside the folder, so this entry may be written";
    EXPECT_EQ(read_file(folder / "archive.arc"), "hello");
}

TEST(Unpack, ReportsAPathOrAnOffsetBeyondItsReach)
{
    // A path beyond the system's limit is refused, never cut to a shorter one.
    ScratchFolder folder;
    // Both limits count the terminating zero, so a name of exactly 260 or 4096 characters is the
    // shortest that no longer fits.
    ToolRun run =
        run_tool(tools().unbindle, {std::string(tools().windows ? 260 : 4096, 'a')}, "", folder.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(
        ends_with_failure_report(run.output, unpack_banner, tools().unbindle, Status::invalid_filename))
        << run.output;

    // An offset that a signed 32-bit position cannot reach.
    ScratchFolder far;
    // 0x80000000 is 2147483648, one more than the largest signed 32-bit value. The progress line
    // still says 28, the end of the table, because it is printed before the move to the offset
    // fails.
    run = unpack_bytes(far, archive_of({{"far.txt", 0x80000000U, 1}}, "x"));
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(ends_with_failure_report(run.output, unpack_banner + unpack_progress(28, "far.txt"),
                                         tools().unbindle, Status::position_out_of_range))
        << run.output;
    EXPECT_FALSE(fs::exists(far / "far.txt"));
}

TEST(RoundTrip, GivesBackEveryFileExactly)
{
    ScratchFolder packed;
    // A fixed seed repeats the same sizes and bytes on each run with the same standard library, so
    // a failure can be reproduced.
    std::mt19937 random(20261218);
    std::vector<std::size_t> sizes = {0, 1, 2, 3, 127, 128, 129, 4095, 4096, 276003, 276004, 276005, 1000000};
    for (int k = 0; k < 12; ++k)
        sizes.push_back(std::uniform_int_distribution<std::size_t>(0, 1000000)(random));
    std::vector<std::pair<std::string, std::string>> files;
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        std::string bytes(sizes[k], '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(random());
        files.emplace_back("file" + std::to_string(k) + ".bin", bytes);
        write_file(packed / files.back().first, bytes);
    }

    // The mask is typed on standard input. It does not match archive.arc, which the packer writes
    // into the same folder.
    const ToolRun packing = run_tool(tools().bindle, {}, "*.bin\r\n", packed.path());
    ASSERT_EQ(packing.exit_code, 0) << packing.output;
    // A second folder makes sure that the files compared below were extracted and are not the
    // originals.
    ScratchFolder unpacked;
    const ToolRun unpacking =
        run_tool(tools().unbindle, {(packed / "archive.arc").string()}, "", unpacked.path());
    ASSERT_EQ(unpacking.exit_code, 0) << unpacking.output;

    for (const auto& [name, bytes] : files)
        EXPECT_EQ(read_file(unpacked / name), bytes) << name;
    EXPECT_EQ(names_in(unpacked.path()).size(), files.size());
    // The same positions, in the same order: strip both banners and compare
    // the positions of each progress line.
    auto positions = [](const std::string& text, std::size_t skip) {
        std::vector<std::string> numbers;
        // Each step goes just past the next CR LF, so the text after the banner must consist of
        // lines that end with that pair. The number is what stands before a line's first blank.
        for (std::size_t at = skip; at < text.size(); at = text.find("\r\n", at) + 2)
            numbers.push_back(text.substr(at, text.find(' ', at) - at));
        return numbers;
    };
    EXPECT_EQ(positions(packing.output, pack_banner.size()),
              positions(unpacking.output, unpack_banner.size()));
}

} // namespace
