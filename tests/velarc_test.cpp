// End-to-end tests of velarc: a table of archives through list, list --json
// and check; extract and replace on the files they leave; usage errors.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "archive_bytes.h"
#include "tool_run.h"

namespace {

// Turns a name into the text that the JSON listing gives under "field": 16 bytes as 32 lowercase
// hex digits. "one.txt" becomes 6f6e652e747874 followed by 18 zeros. ListsAsJson compares the
// result with the tool's output for each entry.
std::string hex(std::string field)
{
    // Pads a shorter name with zero bytes, and would cut a longer one, to the 16 bytes that the
    // name takes in an entry. The zeros already inside a field, as in "ab\0cd", stay where they
    // are.
    field.resize(16, '\0');
    std::string text;
    for (const char c : field) {
        // A plain char may be signed, so a byte such as 0xE9 must become unsigned before it is
        // shifted and used as an index; a negative index would read outside the digit string.
        const auto byte = static_cast<unsigned char>(c);
        text += "0123456789abcdef"[byte >> 4U];
        text += "0123456789abcdef"[byte & 0xFU];
    }
    return text;
}

// One row of the table that the list, list --json and check tests share, so an archive added here
// is tried by the three of them. The archive is written out as raw bytes, and the expected texts
// are given without regard to the platform's line ends, which the tests handle through lines().
struct ArchiveCase {
    const char* what;
    std::string archive;
    std::vector<TableEntry> entries; // those the archive holds whole, all of them unless it is cut
    std::string listing;             // list's lines
    std::string problems;            // check's lines; none for a sound archive
};

// Reads the entry count from the first four bytes, least significant byte first, so that the
// expected results come from the archive itself. The bytes 04 00 00 00 give 4. The archive must
// hold at least four bytes.
std::uint32_t count_of(const std::string& archive)
{
    std::uint32_t count = 0;
    // The decrement happens inside the test, so k runs 3, 2, 1, 0 and the loop ends without an
    // unsigned index having to go below zero. The highest byte is taken first and shifted up by
    // the later ones.
    for (std::size_t k = 4; k-- > 0;)
        count = count << 8U | static_cast<unsigned char>(archive[k]);
    return count;
}

// Offsets in these rows are absolute positions in the file. Data begins after a 4-byte count and
// 24 bytes per entry, so four entries put the first data byte at 4 + 4 * 24 = 100, three at 76 and
// seven at 172. Adding or removing an entry in a row moves its offsets and the numbers in its
// expected texts.
const std::vector<ArchiveCase>& archive_cases()
{
    // The data "abchelloxy" starts at 100: "abc" fills 100 to 102, "hello" 103 to 107 and "xy" 108
    // to 109. The empty entry shares offset 103 with the one after it. "abcdefghijkl.txt" is
    // exactly 16 characters and leaves no room for a closing zero byte. The last name needs its
    // explicit length, or the string would end at the zero byte.
    static const std::vector<TableEntry> sound = {{"one.txt", 100, 3},
                                                  {"empty.dat", 103, 0},
                                                  {"abcdefghijkl.txt", 103, 5},
                                                  {std::string("ab\0cd", 5), 108, 2}};
    // Entries 1 and 2 both point at "abc" at 76; "GAP" at 79 to 81 belongs to no entry, and "xy"
    // follows at 82. The check is expected to find nothing wrong with either the sharing or the
    // gap.
    static const std::vector<TableEntry> shared = {{"a.txt", 76, 3}, {"b.txt", 76, 3}, {"c.txt", 82, 2}};
    // The archive is 76 + 8 = 84 bytes long. two.dat claims 79 + 9 = 88 and is reported, while
    // far.txt has size 0 and so needs no byte at its distant offset: the check is expected to pass
    // over it.
    static const std::vector<TableEntry> past = {
        {"one.txt", 76, 3}, {"two.dat", 79, 9}, {"far.txt", 4000000, 0}};
    // Each name but the last is one for which unpacking makes no file. "ok.txt" at the end shows
    // that refused entries before it do not stop the listing and that a good name gets no problem
    // line.
    static const std::vector<TableEntry> refused = {
        {"a/b.txt", 172, 1}, {"a\\b.txt", 173, 1}, {"c:x.txt", 174, 1}, {".", 175, 1},
        {"..", 176, 1},      {"", 177, 1},         {"ok.txt", 178, 1}};
    // The first three names hold a control byte (0x09, 0x07, 0x7F) and are problems. The last
    // holds two bytes above 0x7F, which are escaped in the listing but are no problem for the
    // check.
    static const std::vector<TableEntry> control = {{"tab\there.txt", 100, 1},
                                                    {"bell\a.txt", 101, 1},
                                                    {"del\x7f.txt", 102, 1},
                                                    {"caf\xc3\xa9.txt", 103, 1}};
    // Unpacking writes entries in order, so the last "one.txt" is the one whose bytes remain. The
    // expected texts for entries 1 and 3 both name entry 4, the final writer, and not the next
    // entry of that name.
    static const std::vector<TableEntry> twice = {
        {"one.txt", 100, 1}, {"two.txt", 101, 1}, {"one.txt", 102, 1}, {"one.txt", 103, 1}};
    static const std::vector<TableEntry> cased = {{"Readme.txt", 52, 1}, {"README.TXT", 53, 1}};
    // In the expected listings a backslash is doubled and a control or non-ASCII byte is written
    // as \x and two hex digits, so an escape cannot be confused with a name that holds a
    // backslash. The fields are index, offset, size and name, parted by tabs. Names end at their
    // first zero byte, which is why "ab\0cd" is listed as "ab".
    static const std::vector<ArchiveCase> cases = {
        {"sound, with an empty entry, a full name field and bytes after a zero byte",
         archive_of(sound, "abchelloxy"), sound,
         "1\t100\t3\tone.txt\n2\t103\t0\tempty.dat\n3\t103\t5\tabcdefghijkl.txt\n4\t108\t2\tab\n", ""},
        {"entries that share data and leave gaps", archive_of(shared, "abcGAPxy"), shared,
         "1\t76\t3\ta.txt\n2\t76\t3\tb.txt\n3\t82\t2\tc.txt\n", ""},
        {"no entries", le32(0), {}, "", ""},
        {"data past the end, and an empty entry far past it", archive_of(past, "abchello"), past,
         "1\t76\t3\tone.txt\n2\t79\t9\ttwo.dat\n3\t4000000\t0\tfar.txt\n",
         "entry 2 \"two.dat\": data end at byte 88, past the archive's end at 84\n"},
        {"an offset of 2 GiB",
         archive_of({{"far.txt", 0x80000000U, 0}}, ""),
         {{"far.txt", 0x80000000U, 0}},
         "1\t2147483648\t0\tfar.txt\n",
         "entry 1 \"far.txt\": offset 2147483648 is 2 GiB or more, beyond the reach of a 32-bit position\n"},
        {"names that unpacking refuses", archive_of(refused, "1234567"), refused,
         "1\t172\t1\ta/"
         "b.txt\n2\t173\t1\ta\\\\b.txt\n3\t174\t1\tc:x.txt\n4\t175\t1\t.\n5\t176\t1\t..\n6\t177\t1\t\n"
         "7\t178\t1\tok.txt\n",
         "entry 1 \"a/b.txt\": name holds \"/\", which unpacking refuses\n"
         "entry 2 \"a\\\\b.txt\": name holds \"\\\\\", which unpacking refuses\n"
         "entry 3 \"c:x.txt\": name holds \":\", which unpacking refuses\n"
         "entry 4 \".\": \".\" names a folder, not a file\n"
         "entry 5 \"..\": \"..\" names a folder, not a file\n"
         "entry 6 \"\": empty name: no file, unpacking writes the data to standard output\n"},
        {"control bytes, and bytes beyond ASCII", archive_of(control, "1234"), control,
         "1\t100\t1\ttab\\x09here.txt\n2\t101\t1\tbell\\x07.txt\n3\t102\t1\tdel\\x7f.txt\n"
         "4\t103\t1\tcaf\\xc3\\xa9.txt\n",
         "entry 1 \"tab\\x09here.txt\": name holds control bytes\n"
         "entry 2 \"bell\\x07.txt\": name holds control bytes\n"
         "entry 3 \"del\\x7f.txt\": name holds control bytes\n"},
        {"the same name three times", archive_of(twice, "1234"), twice,
         "1\t100\t1\tone.txt\n2\t101\t1\ttwo.txt\n3\t102\t1\tone.txt\n4\t103\t1\tone.txt\n",
         "entry 1 \"one.txt\": lost: its file keeps the bytes of entry 4 \"one.txt\", which writes it later\n"
         "entry 3 \"one.txt\": lost: its file keeps the bytes of entry 4 \"one.txt\", which writes it "
         "later\n"},
        {"names that differ only in case", archive_of(cased, "12"), cased,
         "1\t52\t1\tReadme.txt\n2\t53\t1\tREADME.TXT\n",
         "entry 1 \"Readme.txt\": lost: its file keeps the bytes of entry 2 \"README.TXT\", which writes it "
         "later\n"},
    };
    return cases;
}

// Listing succeeds for each row, also for those in which check finds problems: names that cannot
// be unpacked and data past the end are shown as the directory has them, with exit code 0 and no
// message.
TEST(Velarc, ListsEveryEntryInDirectoryOrder)
{
    for (const ArchiveCase& row : archive_cases()) {
        // A new folder for each row keeps one archive from being seen by the next run.
        ScratchFolder folder;
        write_file(folder / "game.arc", row.archive);
        const ToolRun run = velarc({"list", "game.arc"}, folder);
        EXPECT_EQ(run.exit_code, 0) << row.what;
        EXPECT_EQ(run.output, lines(row.listing)) << row.what;
        EXPECT_EQ(run.errors, "") << row.what;
    }
}

// A name as JSON shows it: on Windows read by the ANSI code page, 1252 under
// Wine, which is Latin-1 for the bytes A0-FF that the table's names hold.
std::string json_name(const std::string& name)
{
    if (!tools().windows)
        return name;
    std::string text;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            // Writes a byte from 0x80 up as the two UTF-8 bytes of the code point with the same
            // value: the top two bits go into the first byte, the low six into the second. 0xC3
            // becomes C3 83 and 0xA9 becomes C2 A9, so the UTF-8 "é" in the table is expected on
            // Windows as two characters.
            text += static_cast<char>(0xC0U | (byte >> 6U));
            text += static_cast<char>(0x80U | (byte & 0x3FU));
        }
    }
    return text;
}

// Builds the expected document from the row's entries rather than from a text, so spacing and the
// order of keys play no part in the comparison.
TEST(Velarc, ListsAsJson)
{
    for (const ArchiveCase& row : archive_cases()) {
        ScratchFolder folder;
        write_file(folder / "game.arc", row.archive);
        const ToolRun run = velarc({"list", "--json", "game.arc"}, folder);
        nlohmann::json expected = {{"length", row.archive.size()},
                                   {"count", count_of(row.archive)},
                                   {"entries", nlohmann::json::array()}};
        std::size_t index = 0;
        // The name stops at the first zero byte, and find returning npos for a name without one
        // keeps the whole of it. The field gives the 16 bytes in full, so "ab\0cd" appears as the
        // name "ab" while its field still shows the bytes 63 64 after the zero.
        for (const TableEntry& entry : row.entries)
            expected["entries"].push_back({{"index", ++index},
                                           {"offset", entry.offset},
                                           {"size", entry.size},
                                           {"name", json_name(entry.name.substr(0, entry.name.find('\0')))},
                                           {"field", hex(entry.name)}});
        EXPECT_EQ(run.exit_code, 0) << row.what;
        // The parser skips white space after the document, so the closing line end has to be
        // looked for separately. The assertion ends the test before output that was cut short
        // reaches the parser, which would throw.
        ASSERT_TRUE(run.output.ends_with(lines("\n"))) << row.what;
        EXPECT_EQ(nlohmann::json::parse(run.output), expected) << row.what << "\n" << run.output;
    }
}

// On Windows by the ANSI code page, which names files there (1252 under
// Wine), elsewhere by the bytes' values where they are not UTF-8.
TEST(Velarc, ListShowsBytesThatAreNotUtf8InJsonByTheirValue)
{
    ScratchFolder folder;
    // Latin-1 é, a UTF-8 sequence cut short, an overlong slash, a surrogate,
    // the code page's euro sign.
    write_file(folder / "game.arc", archive_of({{"\xe9t\xe9", 100, 0},
                                                {"ab\xc3", 100, 0},
                                                {"\xc0\xaf", 100, 0},
                                                {"\xed\xa0\x80", 100, 0},
                                                {"\x80.txt", 100, 0}},
                                               ""));
    const ToolRun run = velarc({"list", "--json", "game.arc"}, folder);
    EXPECT_EQ(run.exit_code, 0);
    // Looks at the raw text because parsing would hide the difference: an escaped é and one
    // written as UTF-8 bytes give the same string. In these raw literals the backslash and the u
    // are ordinary characters that the output must contain.
    EXPECT_NE(run.output.find(R"("name":"\u00e9t\u00e9")"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(tools().windows ? R"("name":"\u20ac.txt")" : R"("name":"\u0080.txt")"),
              std::string::npos)
        << run.output;
    const nlohmann::json listing = nlohmann::json::parse(run.output);
    // The parsed strings are UTF-8, so each byte of a name that is not UTF-8 turns into one
    // character of its own. C0 AF becomes U+00C0 and U+00AF, written C3 80 C2 AF. The byte 80 is
    // where the systems differ: the code page has the euro sign there (E2 82 AC), while by value
    // it is U+0080 (C2 80).
    const std::vector<std::string> names = {"\xc3\xa9t\xc3\xa9", "ab\xc3\x83", "\xc3\x80\xc2\xaf",
                                            tools().windows ? "\xc3\xad\xc2\xa0\xe2\x82\xac"
                                                            : "\xc3\xad\xc2\xa0\xc2\x80",
                                            tools().windows ? "\xe2\x82\xac.txt" : "\xc2\x80.txt"};
    for (std::size_t k = 0; k < names.size(); ++k)
        EXPECT_EQ(listing["entries"][k]["name"], names[k]) << k;
}

// Problems are the command's result, so they are expected on standard output with exit code 1, and
// standard error stays empty. A row without problems expects the "ok" line and 0.
TEST(Velarc, ChecksWhatWouldMakeUnpackingFailOrLoseAFile)
{
    for (const ArchiveCase& row : archive_cases()) {
        ScratchFolder folder;
        write_file(folder / "game.arc", row.archive);
        const ToolRun run = velarc({"check", "game.arc"}, folder);
        // The same on every system: the game reads its archives on Windows.
        const std::string& problems = row.problems;
        // Count and length are taken from the bytes of the archive. The first row, four entries
        // and 10 bytes of data, gives "ok: 4 entries, 110 bytes", and the archive without entries
        // gives "ok: 0 entries, 4 bytes".
        const std::string ok = "ok: " + std::to_string(count_of(row.archive)) + " entries, " +
                               std::to_string(row.archive.size()) + " bytes\n";
        EXPECT_EQ(run.exit_code, problems.empty() ? 0 : 1) << row.what;
        EXPECT_EQ(run.output, lines(problems.empty() ? ok : problems)) << row.what;
        EXPECT_EQ(run.errors, "") << row.what;
    }
}

// Checks the rules of Windows file names, with the same expected text on each system the test runs
// on. The entries are numbered in the order given here, and the lines below quote those numbers.
TEST(Velarc, ChecksNamesThatWindowsCannotCreateOrMakesOneFileOf)
{
    ScratchFolder folder;
    // "com0.txt" is the counterexample: it resembles a device name but gets no line. The bytes B9
    // and B3 are the superscript 1 and 3 of Latin-1, which count as port digits here. E9 and C9
    // are the small and the capital é, so the two "caf" names fall together although their bytes
    // differ.
    write_file(folder / "game.arc", packed({{"NUL", "1"},
                                            {"com1.txt", "2"},
                                            {"CONOUT$", "3"},
                                            {"a<b.txt", "4"},
                                            {"what?", "5"},
                                            {"x.", "6"},
                                            {"x", "7"},
                                            {"y ", "8"},
                                            {"caf\xe9.txt", "9"},
                                            {"CAF\xc9.TXT", "10"},
                                            {"com0.txt", "11"},
                                            {"COM\xb9", "12"},
                                            {"lpt\xb3.txt", "13"}}));
    const ToolRun run = velarc({"check", "game.arc"}, folder);
    EXPECT_EQ(run.exit_code, 1);
    // One entry can give two lines. "x." ends with a dot that Windows drops, and without the dot
    // it is the same file as "x", so entry 6 is also lost to entry 7. "y " has no such partner and
    // gets the first kind of line alone.
    EXPECT_EQ(
        run.output,
        lines("entry 1 \"NUL\": names a device on Windows, not a file\n"
              "entry 2 \"com1.txt\": names a device on Windows, not a file\n"
              "entry 3 \"CONOUT$\": names a device on Windows, not a file\n"
              "entry 4 \"a<b.txt\": name holds \"<\", which Windows refuses in a file name\n"
              "entry 5 \"what?\": name holds \"?\", which Windows refuses in a file name\n"
              "entry 6 \"x.\": name ends with a dot or a blank, which Windows drops\n"
              "entry 6 \"x.\": lost: its file keeps the bytes of entry 7 \"x\", which writes it later\n"
              "entry 8 \"y \": name ends with a dot or a blank, which Windows drops\n"
              "entry 9 \"caf\\xe9.txt\": lost: its file keeps the bytes of entry 10 \"CAF\\xc9.TXT\", which "
              "writes it later\n"
              "entry 12 \"COM\\xb9\": names a device on Windows, not a file\n"
              "entry 13 \"lpt\\xb3.txt\": names a device on Windows, not a file\n"));
    EXPECT_EQ(run.errors, "");
}

// Lists and checks a directory of almost 32 MiB under the memory bound, so neither command may
// hold something for each entry. The run options go straight to run_tool because the bound must be
// set for these runs.
TEST(Velarc, MemoryStaysBoundedWhateverTheCount)
{
    ScratchFolder folder;
    // 32 MiB of entries of empty names.
    constexpr std::uint32_t count = 1398101;
    write_file(folder / "game.arc", le32(count));
    // The file so far holds just the count; growing it fills the directory with zero bytes, which
    // read as empty names with offset 0 and size 0. Its length becomes 4 + 24 * 1398101 =
    // 33554428, the number expected in the JSON.
    fs::resize_file(folder / "game.arc", 4 + std::uintmax_t{24} * count);
    const RunOptions bounded{.bounded = true};
    ToolRun run = run_tool(tools().velarc, {"list", "--json", "game.arc"}, "", folder.path(), bounded);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.errors, "");
    // The bounded output is compared by its beginning and its end instead of being parsed. hex("")
    // gives the 32 zeros of an all-zero name field.
    const std::string last =
        R"({"index":1398101,"offset":0,"size":0,"name":"","field":")" + hex("") + "\"}]}";
    EXPECT_TRUE(run.output.starts_with(R"({"length":33554428,"count":1398101,"entries":[{"index":1,)"));
    EXPECT_TRUE(run.output.ends_with(lines(last + "\n")));
    run = run_tool(tools().velarc, {"list", "game.arc"}, "", folder.path(), bounded);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.errors, "");
    run = run_tool(tools().velarc, {"check", "game.arc"}, "", folder.path(), bounded);
    // The check exits with 1 because each entry here has an empty name, which is a problem.
    // Reaching the line of entry 1398101 shows that it went through the whole directory within the
    // bound.
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(run.output.ends_with(
        lines("entry 1398101 \"\": empty name: no file, unpacking writes the data to standard output\n")));
}

// A file whose count claims a directory longer than the file (a picture, a
// text, a program, a cut archive), or too short for a count: every command
// says so in one line, exits with 2 and lists, checks or writes nothing.
TEST(Velarc, EveryCommandGivesOneVerdictForAFileThatIsNoArchive)
{
    struct NotArchive {
        const char* what;
        std::string bytes;
        std::string verdict; // after "velarc: game.arc: "
    };
    // The first four bytes, 89 50 4E 47, read as a count of 1196314761. That would need a
    // directory of 28711554268 bytes, far beyond the 208 that the file has.
    const std::string png = "\x89PNG\r\n\x1a\n" + std::string(200, 'p');
    const std::string text = "# bindle, unbindle and velarc\n\nConsole tools for the ARC archives\n";
    // The literal is split after \x7f because a hex escape takes as many hex digits as follow, and
    // the E of "ELF" would be read as one of them.
    const std::string program = "\x7f"
                                "ELF\x02\x01\x01" +
                                std::string(400, '\0');
    // Two entries need a directory of 4 + 2 * 24 = 52 bytes, so a cut at 40 falls inside the
    // second entry.
    const std::string cut = packed({{"one.txt", "abc"}, {"two.dat", "hello"}}).substr(0, 40);
    // Works out the expected message from the bytes that the file starts with. It needs at least
    // four of them, since first<4>() has no check for a shorter span; the case of 3 bytes
    // therefore has its message written out.
    const auto verdict = [](const std::string& bytes) {
        const auto raw = std::as_bytes(std::span(bytes));
        // The count is widened to 64 bits before it is multiplied by 24. The picture's count would
        // otherwise wrap around in 32 bits and the expected length would be wrong.
        const std::uint64_t count = decode_count(raw.first<4>());
        return "not an ARC archive, or cut inside its directory (its count, " + std::to_string(count) +
               ", needs a directory of " + std::to_string(count * 24 + 4) + " bytes; the file has " +
               std::to_string(bytes.size()) + ")";
    };
    const NotArchive files[] = {
        {"a picture", png, verdict(png)},
        {"a text", text, verdict(text)},
        {"a program", program, verdict(program)},
        {"an archive cut inside its directory", cut, verdict(cut)},
        {"3 bytes", "abc", "not an ARC archive (3 bytes, fewer than the 4 of its count)"},
    };
    // The damaged file is put in each place where a command takes an archive: first or second for
    // diff, below or above for overlay, target or mod for mod install. The message must name
    // game.arc in each of them, even when the sound other.arc comes first.
    const std::vector<std::string> commands[] = {
        {"list", "game.arc"},
        {"list", "--json", "game.arc"},
        {"list", "--names", "game.arc"},
        {"check", "game.arc"},
        {"extract", "-C", "out", "game.arc"},
        {"extract", "-O", "game.arc"},
        {"replace", "game.arc", "one.txt", "new.txt"},
        {"add", "game.arc", "new.txt"},
        {"remove", "game.arc", "one.txt"},
        {"rename", "game.arc", "one.txt", "uno.txt"},
        {"update", "game.arc", "work"},
        {"update", "--dry-run", "game.arc", "work"},
        {"diff", "game.arc", "other.arc"},
        {"diff", "other.arc", "game.arc"},
        {"diff", "--changes-to", "mod.arc", "other.arc", "game.arc"},
        {"overlay", "-o", "out.arc", "game.arc", "other.arc"},
        {"overlay", "-o", "out.arc", "other.arc", "game.arc"},
        {"mod", "install", "game.arc", "work"},
        {"mod", "install", "other.arc", "game.arc"},
    };
    const std::string other = packed({{"one.txt", "abc"}});
    for (const NotArchive& file : files) {
        for (const auto& arguments : commands) {
            // Each pair of file and command starts in a fresh folder with the same four names, so
            // whatever a command leaves behind shows up in the list of names for that pair alone.
            ScratchFolder folder;
            write_file(folder / "game.arc", file.bytes);
            write_file(folder / "other.arc", other);
            write_file(folder / "new.txt", "new");
            fs::create_directory(folder / "work");
            const ToolRun run = velarc(arguments, folder);
            const std::string what = std::string(file.what) + ": " + arguments[0] + " " + arguments[1];
            EXPECT_EQ(run.exit_code, 2) << what;
            EXPECT_EQ(run.output, "") << what;
            EXPECT_EQ(run.errors, lines("velarc: game.arc: " + file.verdict + "\n")) << what;
            EXPECT_EQ(read_file(folder / "game.arc"), file.bytes) << what;
            // The list has neither "out", "mod.arc" nor "out.arc": the verdict has to come before
            // a command makes its output folder or file. A leftover lock or temporary file would
            // show up here as well.
            EXPECT_EQ(names_in(folder.path()),
                      (std::vector<std::string>{"game.arc", "new.txt", "other.arc", "work"}))
                << what;
        }
    }
}

// The check has to remember names to find those that are written twice. The bounded test above
// passes with nearly as many entries because they share one empty name; here each name is
// different and the bound is reached.
TEST(Velarc, RunningOutOfMemoryIsReportedAndEndsTheRun)
{
    // Sanitizers reserve a large part of the address space for themselves, so a run under one
    // could not start within the bound. Their options variables in the environment are taken as
    // the sign of such a build.
    if (tools().windows || std::getenv("ASAN_OPTIONS") != nullptr || std::getenv("TSAN_OPTIONS") != nullptr)
        GTEST_SKIP() << "the address space is bounded natively, without sanitizers";
    // More distinct names than 64 MiB can remember.
    ScratchFolder folder;
    constexpr std::uint32_t count = 1500000;
    std::string archive = le32(count);
    // Reserves the full 36000004 bytes at once, so that appending 1500000 entries does not copy
    // the growing string again and again. count is widened first so that the product is a size_t.
    archive.reserve(4 + 24 * std::size_t{count});
    for (std::uint32_t k = 0; k < count; ++k)
        archive += entry(std::to_string(k), 0, 0);
    write_file(folder / "game.arc", archive);
    const ToolRun run = run_tool(tools().velarc, {"check", "game.arc"}, "", folder.path(), {.bounded = true});
    EXPECT_EQ(run.exit_code, 2);
    // No part of a report may come out before the failure: a reader of standard output must not
    // take a partial list of problems for a complete one.
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "velarc: game.arc: out of memory\n");
}

// Shared by several extract tests. The names mix upper and lower case and include one without a
// dot, for the patterns, and the mixed line ends of three.TXT show whether the bytes are written
// without translation.
const std::vector<std::pair<std::string, std::string>> game_files = {
    {"one.txt", "abc"}, {"two.dat", "hello"}, {"three.TXT", "x\r\ny\n"}, {"README", "read me"}};

TEST(Velarc, ExtractsTheEntriesThatMatchAnyPattern)
{
    // One run of extract: the patterns given after the archive, and the names then expected in the
    // folder. The names stand in the byte order that names_in returns, with capitals before small
    // letters.
    struct PatternCase {
        std::vector<std::string> patterns;
        std::vector<std::string> names;
    };
    // No pattern means all entries. "*.txt" also takes "three.TXT", as case does not count, and
    // "readme.*" takes "README", as a final ".*" also matches a name without a dot. In the last
    // row one.txt matches two patterns and is still one file, and no pattern counts as unmatched.
    const PatternCase cases[] = {
        {{}, {"README", "one.txt", "three.TXT", "two.dat"}},
        {{"*.txt"}, {"one.txt", "three.TXT"}},
        {{"T*.*"}, {"three.TXT", "two.dat"}},
        {{"readme.*"}, {"README"}},
        {{"?ne.txt", "*.dat", "one.*"}, {"one.txt", "two.dat"}},
    };
    for (const auto& [patterns, names] : cases) {
        ScratchFolder folder;
        write_file(folder / "game.arc", packed(game_files));
        fs::create_directory(folder / "out");
        std::vector<std::string> arguments = {"extract", "-C", "out", "game.arc"};
        arguments.insert(arguments.end(), patterns.begin(), patterns.end());
        const ToolRun run = velarc(arguments, folder);
        const std::string what = patterns.empty() ? "no pattern" : patterns.front();
        EXPECT_EQ(run.exit_code, 0) << what;
        EXPECT_EQ(run.output, "") << what;
        EXPECT_EQ(run.errors, "") << what;
        EXPECT_EQ(names_in(folder / "out"), names) << what;
        // Compares the bytes of just those files that exist, because the names were checked above
        // and a row's patterns leave some files out.
        for (const auto& [name, bytes] : game_files)
            if (fs::exists(folder / "out" / name)) {
                EXPECT_EQ(read_file(folder / "out" / name), bytes) << name;
            }
    }
}

// An unmatched pattern makes the exit code 1 and gives one line each, in the order given, but it
// does not keep the matching entries from being written: one.txt is there afterwards. Without -C
// the files go into the folder of the run.
TEST(Velarc, ExtractReportsAPatternThatMatchedNothing)
{
    ScratchFolder folder;
    write_file(folder / "game.arc", packed(game_files));
    const ToolRun run = velarc({"extract", "game.arc", "*.bin", "one.txt", "x?"}, folder);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(
        run.errors,
        lines("velarc: game.arc: \"*.bin\": no entry matches\nvelarc: game.arc: \"x?\": no entry matches\n"));
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"game.arc", "one.txt"}));
    EXPECT_EQ(read_file(folder / "one.txt"), "abc");
}

// A run with nothing to write (no entry matches, or the archive has none)
// makes no folder for -C.
TEST(Velarc, ExtractMakesNoFolderWhenItHasNothingToWrite)
{
    ScratchFolder folder;
    write_file(folder / "game.arc", packed(game_files));
    write_file(folder / "empty.arc", packed({}));
    ToolRun run = velarc({"extract", "-C", "work", "game.arc", "nosuch*.dat"}, folder);
    // The two runs differ in their exit code. A pattern that matches nothing is a failure (1),
    // while an archive without entries, extracted without a pattern, has been extracted completely
    // (0).
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.errors, lines("velarc: game.arc: \"nosuch*.dat\": no entry matches\n"));
    run = velarc({"extract", "-C", "work", "empty.arc"}, folder);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"empty.arc", "game.arc"}));
}

TEST(Velarc, ExtractWritesIntoTheFolderOfDashC)
{
    ScratchFolder folder;
    ScratchFolder elsewhere;
    write_file(folder / "game.arc", packed(game_files));
    fs::create_directory(folder / "mods");
    // Before or after the operands, relative or absolute (no option on Windows
    // either); a folder that does not exist is made, with its parents.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"extract", "-C", "mods", (folder / "game.arc").string(), "one.txt"},
          std::vector<std::string>{"extract", "game.arc", "one.txt", "-C", elsewhere.path().string()},
          std::vector<std::string>{"extract", "-C", "new/deeper", "game.arc", "two.dat"}}) {
        const ToolRun run = velarc(arguments, folder);
        EXPECT_EQ(run.exit_code, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
    }
    // The second run wrote into the other folder, so no one.txt may appear beside the archive. The
    // name "new" shows that the third run made the parent folder along with "deeper".
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"game.arc", "mods", "new"}));
    EXPECT_EQ(read_file(folder / "mods" / "one.txt"), "abc");
    EXPECT_EQ(read_file(elsewhere / "one.txt"), "abc");
    EXPECT_EQ(names_in(folder / "new" / "deeper"), std::vector<std::string>{"two.dat"});
    EXPECT_EQ(read_file(folder / "new" / "deeper" / "two.dat"), "hello");
}

// "file" is a plain file, so no folder can be made below it. The run ends with 2 before an entry
// is written, and the path in the message is the whole one that was given, "file/sub".
TEST(Velarc, ExtractReportsAFolderOfDashCThatItCannotMake)
{
    ScratchFolder folder;
    write_file(folder / "game.arc", packed(game_files));
    write_file(folder / "file", "");
    const ToolRun run = velarc({"extract", "-C", "file/sub", "game.arc"}, folder);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.errors, lines("velarc: file/sub: cannot make the folder: not a folder\n"));
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"file", "game.arc"}));
}

TEST(Velarc, ExtractRefusesDeviceNamesAndCharactersWhereWindowsRefusesThem)
{
    ScratchFolder folder;
    write_file(folder / "game.arc", packed({{"NUL", "a"},
                                            {"nul.txt", "b"},
                                            {"one.txt", "abc"},
                                            {"com1", "c"},
                                            {"AUX.dat", "d"},
                                            {"LPT\xb2", "e"},
                                            {"com\xb9.dat", "f"},
                                            {"a<b.txt", "g"},
                                            {"what?", "h"}}));
    const ToolRun run = velarc({"extract", "-C", "out", "game.arc"}, folder);
    // Elsewhere these are ordinary names, and extract writes all nine. "NUL" and "nul.txt" stand
    // for two separate files there.
    if (!tools().windows) {
        EXPECT_EQ(run.exit_code, 0) << run.errors;
        EXPECT_EQ(names_in(folder / "out"),
                  (std::vector<std::string>{"AUX.dat", "LPT\xb2", "NUL", "a<b.txt", "com1", "com\xb9.dat",
                                            "nul.txt", "one.txt", "what?"}));
        return;
    }
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(
        run.errors,
        lines(
            "velarc: game.arc: entry 1 \"NUL\": names a device on Windows, not a file\n"
            "velarc: game.arc: entry 2 \"nul.txt\": names a device on Windows, not a file\n"
            "velarc: game.arc: entry 4 \"com1\": names a device on Windows, not a file\n"
            "velarc: game.arc: entry 5 \"AUX.dat\": names a device on Windows, not a file\n"
            "velarc: game.arc: entry 6 \"LPT\\xb2\": names a device on Windows, not a file\n"
            "velarc: game.arc: entry 7 \"com\\xb9.dat\": names a device on Windows, not a file\n"
            "velarc: game.arc: entry 8 \"a<b.txt\": name holds \"<\", which Windows refuses in a file name\n"
            "velarc: game.arc: entry 9 \"what?\": name holds \"?\", which Windows refuses in a file name\n"));
    // One refused entry does not stop the run: one.txt is entry 3, between the refused ones, and
    // is still written. The exit code 1 tells that others were left out.
    EXPECT_EQ(names_in(folder / "out"), std::vector<std::string>{"one.txt"});
    EXPECT_EQ(read_file(folder / "out" / "one.txt"), "abc");
}

TEST(Velarc, ExtractRefusesAFifoAtOnceAndWritesTheOthers)
{
    if (tools().windows)
        GTEST_SKIP() << "Wine shows no POSIX FIFO";
    ScratchFolder folder;
    write_file(folder / "game.arc", packed({{"one.txt", "abc"}, {"two.dat", "hello"}, {"three.txt", "x"}}));
    fs::create_directory(folder / "out");
    // The path that extract would use for entry 2, taken by the FIFO. Entries 1 and 3 lie on
    // either side of it, so the test also sees whether the run goes on after the refusal.
    const fs::path fifo = folder / "out" / "two.dat";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    // No reader opens the FIFO, so a write into it would wait forever; should
    // extract wait all the same, a reader comes after ten seconds, so that
    // the test fails rather than hangs.
    std::atomic<bool> finished = false;
    // Looks every tenth of a second whether extract has come back, up to 100 times, and only then
    // opens the FIFO for reading, which lets a waiting writer go on.
    std::thread rescuer([&] {
        for (int tenth = 0; tenth < 100 && !finished; ++tenth)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!finished)
            read_file(fifo);
    });
    const ToolRun run = run_tool(tools().velarc, {"extract", "-C", "out", "game.arc"}, "", folder.path());
    // Must be set before the join, or the thread would sit out its ten seconds on each successful
    // run. It is atomic because two threads use it.
    finished = true;
    rescuer.join();
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.errors,
              "velarc: game.arc: entry 2 \"two.dat\": cannot create out/two.dat: not a plain file\n");
    EXPECT_EQ(read_file(folder / "out" / "one.txt"), "abc");
    EXPECT_EQ(read_file(folder / "out" / "three.txt"), "x");
    // The FIFO is still there: extract neither wrote into it nor put a plain file in its place,
    // unlike what it does with a symbolic link.
    EXPECT_TRUE(fs::is_fifo(folder / "out" / "two.dat"));
}

// Runs a race on purpose. One thread keeps turning the places of the entries into links to a file
// outside, while extract is run again and again; a moment between looking at a path and opening it
// would let data through the link.
TEST(Velarc, ExtractNeverWritesOutsideItsFolderWhileLinksArePlanted)
{
    if (tools().windows)
        GTEST_SKIP() << "Wine shows a POSIX symbolic link as the file it points to";
    ScratchFolder folder;
    ScratchFolder outside;
    std::vector<std::pair<std::string, std::string>> files;
    // Twenty entries of 3000 bytes give each run many files to create, and so many moments at
    // which a link can appear.
    for (std::size_t k = 0; k < 20; ++k)
        files.emplace_back("file" + std::to_string(k) + ".txt", varied_bytes(k, 3000));
    write_file(folder / "game.arc", packed(files));
    write_file(outside / "private.txt", "keep");
    fs::create_directory(folder / "out");

    // Another user of the folder swaps each entry's file for a link to a
    // file outside, over and over, while extract runs.
    std::atomic<bool> done = false;
    std::thread planter([&] {
        while (!done)
            for (const auto& [name, bytes] : files) {
                const fs::path place = folder / "out" / name;
                ::unlink(place.c_str());
                // The result is dropped on purpose. The call fails when extract has made its file
                // in the moment since the unlink, and the next round tries again.
                static_cast<void>(::symlink((outside / "private.txt").c_str(), place.c_str()));
            }
    });
    // The exit codes are not looked at, since the planter may make single entries fail. What
    // counts is the state of the outer folder after 40 runs.
    for (int run = 0; run < 40; ++run)
        velarc({"extract", "-C", "out", "game.arc"}, folder);
    // Stops the planter before the folders are looked at and before they are removed at the end of
    // the test. The thread must be joined before its object is destroyed, or the program would be
    // terminated.
    done = true;
    planter.join();
    // The list of names covers files made or removed outside, and the comparison after it covers
    // data written through a link.
    EXPECT_EQ(names_in(outside.path()), std::vector<std::string>{"private.txt"});
    EXPECT_EQ(read_file(outside / "private.txt"), "keep");
}

TEST(Velarc, ExtractWithDashOWritesTheDataToStandardOutput)
{
    ScratchFolder folder;
    // Bytes that a text stream might change or stop at: a zero byte, a lone line feed, CR LF, 0x1A
    // and 0xFF. The length is given because the first byte is zero. The expected output below is
    // compared without lines(), so it must be the same bytes on each system.
    const std::string binary("\0\n\r\n\x1a\xff", 6);
    // Names need no file here: any entry's data can be written.
    write_file(folder / "game.arc",
               packed({{"a.bin", binary}, {"", "[empty name]"}, {"../b.bin", "up"}, {"c.txt", ""}}));
    ToolRun run = velarc({"extract", "-O", "game.arc"}, folder);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    // The data follows in directory order with nothing between the entries, and the empty c.txt
    // adds nothing. Names that extract refuses as files, the empty one and "../b.bin", are no
    // obstacle with -O.
    EXPECT_EQ(run.output, binary + "[empty name]up");
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"game.arc"});

    // -O is accepted after the operands too. "*.BIN" matches without regard to case, and its star
    // also covers the "../" of the second match.
    run = velarc({"extract", "game.arc", "*.BIN", "-O"}, folder);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(run.output, binary + "up");
}

TEST(Velarc, ExtractReportsARefusedEntryAndWritesTheOthers)
{
    ScratchFolder folder;
    const std::vector<std::string> refused = {"../up.txt", "sub/x.txt", "a\\b.txt", "c:x.txt", ".", "..", ""};
    // Offsets are first counted from the start of the data, because the start depends on the
    // number of entries, which is not settled until the list is complete.
    std::vector<TableEntry> entries = {{"one.txt", 0, 3}};
    for (const std::string& name : refused)
        entries.push_back({name, 0, 1});
    entries.push_back({"past.txt", 1000, 5});
    entries.push_back({"two.dat", 3, 5});
    // Ten entries in all, so the data starts at 4 + 24 * 10 = 244.
    const auto first = static_cast<std::uint32_t>(4 + 24 * entries.size());
    // Moves the offsets from the start of the data to the start of the file: two.dat goes from 3
    // to 247. The offset 1000 serves as a mark and stays as it is, so past.txt ends at 1005, while
    // the archive ends at 244 + 8 = 252.
    for (TableEntry& row : entries)
        row.offset += row.offset == 1000 ? 0 : first;
    write_file(folder / "game.arc", archive_of(entries, "abchello"));
    // "sub" is made beforehand so that "sub/x.txt" could be written if extract followed the slash.
    // A missing folder would make the write fail for another reason and prove nothing.
    fs::create_directories(folder / "out" / "sub");

    const ToolRun run = velarc({"extract", "-C", "out", "game.arc"}, folder);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(
        run.errors,
        lines("velarc: game.arc: entry 2 \"../up.txt\": name holds \"/\", which unpacking refuses\n"
              "velarc: game.arc: entry 3 \"sub/x.txt\": name holds \"/\", which unpacking refuses\n"
              "velarc: game.arc: entry 4 \"a\\\\b.txt\": name holds \"\\\\\", which unpacking refuses\n"
              "velarc: game.arc: entry 5 \"c:x.txt\": name holds \":\", which unpacking refuses\n"
              "velarc: game.arc: entry 6 \".\": \".\" names a folder, not a file\n"
              "velarc: game.arc: entry 7 \"..\": \"..\" names a folder, not a file\n"
              "velarc: game.arc: entry 8 \"\": empty name: no file, unpacking writes the data to standard "
              "output\n"
              "velarc: game.arc: entry 9 \"past.txt\": data end at byte 1005, past the archive's end at "
              "252\n"));
    // two.dat is the last entry, after eight that are refused, and still arrives whole.
    EXPECT_EQ(names_in(folder / "out"), (std::vector<std::string>{"one.txt", "sub", "two.dat"}));
    EXPECT_EQ(read_file(folder / "out" / "one.txt"), "abc");
    EXPECT_EQ(read_file(folder / "out" / "two.dat"), "hello");
    EXPECT_TRUE(fs::is_empty(folder / "out" / "sub"));
    // A file "up.txt" beside "out" would show that "../up.txt" had left the folder given by -C.
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"game.arc", "out"}));
}

// The archive holds an entry with its own file name. Writing that entry would destroy the data
// being read, so it is refused while the other entry is still written.
TEST(Velarc, ExtractNeverOverwritesTheArchive)
{
    ScratchFolder folder;
    const std::string archive = packed({{"one.txt", "abc"}, {"game.arc", "not an archive"}});
    write_file(folder / "game.arc", archive);
    fs::create_directory(folder / "linked");
    // A second name for the same file in another folder. Comparing paths would not notice that
    // linked/game.arc is the archive; the refusal has to go by the identity of the file.
    fs::create_hard_link(folder / "game.arc", folder / "linked" / "game.arc");

    for (const std::string into : {".", "linked"}) {
        const ToolRun run = velarc({"extract", "game.arc", "-C", into}, folder);
        EXPECT_EQ(run.exit_code, 1) << into;
        EXPECT_EQ(run.errors,
                  lines("velarc: game.arc: entry 2 \"game.arc\": its file would be the archive itself\n"))
            << into;
        EXPECT_EQ(read_file(folder / "game.arc"), archive) << into;
        EXPECT_EQ(read_file(folder / into / "one.txt"), "abc") << into;
    }
}

TEST(Velarc, ExtractReplacesALinkWithAPlainFile)
{
    if (tools().windows)
        GTEST_SKIP() << "Wine shows a POSIX symbolic link as the file it points to";
    ScratchFolder folder;
    ScratchFolder outside;
    const std::string archive = packed({{"one.txt", "abc"}, {"two.dat", "hello"}, {"game.arc", "data"}});
    write_file(folder / "game.arc", archive);
    write_file(outside / "target.txt", "keep");
    fs::create_directory(folder / "out");
    // The first link has a target, whose content would change if extract wrote through it. The
    // second points at nothing, and writing through it would create dangling.dat in the outer
    // folder.
    fs::create_symlink(outside / "target.txt", folder / "out" / "one.txt");
    fs::create_symlink(outside / "dangling.dat", folder / "out" / "two.dat");
    // A link that reaches the archive is refused, as unbindle refuses it.
    fs::create_symlink(folder / "game.arc", folder / "out" / "game.arc");

    const ToolRun run = velarc({"extract", "-C", "out", "game.arc"}, folder);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.errors, "velarc: game.arc: entry 3 \"game.arc\": its file would be the archive itself\n");
    // Both links must be gone and plain files with the entries' bytes must stand in their places.
    for (const auto& [name, bytes] : {std::pair{"one.txt", "abc"}, {"two.dat", "hello"}}) {
        EXPECT_FALSE(fs::is_symlink(folder / "out" / name)) << name;
        EXPECT_EQ(read_file(folder / "out" / name), bytes) << name;
    }
    EXPECT_TRUE(fs::is_symlink(folder / "out" / "game.arc"));
    EXPECT_EQ(names_in(outside.path()), std::vector<std::string>{"target.txt"});
    EXPECT_EQ(read_file(outside / "target.txt"), "keep");
    EXPECT_EQ(read_file(folder / "game.arc"), archive);
}

// Compares two names as the replace tests need it: letters a to z count as capitals, other bytes
// as they are. "ONE.txt" equals "one.txt". The form of std::equal with both ends gives false for
// names of different length instead of reading past the shorter one.
bool folded_equal(const std::string& a, const std::string& b)
{
    // Takes an unsigned char so that bytes from 0x80 up stay positive and are returned unchanged.
    const auto fold = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) {
        return fold(static_cast<unsigned char>(x)) == fold(static_cast<unsigned char>(y));
    });
}

// Uses bindle as the measure. Replacing an entry must give the same archive, byte for byte, as
// packing a folder in which that file has the new content, and unbindle must then give back the
// files.
TEST(Velarc, ReplaceGivesTheEntryTheFilesBytesLaidOutAsBindleLaysThem)
{
    const std::vector<std::pair<std::string, std::string>> files = {{"one.txt", varied_bytes(1, 300)},
                                                                    {"three.bin", varied_bytes(2, 70000)},
                                                                    {"two.dat", varied_bytes(3, 5)}};
    struct ReplaceCase {
        const char* name; // as given, letters in any case
        std::string bytes;
    };
    // The cases let an entry grow and shrink, become empty, and lie at the start, in the middle
    // and at the end of the directory, since the offsets of later entries move with the size.
    // Names are given in other cases than the archive's to show that the search ignores case.
    const ReplaceCase cases[] = {
        {"ONE.txt", varied_bytes(4, 100000)}, {"one.TXT", "x"},  {"one.txt", ""},
        {"TWO.DAT", varied_bytes(5, 1000)},   {"three.bin", ""},
    };
    for (const auto& [name, bytes] : cases) {
        ScratchFolder packing;
        for (const auto& [file, content] : files)
            write_file(packing / file, content);
        // bindle gets no arguments and reads its pattern from standard input, as typed at its
        // prompt. It leaves archive.arc in the folder it runs in.
        ASSERT_EQ(run_tool(tools().bindle, {}, "*.*\r\n", packing.path()).exit_code, 0);
        ScratchFolder folder;
        // Moves the archive into a folder of its own, where the list of names below can show
        // whether replace leaves a lock or temporary file.
        fs::rename(packing / "archive.arc", folder / "game.arc");
        write_file(folder / "new.bin", bytes);

        const ToolRun run = velarc({"replace", "game.arc", name, "new.bin"}, folder);
        EXPECT_EQ(run.exit_code, 0) << name << ": " << run.errors;
        EXPECT_EQ(run.output, "") << name;
        EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"game.arc", "new.bin"})) << name;

        // bindle packs the changed folder into the same bytes.
        ScratchFolder changed;
        for (const auto& [file, content] : files)
            write_file(changed / file, folded_equal(file, name) ? bytes : content);
        ASSERT_EQ(run_tool(tools().bindle, {}, "*.*\r\n", changed.path()).exit_code, 0);
        EXPECT_EQ(read_file(folder / "game.arc"), read_file(changed / "archive.arc")) << name;

        // unbindle gives back every other file unchanged.
        ScratchFolder unpacked;
        // unbindle runs in an empty folder and so gets the archive by its full path, which makes
        // it unpack there and not over the files in use.
        ASSERT_EQ(run_tool(tools().unbindle, {(folder / "game.arc").string()}, "", unpacked.path()).exit_code,
                  0);
        for (const auto& [file, content] : files)
            EXPECT_EQ(read_file(unpacked / file), folded_equal(file, name) ? bytes : content)
                << name << " " << file;
    }
}

TEST(Velarc, ReplaceKeepsEveryOtherEntryOfAnyArchive)
{
    ScratchFolder folder;
    // Out of order, with a gap and shared data; a field with bytes after its
    // first zero byte; the same name twice: the first one is replaced.
    const std::string b_field("b.txt\0kept", 10);
    // Data starts at 76: "AAAA" at 76 to 79, filler from 80 to 89 that no entry uses, and "BBB" at
    // 90. A.TXT takes the first two bytes of a.txt's data.
    write_file(folder / "game.arc",
               archive_of({{b_field, 90, 3}, {"a.txt", 76, 4}, {"A.TXT", 76, 2}}, "AAAAgap-------BBB"));
    write_file(folder / "new.bin", "new");

    const ToolRun run = velarc({"replace", "game.arc", "a.txt", "new.bin"}, folder);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    // The data is laid out again in directory order without the filler: "BBB" at 76, "new" at 79,
    // "AA" at 82. A.TXT gets its own copy of its old two bytes, so the new data of a.txt does not
    // reach it.
    EXPECT_EQ(read_file(folder / "game.arc"),
              archive_of({{b_field, 76, 3}, {"a.txt", 79, 3}, {"A.TXT", 82, 2}}, "BBBnewAA"));
}

TEST(Velarc, AFailingReplaceLeavesTheArchiveAsItWas)
{
    const std::string sound = packed({{"one.txt", "abc"}, {"two.dat", "hello"}});
    // One failure: the archive, what follows "replace game.arc" on the command line, and the
    // message and exit code expected. Failures with a readable archive give 1; a file that is no
    // archive gives 2.
    struct FailureCase {
        const char* what;
        std::string archive;
        std::vector<std::string> arguments;
        std::string errors;
        int exit_code;
    };
    // A file that makes the new archive exactly 2^31 bytes long.
    const std::uintmax_t too_large = (std::uintmax_t{1} << 31) - sound.size() + 3;
    // In the row with the cut archive the replaced entry is intact and the other one is not:
    // two.dat lies at 55 to 60 but the file ends at 59. Replace must stop there, as it has to copy
    // that entry's data too.
    const FailureCase cases[] = {
        {"no such entry",
         sound,
         {"nothing.txt", "new.bin"},
         "velarc: game.arc: no entry named \"nothing.txt\"\n",
         1},
        {"no such file", sound, {"one.txt", "missing.bin"}, "velarc: missing.bin: no such file\n", 1},
        {"a folder for the file",
         sound,
         {"one.txt", "sub"},
         "velarc: sub: a folder, not a file (velarc replace ARCHIVE NAME FILE)\n",
         1},
        {"an archive of 2 GiB",
         sound,
         {"one.txt", "large.bin"},
         "velarc: game.arc: the new archive would reach 2 GiB, more than a 32-bit position can reach\n",
         1},
        {"another entry's data past the end",
         sound.substr(0, sound.size() - 1),
         {"one.txt", "new.bin"},
         "velarc: game.arc: entry 2 \"two.dat\": data end at byte 60, past the archive's end at 59\n",
         1},
        {"no archive",
         "",
         {"one.txt", "new.bin"},
         "velarc: game.arc: not an ARC archive (0 bytes, fewer than the 4 of its count)\n",
         2},
    };
    for (const auto& [what, archive, arguments, errors, exit_code] : cases) {
        ScratchFolder folder;
        write_file(folder / "game.arc", archive);
        write_file(folder / "new.bin", "new");
        fs::create_directory(folder / "sub");
        {
            // The file must exist and be closed before its size can be set. Growing it writes no
            // content, so where the file system keeps sparse files the 2 GiB take hardly any room.
            std::ofstream(folder / "large.bin").close();
        }
        fs::resize_file(folder / "large.bin", too_large);
        // Taken after the set-up and just before the run, so the comparison at the end finds an
        // unfinished archive or a lock left behind by the failure.
        const auto before = names_in(folder.path());
        std::vector<std::string> command = {"replace", "game.arc"};
        command.insert(command.end(), arguments.begin(), arguments.end());

        const ToolRun run = velarc(command, folder);
        EXPECT_EQ(run.exit_code, exit_code) << what;
        EXPECT_EQ(run.errors, lines(errors)) << what;
        EXPECT_EQ(read_file(folder / "game.arc"), archive) << what;
        EXPECT_EQ(names_in(folder.path()), before) << what;
    }
}

// The lock file alone is not enough for this test; it is also held by a running process. The probe
// takes the lock and then runs velarc with the arguments that follow it.
TEST(Velarc, ReplaceStopsAtOnceWhileAnotherReplaceHoldsTheLock)
{
    ScratchFolder folder;
    const std::string archive = packed({{"one.txt", "abc"}, {"two.dat", "hello"}});
    write_file(folder / "game.arc", archive);
    write_file(folder / "game.arc.lock", "");
    write_file(folder / "new.bin", "new");
    // The lock held as the other replace holds it (hold_probe.cpp).
    const char* hold_probe = std::getenv("HOLD_PROBE");
    const ToolRun run = run_tool(
        hold_probe != nullptr ? hold_probe : NATIVE_HOLD_PROBE,
        {"--lock", "game.arc.lock", tools().velarc.string(), "replace", "game.arc", "one.txt", "new.bin"}, "",
        folder.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.errors,
              lines("velarc: game.arc: another velarc is changing it, or one was stopped (game.arc.lock "
                    "exists, holding the unfinished new archive; remove it if no velarc is running)\n"));
    // The run that was turned away may touch neither the archive nor the lock file, which belongs
    // to the other process.
    EXPECT_EQ(read_file(folder / "game.arc"), archive);
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"game.arc", "game.arc.lock", "new.bin"}));
}

// A replacement puts a new file under the name it was given and does not write into the old one.
// Another hard link therefore still leads to the old bytes. This is a success with exit code 0,
// and the note on standard error tells the user.
TEST(Velarc, ReplaceNotesThatTheArchivesOtherNamesKeepTheOldOne)
{
    ScratchFolder folder;
    const std::string archive = packed({{"one.txt", "abc"}, {"two.dat", "hello"}});
    write_file(folder / "game.arc", archive);
    fs::create_hard_link(folder / "game.arc", folder / "copy.arc");
    write_file(folder / "new.bin", "new");
    const ToolRun run = velarc({"replace", "game.arc", "one.txt", "new.bin"}, folder);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.errors,
              lines("velarc: game.arc: note: its other names (hard links) keep the old archive\n"));
    EXPECT_EQ(read_file(folder / "game.arc"), packed({{"one.txt", "new"}, {"two.dat", "hello"}}));
    EXPECT_EQ(read_file(folder / "copy.arc"), archive);
}

TEST(Velarc, ReplaceKeepsTheArchivesPermissionsAndLinks)
{
    if (tools().windows)
        GTEST_SKIP() << "Windows has no permission bits, and Wine shows a link as the file it points to";
    ScratchFolder folder;
    write_file(folder / "game.arc", packed({{"one.txt", "abc"}, {"two.dat", "hello"}}));
    write_file(folder / "new.bin", "new");
    // Read and write for the owner, read for the group (0640). A newly created file would usually
    // get other bits, so the old ones have to be carried over to the new archive.
    const fs::perms permissions = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(folder / "game.arc", permissions);
    // The link's target is relative to its folder. Replace is given the link and must change the
    // file behind it: the link has to remain a link and game.arc has to hold the new bytes.
    fs::create_symlink("game.arc", folder / "link.arc");

    const ToolRun run = velarc({"replace", "link.arc", "two.dat", "new.bin"}, folder);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_TRUE(fs::is_symlink(folder / "link.arc"));
    EXPECT_EQ(read_file(folder / "game.arc"), packed({{"one.txt", "abc"}, {"two.dat", "new"}}));
    EXPECT_EQ(fs::status(folder / "game.arc").permissions(), permissions);
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"game.arc", "link.arc", "new.bin"}));
}

// Gathers errors that end a run before any work: wrong use of a command and archives or folders
// that cannot be used. They share the exit code 2, an empty standard output and a message of
// exactly one line.
TEST(Velarc, UsageErrorsAndUnreadableArchives)
{
    ScratchFolder folder;
    write_file(folder / "game.arc", packed({{"one.txt", "abc"}}));
    write_file(folder / "short.arc", "abc");
    fs::create_directory(folder / "sub");
    // The last four rows are well-formed commands that fail on what they find: a missing archive,
    // a folder as the archive, a file of 3 bytes, and a plain file given as the folder of -C.
    const std::vector<std::string> cases[] = {
        {},
        {"bogus", "game.arc"},
        {"list"},
        {"list", "game.arc", "other.arc"},
        {"list", "--bogus", "game.arc"},
        {"check", "-x", "game.arc"},
        {"extract", "game.arc", "-C"},
        {"extract", "-O", "-C", "sub", "game.arc"},
        {"replace", "game.arc", "one.txt"},
        {"list", "missing.arc"},
        {"check", "sub"},
        {"extract", "short.arc"},
        {"extract", "-C", "game.arc", "game.arc"},
    };
    for (const auto& arguments : cases) {
        const ToolRun run = velarc(arguments, folder);
        const std::string what = arguments.empty() ? "no arguments" : arguments.back();
        EXPECT_EQ(run.exit_code, 2) << what;
        EXPECT_EQ(run.output, "") << what;
        EXPECT_TRUE(run.errors.starts_with("velarc: ")) << what << ": " << run.errors;
        // Counts the line ends, so a message that brings a whole usage text with it, or a second
        // line, fails the test.
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << what << ": " << run.errors;
        // The folder still holds its three names after each case. The cases share one folder, so
        // something left by an earlier case would also be seen by the later ones.
        EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"game.arc", "short.arc", "sub"}))
            << what;
    }
}

TEST(Velarc, UsageErrorsSayWhatIsWrongAndWhichHelpShowsTheRightUse)
{
    ScratchFolder folder;
    write_file(folder / "game.arc", packed({{"one.txt", "abc"}}));
    struct UsageCase {
        std::vector<std::string> arguments;
        const char* errors;
    };
    // An error in the command itself points to velarc --help, and one after a known command points
    // to that command's own help. With two operands too many the first is named. For options that
    // exclude each other the text has a fixed order: "-O -C" still gives "-C and -O". The archives
    // a.arc and new.arc do not exist, so use is judged before files are opened.
    const UsageCase cases[] = {
        {{}, "velarc: no command given (velarc --help lists the commands)\n"},
        {{"frob", "a.arc"}, "velarc: unknown command \"frob\" (velarc --help lists the commands)\n"},
        {{"--bogus"}, "velarc: unknown option \"--bogus\" (velarc --help lists the commands)\n"},
        {{"list"}, "velarc: list: missing ARCHIVE (velarc list --help shows how to use it)\n"},
        {{"list", "game.arc", "other.arc"},
         "velarc: list: unexpected operand \"other.arc\" (velarc list --help shows how to use it)\n"},
        {{"check", "-x", "game.arc"},
         "velarc: check: unknown option \"-x\" (velarc check --help shows how to use it)\n"},
        {{"extract", "game.arc", "-C"},
         "velarc: extract: -C needs a value (velarc extract --help shows how to use it)\n"},
        {{"extract", "-O", "-C", "sub", "game.arc"},
         "velarc: extract: -C and -O cannot go together (velarc extract --help shows how to use it)\n"},
        {{"replace", "game.arc", "one.txt"},
         "velarc: replace: missing FILE (velarc replace --help shows how to use it)\n"},
        {{"list", "game.arc", "b.arc", "c.arc"},
         "velarc: list: unexpected operand \"b.arc\" (velarc list --help shows how to use it)\n"},
        {{"create", "new.arc", "--from"},
         "velarc: create: --from needs a value (velarc create --help shows how to use it)\n"},
        {{"list", "--names", "--json", "game.arc"},
         "velarc: list: --json and --names cannot go together (velarc list --help shows how to use it)\n"},
    };
    for (const auto& [arguments, errors] : cases) {
        const ToolRun run = velarc(arguments, folder);
        EXPECT_EQ(run.exit_code, 2) << errors;
        EXPECT_EQ(run.errors, lines(errors));
    }
}

TEST(Velarc, TakesOptionsAnywhereAndOperandsAfterDoubleDash)
{
    ScratchFolder folder;
    write_file(folder / "-odd.arc", packed({{"one.txt", "abc"}}));
    ToolRun run = velarc({"list", "--", "-odd.arc"}, folder);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    // The single entry's data starts at 4 + 24 = 28.
    EXPECT_EQ(run.output, lines("1\t28\t3\tone.txt\n"));

    // After the double dash "--json" is no option but a second operand, and list takes one. The
    // test fails if options are still looked for behind it.
    run = velarc({"list", "--", "-odd.arc", "--json"}, folder);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(
        run.errors,
        lines("velarc: list: unexpected operand \"--json\" (velarc list --help shows how to use it)\n"));
    // Here "-C" after the double dash is a pattern. It gives 1 for a pattern without a match, not
    // the 2 of an option that lacks its value.
    run = velarc({"extract", "-O", "--", "-odd.arc", "-C"}, folder);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.errors, lines("velarc: -odd.arc: \"-C\": no entry matches\n"));
}

TEST(Velarc, HelpAndVersionGoToStandardOutput)
{
    ScratchFolder folder;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"list", "--help"}, {"extract", "-h"}, {"--version"}}) {
        const ToolRun run = velarc(arguments, folder);
        EXPECT_EQ(run.exit_code, 0) << arguments.front();
        EXPECT_EQ(run.errors, "") << arguments.front();
        EXPECT_FALSE(run.output.empty()) << arguments.front();
    }
    // The version comes from the build as a string literal and is joined to the text by the
    // compiler, so a new version needs no change here.
    EXPECT_EQ(velarc({"--version"}, folder).output, lines("velarc " PROJECT_VERSION "\n"));
    EXPECT_NE(velarc({"extract", "--help"}, folder)
                  .output.find("Usage: velarc extract [OPTIONS] ARCHIVE [PATTERN...]"),
              std::string::npos);
}

TEST(Velarc, HelpCommandIsTheHelpOption)
{
    ScratchFolder folder;
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{"help"}, {"--help"}},
        {{"help", "list"}, {"list", "--help"}},
        {{"help", "extract"}, {"extract", "--help"}},
    };
    // Compares the two outputs with each other and not with a fixed text, so a change to a help
    // text does not touch this test.
    for (const auto& [asked, same_as] : cases) {
        const ToolRun run = velarc(asked, folder);
        EXPECT_EQ(run.exit_code, 0) << asked.back();
        EXPECT_EQ(run.errors, "") << asked.back();
        EXPECT_EQ(run.output, velarc(same_as, folder).output) << asked.back();
    }
}

TEST(Velarc, AFolderForAFileOrAFileForAFolderIsNamedAsWhatItIsWithTheUsageLine)
{
    ScratchFolder folder;
    write_file(folder / "game.arc", packed({{"one.txt", "abc"}}));
    write_file(folder / "one.txt", "abc");
    fs::create_directory(folder / "work");
    // Builds the expected message from the usage line of the command, which differs from row to
    // row; the next helper does the same for a file given as a folder.
    const auto folder_given = [](const char* usage) {
        return std::string("velarc: work: a folder, not a file (") + usage + ")\n";
    };
    const auto file_given = [](const char* usage) {
        return std::string("velarc: game.arc: a file, not a folder (") + usage + ")\n";
    };
    struct SwapCase {
        std::vector<std::string> arguments;
        std::string errors;
        // The default lets the rows that expect 2 leave the field out. Just the row that gives a
        // folder as the new file of replace sets it to 1.
        int exit_code = 2; // 1 where a file to copy in is refused, as any unreadable file is
    };
    // In the first update row both operands are of the wrong kind, and the message is about the
    // second: DIR is judged before ARCHIVE. With "work" in both places DIR is right, and the
    // archive is reported. In the extract row with "work" the game.arc after it is a pattern, not
    // an archive.
    const SwapCase cases[] = {
        {{"list", "work"}, folder_given("velarc list ARCHIVE")},
        {{"check", "work"}, folder_given("velarc check ARCHIVE")},
        {{"extract", "work", "game.arc"}, folder_given("velarc extract [-C DIR | -O] ARCHIVE [PATTERN...]")},
        {{"extract", "-C", "game.arc", "game.arc"},
         file_given("velarc extract [-C DIR | -O] ARCHIVE [PATTERN...]")},
        {{"replace", "work", "one.txt", "one.txt"}, folder_given("velarc replace ARCHIVE NAME FILE")},
        {{"replace", "game.arc", "one.txt", "work"}, folder_given("velarc replace ARCHIVE NAME FILE"), 1},
        {{"add", "work", "one.txt"}, folder_given("velarc add [--as NAME] ARCHIVE FILE...")},
        {{"remove", "work", "one.txt"}, folder_given("velarc remove ARCHIVE NAME...")},
        {{"rename", "work", "one.txt", "two.txt"}, folder_given("velarc rename ARCHIVE OLD NEW")},
        {{"update", "work", "game.arc"}, file_given("velarc update ARCHIVE DIR")},
        {{"update", "work", "work"}, folder_given("velarc update ARCHIVE DIR")},
        {{"diff", "game.arc", "work"}, folder_given("velarc diff [--changes-to MOD.arc] ARCHIVE1 ARCHIVE2")},
    };
    const std::vector<std::string> names = names_in(folder.path());
    for (const auto& [arguments, errors, exit_code] : cases) {
        const ToolRun run = velarc(arguments, folder);
        EXPECT_EQ(run.exit_code, exit_code) << errors;
        EXPECT_EQ(run.errors, lines(errors));
        EXPECT_EQ(run.output, "") << errors;
        EXPECT_EQ(names_in(folder.path()), names) << errors;
        // "work" is also a place where a command could write by mistake, so it must still be
        // empty, and the archive must still hold its first bytes.
        EXPECT_EQ(names_in(folder / "work"), std::vector<std::string>{}) << errors;
        EXPECT_EQ(read_file(folder / "game.arc"), packed({{"one.txt", "abc"}})) << errors;
    }
}

// Ties the documentation to the program: a change to the output of velarc --help makes this test
// fail until the block in the readme is the same text.
TEST(Velarc, TheReadmeShowsTheHelpAsVelarcPrintsIt)
{
    ScratchFolder folder;
    const std::string readme = read_file(README_PATH);
    const std::string command = "```\n$ velarc --help\n";
    const std::size_t start = readme.find(command);
    // Without the block start would be npos and the positions computed from it would be
    // meaningless, so the test ends here.
    ASSERT_NE(start, std::string::npos);
    // The search for the closing fence begins after the command line, or it would find the opening
    // one again. The text between the two is the help, including its last line end.
    const std::size_t end = readme.find("```", start + command.size());
    EXPECT_EQ(lines(readme.substr(start + command.size(), end - start - command.size())),
              velarc({"--help"}, folder).output);
}

} // namespace
