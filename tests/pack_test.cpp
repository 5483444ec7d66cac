/*
 * Runs the packer tools().bindle end to end: a test fills a scratch folder, pack runs the tool
 * there with a pattern line as its input, and the test compares what was printed and, where one is
 * written, the bytes of archive.arc. The expected archive is a 4-byte count, a 24-byte entry per
 * file (16 bytes of name, then offset and size) and the files' data in the same order. A printed
 * line gives a file's offset and name, so the directory arithmetic shows in both places. Where the
 * Windows tool behaves differently, tests branch on tools().windows.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive_bytes.h"
#include "tool_run.h"

namespace {

ToolRun pack(const ScratchFolder& folder, std::string_view pattern_line, const RunOptions& options = {})
{
    return run_tool(tools().bindle, {}, pattern_line, folder.path(), options);
}

TEST(Pack, WritesTheCountTheDirectoryAndTheData)
{
    ScratchFolder folder;
    write_file(folder / "one.txt", "abc");
    write_file(folder / "two.dat", "hello");

    const ToolRun run = pack(folder, "*.*\r\n");

    EXPECT_EQ(run.exit_code, 0);
    // Data starts behind the directory, at 4 + 2 * 24 = 52; the three bytes of one.txt put two.dat
    // at 55.
    EXPECT_EQ(run.output, pack_banner + "52 one.txt\r\n55 two.dat\r\n");
    EXPECT_EQ(read_file(folder / "archive.arc"),
              le32(2) + entry("one.txt", 52, 3) + entry("two.dat", 55, 5) + "abchello");
}

TEST(Pack, EndsSilentlyWhenNothingMatches)
{
    ScratchFolder folder;
    write_file(folder / "one.txt", "abc");
    const ToolRun fresh = pack(folder, "*.zip\r\n");
    EXPECT_EQ(fresh.exit_code, 0);
    EXPECT_EQ(fresh.output, pack_banner);
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"one.txt"});

    // An existing archive stays as it was, also when it is the only match.
    write_file(folder / "archive.arc", "old bytes");
    // `*.arc` finds only the archive, which is left out; an empty line and an input without any
    // line find nothing either.
    for (const char* pattern : {"*.zip\r\n", "*.arc\r\n", "\r\n", ""}) {
        const ToolRun run = pack(folder, pattern);
        EXPECT_EQ(run.exit_code, 0) << pattern;
        EXPECT_EQ(run.output, pack_banner) << pattern;
        EXPECT_EQ(read_file(folder / "archive.arc"), "old bytes") << pattern;
    }
}

TEST(Pack, ReadsThePatternUpToItsLineEnd)
{
    struct LineCase {
        std::string input;
        bool packs;
    };
    // What follows a CR or 0x1A must not reach the pattern: with "rest" joined on, it would no
    // longer find one.txt. A blank in front is kept, so ` *.txt` asks for a name that starts with
    // a blank.
    const LineCase cases[] = {
        {"*.txt\r\nrest", true},
        {"*.txt\rrest", true},
        {"*.txt", true},
        {"*.txt\x1A"
         "rest",
         true},
        // The Windows search drops blanks at the end of a pattern, as it does for every path.
        {"*.txt \r\n", tools().windows},
        {" *.txt\r\n", false},
        // A terminal sends a lone LF for Enter on POSIX systems; on Windows it stays in the text.
        {"*.txt\n", !tools().windows},
    };
    for (const auto& [input, packs] : cases) {
        ScratchFolder folder;
        write_file(folder / "one.txt", "abc");
        const ToolRun run = pack(folder, input);
        EXPECT_EQ(run.exit_code, 0) << input;
        EXPECT_EQ(run.output, packs ? pack_banner + "28 one.txt\r\n" : pack_banner) << input;
        EXPECT_EQ(fs::exists(folder / "archive.arc"), packs) << input;
    }
}

// The names in bindle's progress lines, sorted.
std::vector<std::string> packed_names(std::string_view output)
{
    std::vector<std::string> names;
    // The banner is dropped by its length alone, and the min keeps remove_prefix within an output
    // shorter than that, where it would be undefined.
    output.remove_prefix(std::min(output.size(), pack_banner.size()));
    for (std::size_t end = 0; (end = output.find("\r\n")) != std::string_view::npos;) {
        const std::string_view line = output.substr(0, end);
        // The name starts after the first blank, so blanks within it survive. If a line has none,
        // npos + 1 wraps to 0 and the whole line is kept.
        names.emplace_back(line.substr(std::min(line.size(), line.find(' ') + 1)));
        output.remove_prefix(end + 2);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Pack, FindsWhatTheWindowsNtSearchFinds)
{
    struct SearchCase {
        const char* pattern;
        std::vector<std::string> names; // sorted
        bool under_wine;                // Wine's search takes `*.` as `*`, `?` as one character
    };
    const std::vector<std::string> all = {"TEMP.TXT", "a",        "a.txt.bak", "ab",    "abc",
                                          "abcd",     "file.txt", "file1.txt", "readme"};
    const SearchCase cases[] = {
        {"*.", {"a", "ab", "abc", "abcd", "readme"}, false},
        {"a??", {"a", "ab", "abc"}, false},
        {"file?.txt", {"file.txt", "file1.txt"}, false},
        {"TEM?????.???", {"TEMP.TXT"}, false},
        {"*.*.*", all, true},
        {"*.txt", {"TEMP.TXT", "file.txt", "file1.txt"}, true},
        {"*.bak", {"a.txt.bak"}, true},
    };
    ScratchFolder folder;
    for (const std::string& name : all)
        write_file(folder / name, "x");
    for (const auto& [pattern, names, under_wine] : cases) {
        if (tools().windows && !under_wine)
            continue;
        fs::remove(folder / "archive.arc");
        const ToolRun run = pack(folder, std::string(pattern) + "\r\n");
        EXPECT_EQ(run.exit_code, 0) << pattern;
        EXPECT_EQ(packed_names(run.output), names) << pattern;
    }
}

TEST(Pack, ShowsThePromptOnATerminalBeforeAwaitingTheAnswer)
{
    ScratchFolder folder;
    write_file(folder / "a.txt", "abc");
    // The input is held back until the prompt has appeared, so a prompt left in a buffer while the
    // tool waits to read would make the test fail.
    const RunOptions on_terminal{
        .input = Stream::pipe, .output = Stream::terminal, .input_after = "Enter shablon :"};

    const ToolRun run = pack(folder, "*.txt\r\n", on_terminal);

    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(without_cursor_codes(run.shown_before_input), pack_banner);
    EXPECT_EQ(without_cursor_codes(run.output), pack_banner + "28 a.txt\r\n");
    EXPECT_EQ(read_file(folder / "archive.arc"), le32(1) + entry("a.txt", 28, 3) + "abc");
}

TEST(Pack, EmptyFilesTakeNoRoom)
{
    ScratchFolder alone;
    write_file(alone / "empty.txt", "");
    ToolRun run = pack(alone, "*.*\r\n");
    EXPECT_EQ(run.output, pack_banner + "28 empty.txt\r\n");
    EXPECT_EQ(read_file(alone / "archive.arc"), le32(1) + entry("empty.txt", 28, 0));

    ScratchFolder among;
    write_file(among / "a.txt", "xy");
    write_file(among / "b.txt", "");
    write_file(among / "c.txt", "z");
    run = pack(among, "*.txt\r\n");
    // The directory of three entries ends at 76. The empty b.txt gets offset 78, where a.txt ends,
    // and c.txt gets the same one.
    EXPECT_EQ(run.output, pack_banner + "76 a.txt\r\n78 b.txt\r\n78 c.txt\r\n");
    EXPECT_EQ(read_file(among / "archive.arc"),
              le32(3) + entry("a.txt", 76, 2) + entry("b.txt", 78, 0) + entry("c.txt", 78, 1) + "xyz");
}

TEST(Pack, WritesADirectoryOfManyEntriesWhole)
{
    // More entries than go out in one piece of the directory.
    constexpr std::uint32_t count = 4100;
    ScratchFolder folder;
    std::string archive = le32(count);
    std::string data;
    for (std::uint32_t k = 0; k < count; ++k) {
        // Five digits each, 10000 to 14099, make the order by name the order by number. The
        // content is the last digit, one byte per file, so the data of file k lies at 98404 + k.
        const std::string name = std::to_string(10000 + k) + ".e";
        write_file(folder / name, name.substr(4, 1));
        archive += entry(name, 4 + 24 * count + k, 1);
        data += name.substr(4, 1);
    }
    const ToolRun run = pack(folder, "*.e\r\n");
    EXPECT_EQ(run.exit_code, 0);
    // EXPECT_EQ would print both archives, over 100,000 bytes each, on a failure.
    EXPECT_TRUE(read_file(folder / "archive.arc") == archive + data) << "the archive differs";
}

TEST(Pack, EncodesNameFieldsButPrintsFullNames)
{
    ScratchFolder folder;
    write_file(folder / "readme.html", "1");
    write_file(folder / "a.b.c.d", "2");
    write_file(folder / ".profile", "hidden, left out");
    write_file(folder / "abcdefghijkl.txt", "3");
    write_file(folder / "abcdefghijklmnop.text", "4");
    write_file(folder / "NODOT", "5");

    const ToolRun run = pack(folder, "*\r\n");

    EXPECT_EQ(run.exit_code, 0);
    // Listed by the upper-cased name: the order Windows file systems give.
    EXPECT_EQ(run.output, pack_banner + "124 a.b.c.d\r\n125 abcdefghijkl.txt\r\n126 abcdefghijklmnop.text\r\n"
                                        "127 NODOT\r\n128 readme.html\r\n");
    // The fields fit a name split at its first dot, with at most 12 characters before it and 3
    // after: a.b.c.d keeps `a.b.c`, and abcdefghijklmnop.text becomes abcdefghijkl.tex. Two of the
    // fields fill all 16 bytes, with no zero behind the name, and are spelled out here. The digits
    // at the end are the contents in listing order.
    EXPECT_EQ(read_file(folder / "archive.arc"), le32(5) + entry("a.b.c", 124, 1) + "abcdefghijkl.txt" +
                                                     le32(125) + le32(1) + "abcdefghijkl.tex" + le32(126) +
                                                     le32(1) + entry("NODOT", 127, 1) +
                                                     entry("readme.htm", 128, 1) + "23451");
}

TEST(Pack, PacksInTheOrderOfTheUpperCasedNames)
{
    if (tools().windows)
        GTEST_SKIP() << "the Windows search gives the file system's own order";
    ScratchFolder folder;
    // a.txt and A.txt must be two files, so this needs a file system that tells case apart. `_`
    // (0x5F) lies between `Z` and `a`, so it would come first if the names were compared in lower
    // case.
    for (const char* name : {"b.txt", "a.txt", "_x.txt", "ab.txt", "A.txt"})
        write_file(folder / name, "1");
    const ToolRun run = pack(folder, "*.txt\r\n");
    // "_" stands after the upper-case letters; names equal but for case go by their bytes.
    EXPECT_EQ(run.output,
              pack_banner + "124 A.txt\r\n125 a.txt\r\n126 ab.txt\r\n127 b.txt\r\n128 _x.txt\r\n");
}

TEST(Pack, PacksOnlyPlainFiles)
{
    ScratchFolder folder;
    write_file(folder / "plain.txt", "p");
    fs::create_directory(folder / "folder.txt");
    write_file(folder / ".hidden.txt", "h");
    fs::create_symlink("plain.txt", folder / "link.txt");
    fs::create_symlink("missing.txt", folder / "dangling.txt");
    // Opening a FIFO for reading normally waits for a writer, so a tool that opened it before
    // looking at its kind would hang here.
    ASSERT_EQ(::mkfifo((folder / "fifo.txt").c_str(), 0666), 0);

    const ToolRun run = pack(folder, "*.txt\r\n");

    EXPECT_EQ(run.exit_code, 0);
    if (tools().windows) {
        // Windows has no FIFOs: Wine shows one as an empty plain file.
        EXPECT_EQ(run.output, pack_banner + "76 fifo.txt\r\n76 link.txt\r\n77 plain.txt\r\n");
        EXPECT_EQ(read_file(folder / "archive.arc"), le32(3) + entry("fifo.txt", 76, 0) +
                                                         entry("link.txt", 76, 1) +
                                                         entry("plain.txt", 77, 1) + "pp");
    } else {
        // A link to a plain file is packed with its target's byte, hence the two p; the dangling
        // link, the folder, the FIFO and the dot file are left out.
        EXPECT_EQ(run.output, pack_banner + "52 link.txt\r\n53 plain.txt\r\n");
        EXPECT_EQ(read_file(folder / "archive.arc"),
                  le32(2) + entry("link.txt", 52, 1) + entry("plain.txt", 53, 1) + "pp");
    }
}

// Wine keeps the Windows attributes of a file where Samba does.
void mark_file(const fs::path& path, std::string_view attributes)
{
    // The value is the text of a hex number, stored without an ending zero. A failed ASSERT
    // returns from this helper only, and the calling test goes on.
    ASSERT_EQ(::setxattr(path.c_str(), "user.DOSATTRIB", attributes.data(), attributes.size(), 0), 0)
        << path << ": the file system holds no extended attributes";
}

TEST(Pack, LeavesOutFilesMarkedHiddenOrSystem)
{
    ScratchFolder folder;
    write_file(folder / "plain.txt", "p");
    write_file(folder / "archived.txt", "a");
    write_file(folder / "hidden.txt", "h");
    write_file(folder / "system.txt", "s");
    // 0x20 is the Windows archive attribute, which must not keep a file out; 0x2 is hidden and 0x4
    // system.
    mark_file(folder / "archived.txt", "0x20");
    mark_file(folder / "hidden.txt", "0x2");
    mark_file(folder / "system.txt", "0x4");

    const ToolRun run = pack(folder, "*.txt\r\n");

    EXPECT_EQ(run.exit_code, 0);
    if (tools().windows) {
        EXPECT_EQ(run.output, pack_banner + "52 archived.txt\r\n53 plain.txt\r\n");
        EXPECT_EQ(read_file(folder / "archive.arc"),
                  le32(2) + entry("archived.txt", 52, 1) + entry("plain.txt", 53, 1) + "ap");
    } else {
        // The marks are Windows attributes: nothing here hides a file by them.
        EXPECT_EQ(run.output,
                  pack_banner + "100 archived.txt\r\n101 hidden.txt\r\n102 plain.txt\r\n103 system.txt\r\n");
    }
}

TEST(Pack, OpensTheFilesInThePatternsFolder)
{
    ScratchFolder folder;
    fs::create_directory(folder / "sub");
    write_file(folder / "sub" / "one.txt", "from sub");
    write_file(folder / "one.txt", "from the current folder");

    // Both folders hold a one.txt, with different content: opening the found name without `sub/`
    // would pack the wrong one. The folder appears neither in the output nor in the entry, and the
    // archive lands in the current folder.
    const ToolRun run = pack(folder, "sub/*.txt\r\n");

    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, pack_banner + "28 one.txt\r\n");
    EXPECT_EQ(read_file(folder / "archive.arc"), le32(1) + entry("one.txt", 28, 8) + "from sub");
}

TEST(Pack, NeverPacksTheArchiveIntoItself)
{
    ScratchFolder folder;
    write_file(folder / "one.txt", "abc");
    write_file(folder / "archive.arc", "an earlier archive");
    // This link leads to the archive under another name, so knowing the archive by its name is not
    // enough; a link to any other plain file would be packed.
    fs::create_symlink("archive.arc", folder / "same.arc");

    const ToolRun run = pack(folder, "*.*\r\n");

    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, pack_banner + "28 one.txt\r\n");
    EXPECT_EQ(read_file(folder / "archive.arc"), le32(1) + entry("one.txt", 28, 3) + "abc");
}

TEST(Pack, PacksFilesOfAnySizeWhole)
{
    ScratchFolder folder;
    std::string exact(276004, '\0');
    std::string large(1000003, '\0');
    // k * 7 alone would repeat every 256 bytes; adding k / 251 shifts the pattern, so that a block
    // lost, doubled or swapped shows up.
    for (std::size_t k = 0; k < large.size(); ++k)
        large[k] = static_cast<char>(k * 7 + k / 251);
    exact.assign(large, 0, exact.size());
    write_file(folder / "exact.bin", exact);
    write_file(folder / "large.bin", large);

    const ToolRun run = pack(folder, "*.bin\r\n");

    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, pack_banner + "52 exact.bin\r\n276056 large.bin\r\n");
    EXPECT_EQ(read_file(folder / "archive.arc"),
              le32(2) + entry("exact.bin", 52, 276004) + entry("large.bin", 276056, 1000003) + exact + large);
}

TEST(Pack, RefusesAnArchiveBeyondTwoGigabytesBeforeTouchingIt)
{
    struct SizeCase {
        const char* what;
        std::vector<std::uintmax_t> sizes;
    };
    // The first size is 5 when cut to 32 bits and would pass for a tiny file. In the last case
    // neither file is too large alone: the directory's 52 bytes and the two files add up to
    // exactly 2^31, which is already refused.
    const SizeCase cases[] = {
        {"one file past 4 GiB", {(std::uintmax_t{1} << 32) + 5}},
        {"one file of 2 GiB", {std::uintmax_t{1} << 31}},
        {"files that end at 2^31", {(std::uintmax_t{1} << 30), (std::uintmax_t{1} << 30) - 52}},
    };
    for (const auto& [what, sizes] : cases) {
        ScratchFolder folder;
        for (std::size_t k = 0; k < sizes.size(); ++k)
            write_sparse_file(folder / ("big" + std::to_string(k) + ".bin"), "", sizes[k]);
        write_file(folder / "archive.arc", "old bytes");

        const ToolRun run = pack(folder, "*.bin\r\n");

        EXPECT_EQ(run.exit_code, 1) << what;
        EXPECT_TRUE(ends_with_failure_report(run.output, pack_banner, tools().bindle, Status::file_too_large))
            << what << run.output;
        // The sizes have to be added up before the archive is opened for writing, or the old bytes
        // would be gone by the time the tool refuses.
        EXPECT_EQ(read_file(folder / "archive.arc"), "old bytes") << what;
    }
}

} // namespace
