// Archives and folders made to harm: claimed counts far beyond the file, a
// device in the archive's place, broken entries over existing files, links at
// entries' names, control bytes in names, an endless answer line. Each ends in
// bounded memory and time, with the report and the files that the tools give
// a sound archive or folder, and nothing written where it should not be.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

#include <cstdint>
#include <string>
#include <vector>

#include "archive_bytes.h"
#include "tool_run.h"

namespace {

// The claimed 0xFFFFFFFF entries of 24 bytes would need a directory of about 96 GiB, while the
// file has 1 GiB. The expected output goes from the banner straight to the failure, without one
// progress line, so the first entry is not unpacked although it is whole.
TEST(Hostile, AClaimedCountBeyondTheArchiveEndsAtOnce)
{
    ScratchFolder beside;
    ScratchFolder folder;
    const fs::path archive = beside / "huge.arc";
    // The file is sparse, so its 1 GiB takes next to no disk space. Its size matters: a tool that
    // trusted the count would have a great deal to read before it met the end.
    write_sparse_file(archive, le32(0xFFFFFFFFU) + entry("a.txt", 0, 1), std::uintmax_t{1} << 30);

    const ToolRun run = unpack(folder, archive, {.bounded = true});

    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.output, unpack_banner + failure_report(tools().unbindle, Status::short_read, 0x00402050));
    EXPECT_TRUE(names_in(folder.path()).empty());
}

// Builds the archive and the expected output in one loop, so that both rest on the same offsets.
// The data begin at 4 + 24 * 4100 = 98404, right behind the directory.
TEST(Hostile, AnArchiveOfManyEntriesUnpacksInBoundedMemory)
{
    // More entries than the unpack tool reads in one piece of its directory.
    constexpr std::uint32_t count = 4100;
    std::vector<TableEntry> entries;
    std::string data;
    std::string progress = unpack_banner;
    const auto first = static_cast<std::uint32_t>(4 + 24 * count);
    for (std::uint32_t k = 0; k < count; ++k) {
        // Adding 10000 gives each name five digits, from e10000.dat to e14099.dat, so the names
        // are distinct and equally long.
        const std::string name = "e" + std::to_string(10000 + k) + ".dat";
        const std::string bytes = std::to_string(k);
        // The data lie end to end. Entry 0 holds "0" at 98404, entry 10 holds "10" at 98414 and
        // entry 11 follows two bytes later, at 98416. A size or offset mixed up between neighbours
        // therefore shows in the contents.
        const auto offset = first + static_cast<std::uint32_t>(data.size());
        entries.push_back({name, offset, static_cast<std::uint32_t>(bytes.size())});
        progress += unpack_progress(offset, name);
        data += bytes;
    }
    ScratchFolder beside;
    ScratchFolder folder;
    write_file(beside / "many.arc", archive_of(entries, data));

    const ToolRun run = unpack(folder, beside / "many.arc", {.bounded = true});

    EXPECT_EQ(run.exit_code, 0);
    // Compared as a truth value, because EXPECT_EQ would print thousands of lines when they
    // differ.
    EXPECT_TRUE(run.output == progress) << "the progress lines differ";
    EXPECT_EQ(names_in(folder.path()).size(), count);
    for (std::uint32_t k = 0; k < count; ++k)
        ASSERT_EQ(read_file(folder / ("e" + std::to_string(10000 + k) + ".dat")), std::to_string(k)) << k;
}

TEST(Hostile, ADeviceIsNoArchive)
{
    if (tools().windows)
        GTEST_SKIP() << "Windows names no devices by such paths";
    // Both devices give bytes without end, so reading up to the end of the file would never
    // finish. The expected failure is about positioning, and it comes before any progress line.
    for (const char* device : {"/dev/urandom", "/dev/zero"}) {
        ScratchFolder folder;
        const ToolRun run = unpack(folder, device, {.bounded = true});
        EXPECT_EQ(run.exit_code, 1) << device;
        EXPECT_EQ(run.output,
                  unpack_banner + failure_report(tools().unbindle, Status::not_positionable, 0x00402030))
            << device;
        EXPECT_TRUE(names_in(folder.path()).empty()) << device;
    }
}

// The pack tool gets its pattern as an answer on its input and writes archive.arc in its working
// folder. Each case first puts something there that cannot become an archive, then checks that the
// tool fails and leaves that thing as it was.
TEST(Hostile, BindleWritesNothingInAnArchivesPlaceThatNoFileTakes)
{
    // ELOOP, which no Windows code stands for; Wine reports ERROR_CANT_RESOLVE_FILENAME.
    const Status loops = tools().windows ? static_cast<Status>(1921) : static_cast<Status>((1 << 29) | ELOOP);
    struct PlaceCase {
        const char* what;
        const char* link_to; // a FIFO when null
        std::uint32_t place;
        Status status;
    };
    // The first three can be named and opened but not positioned in. The link to itself leads
    // nowhere, so it fails at another place and with the system's own error. An ordinary open of a
    // FIFO for writing waits for a reader, and none comes here, so a tool that opened it so would
    // hang.
    const PlaceCase cases[] = {
        {"a link to /dev/null", "/dev/null", 0x00401060, Status::not_positionable},
        {"a link to /dev/full", "/dev/full", 0x00401060, Status::not_positionable},
        {"a FIFO", nullptr, 0x00401060, Status::not_positionable},
        {"a link to itself", "archive.arc", 0x00401050, loops},
    };
    for (const auto& [what, link_to, place, status] : cases) {
        ScratchFolder folder;
        write_file(folder / "a.txt", "abc");
        if (link_to != nullptr)
            fs::create_symlink(link_to, folder / "archive.arc");
        else
            ASSERT_EQ(::mkfifo((folder / "archive.arc").c_str(), 0666), 0);

        const ToolRun run = run_tool(tools().bindle, {}, "*.txt\r\n", folder.path(), {.bounded = true});

        EXPECT_EQ(run.exit_code, 1) << what;
        EXPECT_EQ(run.output, pack_banner + failure_report(tools().bindle, status, place)) << what;
        // symlink_status looks at the link itself. Following it would examine the device, or fail
        // on the link that points to itself.
        const fs::file_status kept = fs::symlink_status(folder / "archive.arc");
        if (link_to != nullptr)
            EXPECT_TRUE(fs::is_symlink(kept) && fs::read_symlink(folder / "archive.arc") == link_to) << what;
        else
            EXPECT_TRUE(fs::is_fifo(kept)) << what;
        // The whole listing is compared, so a temporary file left behind by the failed run would
        // show too.
        EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"a.txt", "archive.arc"})) << what;
    }

    // A link to a file is followed: the archive goes where it points.
    ScratchFolder outside;
    ScratchFolder folder;
    write_file(folder / "a.txt", "abc");
    write_file(outside / "kept.arc", "old bytes");
    fs::create_symlink(outside / "kept.arc", folder / "archive.arc");
    const ToolRun run = run_tool(tools().bindle, {}, "*.txt\r\n", folder.path());
    EXPECT_EQ(run.exit_code, 0);
    // With one entry the data begin at 4 + 24 = 28, which is the number printed before the name.
    EXPECT_EQ(run.output, pack_banner + "28 a.txt\r\n");
    EXPECT_TRUE(fs::is_symlink(folder / "archive.arc"));
    EXPECT_EQ(read_file(outside / "kept.arc"), le32(1) + entry("a.txt", 28, 3) + "abc");
}

// The first entry is sound and the second is broken, so each run shows that what came before the
// failure stays unpacked while the file of the broken entry keeps its old bytes. That holds only
// if the tool does not cut the existing file before it knows that the entry's data can be read.
TEST(Hostile, ABrokenEntryLeavesAnExistingFileWhole)
{
    struct BrokenCase {
        const char* what;
        std::uint32_t offset;
        std::uint32_t size;
        std::uint32_t place;
        Status status;
    };
    // The archive below is 57 bytes long.
    const BrokenCase cases[] = {
        {"data past the end", 55, 3, 0x004020D0, Status::short_read},
        {"an offset past the end", 1000, 1, 0x004020D0, Status::short_read},
        {"an offset no positioning reaches", 0x80000000U, 1, 0x004020C0, Status::position_out_of_range},
        {"an empty entry no positioning reaches", 0xFFFFFFFFU, 0, 0x004020C0, Status::position_out_of_range},
    };
    for (const auto& [what, offset, size, place, status] : cases) {
        ScratchFolder beside;
        ScratchFolder folder;
        write_file(beside / "broken.arc",
                   archive_of({{"one.txt", 52, 3}, {"keep.txt", offset, size}}, "abcde"));
        write_file(folder / "keep.txt", "precious");

        const ToolRun run = unpack(folder, beside / "broken.arc");

        EXPECT_EQ(run.exit_code, 1) << what;
        // The number in a progress line is the position reached so far, not the entry's own
        // offset. It is 52 after the directory and 55 after the three bytes of one.txt, whatever
        // offset the broken entry claims.
        EXPECT_EQ(run.output, unpack_banner + unpack_progress(52, "one.txt") +
                                  unpack_progress(55, "keep.txt") +
                                  failure_report(tools().unbindle, status, place))
            << what;
        EXPECT_EQ(read_file(folder / "keep.txt"), "precious") << what;
        EXPECT_EQ(read_file(folder / "one.txt"), "abc") << what;

        // Nor is a file made for a name that none had.
        ScratchFolder empty;
        EXPECT_EQ(unpack(empty, beside / "broken.arc").output, run.output) << what;
        EXPECT_EQ(names_in(empty.path()), std::vector<std::string>{"one.txt"}) << what;

        // A broken entry of the archive's own name is refused as the archive.
        const std::string game = archive_of({{"game.arc", offset, size}}, "abcde");
        write_file(folder / "game.arc", game);
        // The archive lies in the folder it is unpacked into, so its entry names the very file
        // being read. The sharing violation is expected in place of the entry's own error, which
        // shows that this check comes first.
        EXPECT_EQ(unpack(folder, "game.arc").output,
                  unpack_banner + unpack_progress(28, "game.arc") +
                      failure_report(tools().unbindle, Status::sharing_violation, 0x00402090))
            << what;
        EXPECT_EQ(read_file(folder / "game.arc"), game) << what;
    }

    // An empty entry anywhere that a positioning reaches is an empty file.
    ScratchFolder beside;
    ScratchFolder folder;
    // 0x7FFFFFFF is the last offset that positioning accepts. It lies far past the end of this
    // 28-byte archive, which does no harm as no byte is read there. The old text of keep.txt must
    // still go.
    write_file(beside / "empty.arc", archive_of({{"keep.txt", 0x7FFFFFFFU, 0}}, ""));
    write_file(folder / "keep.txt", "old");
    const ToolRun run = unpack(folder, beside / "empty.arc");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(read_file(folder / "keep.txt"), "");
}

TEST(Hostile, PositionsBeyondTwoGigabytesArePrintedAndTheRunGoesOn)
{
    // Entry 1's data end at 2^31; entry 2's lie at the start.
    const std::uint32_t far = 0x80000000U - 8;
    ScratchFolder beside;
    ScratchFolder folder;
    // The second entry lies before the first one's data, so the tool has to go back from 2^31 to
    // 52 to read it.
    const std::string head = archive_of({{"far.txt", far, 8}, {"near.txt", 52, 3}}, "abc");
    write_sparse_file(beside / "far.arc", head, std::uintmax_t{far} + 8);

    const ToolRun run = unpack(folder, beside / "far.arc");

    EXPECT_EQ(run.exit_code, 0) << run.output;
    // The second line shows the position after far.txt, 2147483640 + 8 = 2147483648. Printed as a
    // signed 32-bit number it would come out negative.
    EXPECT_EQ(run.output,
              unpack_banner + unpack_progress(52, "far.txt") + unpack_progress(2147483648, "near.txt"));
    // The eight bytes come from the hole of the sparse file, which reads as zeros.
    EXPECT_EQ(read_file(folder / "far.txt"), std::string(8, '\0'));
    EXPECT_EQ(read_file(folder / "near.txt"), "abc");
}

TEST(Hostile, NoEntryWritesThroughALink)
{
    if (tools().windows)
        GTEST_SKIP() << "Wine shows a symbolic link of the Unix side as the file it points to";
    ScratchFolder outside;
    ScratchFolder folder;
    write_file(outside / "target.txt", "target");
    fs::create_symlink(outside / "target.txt", folder / "link.txt");
    // Opening this name to create a file would follow the link and make missing.txt in the other
    // folder. The listing of that folder below would show it.
    fs::create_symlink(outside / "missing.txt", folder / "dangling.txt");
    write_file(folder / "plain.txt", "old plain");
    // The mode 0640 differs from the 0644 that a new file gets under the common umask of 022, so
    // the check below can tell kept permissions from fresh ones.
    fs::permissions(folder / "plain.txt",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Three entries put the data at 4 + 3 * 24 = 76. The letters L, DD and PPP differ per entry,
    // so swapped contents would show.
    write_file(folder / "game.arc",
               archive_of({{"link.txt", 76, 1}, {"dangling.txt", 77, 2}, {"plain.txt", 79, 3}}, "LDDPPP"));

    ToolRun run = unpack(folder, "game.arc");

    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_FALSE(fs::is_symlink(folder / "link.txt"));
    EXPECT_FALSE(fs::is_symlink(folder / "dangling.txt"));
    EXPECT_EQ(read_file(folder / "link.txt"), "L");
    EXPECT_EQ(read_file(folder / "dangling.txt"), "DD");
    EXPECT_EQ(read_file(folder / "plain.txt"), "PPP");
    EXPECT_EQ(fs::status(folder / "plain.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(names_in(outside.path()), std::vector<std::string>{"target.txt"});
    EXPECT_EQ(read_file(outside / "target.txt"), "target");

    // A link to the archive is still the archive: refused before anything is cut.
    fs::create_symlink(folder / "game.arc", folder / "again.arc");
    const std::string game = archive_of({{"again.arc", 28, 1}}, "x");
    write_file(folder / "game.arc", game);
    run = unpack(folder, "game.arc");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.output, unpack_banner + unpack_progress(28, "again.arc") +
                              failure_report(tools().unbindle, Status::sharing_violation, 0x00402090));
    EXPECT_TRUE(fs::is_symlink(folder / "again.arc"));
    EXPECT_EQ(read_file(folder / "game.arc"), game);
}

TEST(Hostile, ControlBytesOfNamesShowAsQuestionMarksOnATerminalOnly)
{
    // Sets a terminal's title, and clears its screen.
    const std::string unpack_name = "a\x1B]0;x\x07.\x7F\x01";
    const std::string pack_name = "b\x1B[2J.txt";
    struct ShowCase {
        Stream output;
        std::string unpack_shown;
        std::string pack_line;
    };
    // On a terminal the bytes 1B, 07, 7F and 01 each become one question mark, while the printable
    // rest of the sequences stays. Through a pipe the names pass byte for byte, so that a program
    // reading them gets the real names.
    const ShowCase cases[] = {
        {Stream::terminal, "a?]0;x?.??", "28 b?[2J.txt\r\n"},
        {Stream::pipe, unpack_name, "28 " + pack_name + "\r\n"},
    };
    for (const auto& [output, unpack_shown, pack_line] : cases) {
        ScratchFolder beside;
        ScratchFolder folder;
        write_file(beside / "names.arc", archive_of({{unpack_name, 28, 0}}, ""));
        const ToolRun unpacking = unpack(folder, beside / "names.arc", {.output = output});
        // Wine's console shows the zero bytes after the name in its own way.
        EXPECT_TRUE(without_cursor_codes(unpacking.output).starts_with(unpack_banner + "28 " + unpack_shown));
        // Windows file names hold no control bytes.
        if (tools().windows)
            continue;
        EXPECT_EQ(unpacking.output, unpack_banner + unpack_progress(28, unpack_shown));
        EXPECT_EQ(unpacking.exit_code, 0);
        // Only the display is altered: the file on disk has the raw name in both cases.
        EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{unpack_name});

        write_file(beside / pack_name, "");
        // The packed file lies in one folder and the archive is written in another, so the pattern
        // carries a path. The printed line shows the bare name all the same.
        const ToolRun packing = run_tool(tools().bindle, {}, (beside / "*.txt").string() + "\r\n",
                                         folder.path(), {.output = output});
        EXPECT_EQ(packing.exit_code, 0);
        EXPECT_EQ(without_cursor_codes(packing.output), pack_banner + pack_line);
    }
}

TEST(Hostile, AnAnswerLineTooLongForAnyPatternFindsNothing)
{
    ScratchFolder folder;
    write_file(folder / "a.txt", "abc");
    write_file(folder / "archive.arc", "old archive");
    // Without a line end, in bounded memory; Wine reads it slowly.
    const std::string line(std::size_t{tools().windows ? 8U : 100U} << 20, '*');

    const ToolRun run = run_tool(tools().bindle, {}, line, folder.path(), {.bounded = true});

    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, pack_banner);
    EXPECT_EQ(read_file(folder / "archive.arc"), "old archive");
}

TEST(Hostile, APatternEndsAtItsFirstZeroByte)
{
    ScratchFolder folder;
    write_file(folder / "a.dat", "abc");
    // The length of 8 is given because a string built from the literal alone would end at the zero
    // byte. The pattern acts as "*" and finds a.dat, which "*.txt" would not.
    const ToolRun run = run_tool(tools().bindle, {}, std::string("*\0.txt\r\n", 8), folder.path());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, pack_banner + "28 a.dat\r\n");
    EXPECT_EQ(read_file(folder / "archive.arc"), le32(1) + entry("a.dat", 28, 3) + "abc");
}

} // namespace
