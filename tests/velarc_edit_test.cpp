// End-to-end tests of velarc's editing commands: create, add, remove, rename,
// update and diff, list --names, and --backup. Each refusal leaves every file
// as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "archive_bytes.h"
#include "tool_run.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// A name may hold folders, as "in/ONE.TXT" does, so the parent is made first. For a plain name the
// parent is the folder itself, and create_directories takes one that exists without an error.
void write_files(const fs::path& folder, const Files& files)
{
    for (const auto& [name, bytes] : files) {
        fs::create_directories((folder / name).parent_path());
        write_file(folder / name, bytes);
    }
}

// A game archive as modders meet one: out of the order of its names, data
// shared by two entries and a gap, a field with bytes after its first zero
// byte, and the same name twice.
const std::string kept_field("b.txt\0kept", 10);
// The table ends at 4 + 24 * 6 = 148, where the data begin: "zzz" at 148, "bbbbb" at 151, the gap
// "GAP" at 156, "dd" at 159, "D" at 161 and "mmmm" at 162. Both zeta.txt and alpha.dat point at
// 148. The explicit length 10 of kept_field is needed, since a string made from the literal alone
// would stop at its zero byte.
const std::string game = archive_of({{"zeta.txt", 148, 3},
                                     {kept_field, 151, 5},
                                     {"alpha.dat", 148, 3},
                                     {"Dup.bin", 159, 2},
                                     {"DUP.BIN", 161, 1},
                                     {"mid.cfg", 162, 4}},
                                    "zzzbbbbbGAPddDmmmm");

// The entries of `game` laid out anew, each with its own data.
std::vector<TableEntry> game_entries()
{
    // Offsets and sizes here only fill their places, since laid_out sets both from the data. The
    // order must stay that of game_data, because the two are matched by index.
    return {{"zeta.txt", 0, 3}, {kept_field, 0, 5}, {"alpha.dat", 0, 3},
            {"Dup.bin", 0, 2},  {"DUP.BIN", 0, 1},  {"mid.cfg", 0, 4}};
}
// "zzz" stands here twice because zeta.txt and alpha.dat share their bytes in `game`, and a
// command that lays the archive out anew gives each of them a copy.
const std::vector<std::string> game_data = {"zzz", "bbbbb", "zzz", "dd", "D", "mmmm"};

// `entries` with `data`, laid out end to end in their order.
std::string laid_out(std::vector<TableEntry> entries, const std::vector<std::string>& data)
{
    // Data start right behind the table: four bytes and then 24 for each entry. With game_entries
    // and game_data the offsets come to 148, 151, 156, 159, 161 and 162, ending at 166. That is
    // also the length of `game`, as the copied "zzz" takes the place of the three gap bytes, so a
    // comparison of sizes alone would not tell the two apart.
    auto offset = static_cast<std::uint32_t>(4 + 24 * entries.size());
    std::string bytes;
    // `data` must hold at least as many strings as there are entries, since it is read by the
    // entry's index. The entries came in by value, so setting their offsets and sizes leaves the
    // caller's table alone.
    for (std::size_t k = 0; k < entries.size(); ++k) {
        entries[k].offset = offset;
        entries[k].size = static_cast<std::uint32_t>(data[k].size());
        offset += entries[k].size;
        bytes += data[k];
    }
    return archive_of(entries, bytes);
}

// The files of the folder with their bytes (a large one with its size
// alone), for showing that a run left it as it was.
constexpr std::uintmax_t large_file = std::uintmax_t{1} << 24;
// The result is compared element by element, so it relies on names_in giving one order for one
// folder. A folder is kept as "/" without a look inside it, so a change within a subfolder does
// not show in the comparison.
Files files_in(const fs::path& folder)
{
    Files files;
    for (const std::string& name : names_in(folder))
        files.emplace_back(name, fs::is_directory(folder / name) ? "/"
                                 : fs::file_size(folder / name) > large_file
                                     ? std::to_string(fs::file_size(folder / name))
                                     : read_file(folder / name));
    return files;
}

// Bindle packs the folder first, and the order it chose is read back from its archive. The same
// files are then given to create in that order, once as a list and once as operands, and both
// archives must equal bindle's byte for byte.
TEST(VelarcCreate, GivesBindlesArchiveForTheFilesInBindlesOrder)
{
    struct PackedFile {
        std::string file;
        std::string name; // its entry's name, as the codec cuts it
        std::string bytes;
    };
    // The rows cover the cuts of the 16-byte name field: "readme.html" loses the fourth letter of
    // its extension, and "abcdefghijklmnop.cfg" keeps 12 letters and ".cfg", 16 in all.
    // "noextensionatall" has exactly 16 letters and stays whole. One file is empty, and one is
    // 70000 bytes long.
    const std::vector<PackedFile> files = {{"readme.html", "readme.htm", "<p>"},
                                           {"README.TXT", "README.TXT", "read"},
                                           {"zz.bin", "zz.bin", varied_bytes(1, 70000)},
                                           {"abcdefghijklmnop.cfg", "abcdefghijkl.cfg", "x"},
                                           {"noextensionatall", "noextensionatall", "y"},
                                           {"b.a.c", "b.a.c", ""},
                                           {"Mixed.Dat", "Mixed.Dat", varied_bytes(2, 300)}};
    ScratchFolder packing;
    for (const PackedFile& row : files)
        write_file(packing / row.file, row.bytes);
    ASSERT_EQ(run_tool(tools().bindle, {}, "*.*\r\n", packing.path()).exit_code, 0);
    const std::string archive = read_file(packing / "archive.arc");
    fs::remove(packing / "archive.arc");

    // The order that bindle chose, as list --names gives it.
    ScratchFolder folder;
    write_file(folder / "bindle.arc", archive);
    ToolRun run = velarc({"list", "--names", "bindle.arc"}, folder);
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    std::string list;
    std::vector<std::string> arguments = {"create", "operands.arc"};
    // The notes of the names that the name field cut, by the paths as given.
    std::string listed_notes;
    std::string operand_notes;
    // Walks the output line by line, `end` being the place of the line feed. On Windows a line
    // ends with CR LF, so one more character is dropped from the name; left in, the CR would keep
    // the name from matching any row.
    for (std::size_t at = 0, end; (end = run.output.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string name = run.output.substr(at, end - at - (tools().windows ? 1 : 0));
        // The list tells names as they are stored, but create needs the names on disk. This search
        // leads from "readme.htm" back to "readme.html", which works because no two rows share a
        // stored name.
        const auto row =
            std::find_if(files.begin(), files.end(), [&](const PackedFile& f) { return f.name == name; });
        ASSERT_NE(row, files.end()) << name;
        list += row->file + "\n";
        arguments.push_back((packing / row->file).string());
        // A note names the path as it was given. That is the bare file name for a line of the
        // list, but the full path under `packing` for an operand, so the two runs need notes of
        // their own.
        if (row->file != row->name) {
            const std::string stored = " is stored as \"" + row->name + "\"\n";
            listed_notes += "velarc: note: " + row->file + stored;
            operand_notes += "velarc: note: " + arguments.back() + stored;
        }
    }
    write_file(folder / "files.txt", list);

    // Only the lines of the list are looked up under -C. The list itself and the archive lie in
    // `folder`, where velarc runs, so the paths of these two must not follow -C.
    run = velarc({"create", "-C", packing.path().string(), "--from", "files.txt", "created.arc"}, folder);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, lines(listed_notes));
    EXPECT_EQ(read_file(folder / "created.arc"), archive);

    // The same files given as operands; --quiet keeps the notes, which tell no progress.
    arguments.insert(arguments.begin() + 1, "--quiet");
    run = velarc(arguments, folder);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    // The archive could be right while the notes are missing, so both are checked. With --quiet
    // the notes must still come, now with the operands' full paths.
    EXPECT_EQ(run.errors, lines(operand_notes));
    EXPECT_EQ(read_file(folder / "operands.arc"), archive);
}

TEST(VelarcCreate, KeepsTheOrderOfTheListOrOfTheOperands)
{
    // The names are out of alphabetical order on purpose: a create that sorted them, as it does
    // for a folder's files, would give another archive than `expected`. The empty e.bin checks
    // that an entry without bytes keeps its place.
    const Files files = {{"c.txt", "ccc"}, {"a.txt", "a"}, {"b.dat", varied_bytes(3, 5000)}, {"e.bin", ""}};
    const std::string expected = packed(files);
    struct OrderCase {
        const char* what;
        std::vector<std::string> arguments;
        std::string input;
    };
    // Options stand before, between and after the operands, and the list on standard input mixes
    // LF with CR LF. Whatever the form, the same four files come in the same order, so one
    // expected archive serves every row.
    const OrderCase cases[] = {
        {"operands", {"create", "new.arc", "in/c.txt", "in/a.txt", "in/b.dat", "in/e.bin"}, ""},
        {"a list with LF", {"create", "--from", "list.lf", "new.arc"}, ""},
        {"a list with CR LF", {"create", "new.arc", "--from", "list.crlf"}, ""},
        {"a list without its last line end", {"create", "--from", "list.cut", "new.arc"}, ""},
        {"a list on standard input",
         {"create", "--from", "-", "new.arc"},
         "in/c.txt\nin/a.txt\r\nin/b.dat\nin/e.bin\n"},
        {"a list relative to -C", {"create", "-C", "in", "--from", "short.lf", "new.arc"}, ""},
        {"operands relative to -C",
         {"create", "new.arc", "c.txt", "a.txt", "b.dat", "e.bin", "-C", "in"},
         ""},
    };
    for (const auto& [what, arguments, input] : cases) {
        ScratchFolder folder;
        fs::create_directory(folder / "in");
        write_files(folder / "in", files);
        write_file(folder / "list.lf", "in/c.txt\nin/a.txt\nin/b.dat\nin/e.bin\n");
        write_file(folder / "list.crlf", "in/c.txt\r\nin/a.txt\r\nin/b.dat\r\nin/e.bin\r\n");
        write_file(folder / "list.cut", "in/c.txt\nin/a.txt\nin/b.dat\nin/e.bin");
        // This list lies beside the folder "in" but names files inside it. It is found from where
        // velarc runs, while its lines are found through -C in.
        write_file(folder / "short.lf", "c.txt\na.txt\nb.dat\ne.bin\n");
        // An existing archive is replaced.
        write_file(folder / "new.arc", "old");
        const ToolRun run = velarc(arguments, folder, input);
        EXPECT_EQ(run.exit_code, 0) << what << ": " << run.errors;
        EXPECT_EQ(run.errors, "") << what;
        EXPECT_EQ(read_file(folder / "new.arc"), expected) << what;
        // The complete list of names shows that no temporary file stays behind after the old
        // archive has been replaced.
        EXPECT_EQ(names_in(folder.path()),
                  (std::vector<std::string>{"in", "list.crlf", "list.cut", "list.lf", "new.arc", "short.lf"}))
            << what;
    }
}

// A writer of `text` into the FIFO `fifo`, in a process of its own, after
// `delay`: velarc's open waits for it. Once velarc has run, the test opens
// the FIFO itself, so that a writer that velarc never met ends too.
class FifoWriter {
  public:
    // The constructor returns in the parent at once, so that velarc can start while the child
    // sleeps. `delay` decides who is likely to open the FIFO first: with 300 ms velarc should
    // already be waiting in its open.
    FifoWriter(const fs::path& fifo, const std::string& text, std::chrono::milliseconds delay) : fifo_(fifo)
    {
        // In the child fork gives 0, and the child must not return into the test: it would run the
        // remaining cases a second time. It ends with _exit, which runs no destructors and writes
        // out none of the buffers copied from the parent.
        pid_ = ::fork();
        if (pid_ != 0)
            return;
        ::usleep(static_cast<useconds_t>(delay.count() * 1000));
        // Opening a FIFO for writing alone waits until somebody has it open for reading, so the
        // child stops here until velarc opens its list.
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        // A write may take fewer bytes than it was offered, so the loop goes on from `done` until
        // the whole text is through. If the open failed, fd is -1 and the loop does not start.
        for (std::size_t done = 0; fd != -1 && done < text.size();) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    // A copy would hold the same process id, and its destructor would wait a second time for a
    // child already collected. As there is no move either, the test builds the writer in place
    // with emplace.
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;
    ~FifoWriter()
    {
        // O_NONBLOCK makes this open return even if there is no writer. In the usual case the
        // child has already finished, and a plain open for reading would then wait for a writer
        // that does not come.
        const int fd = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // The descriptor is closed only after waitpid. A child still in its delay opens the FIFO
        // later, and it needs a reader there at that moment.
        if (fd != -1)
            ::close(fd);
    }

  private:
    // Kept because the destructor opens the FIFO again by its path. The folder that holds it must
    // therefore outlive this object.
    fs::path fifo_;
    pid_t pid_ = -1;
};

// The lines of `files` each in the folder "in", through `steps` of "./" so
// that the list is long, ending with LF and CR LF by turns.
std::string long_list(const Files& files, int steps)
{
    // "./" changes nothing about the file a path leads to, but makes the line two bytes longer per
    // step. For 300 files, 150 steps give 90000 bytes of "./" and 3640 of names, folders and line
    // ends, 93640 in all; 50 steps give 33640.
    std::string list;
    for (std::size_t line = 0; line < files.size(); ++line) {
        std::string path = "in/";
        for (int step = 0; step < steps; ++step)
            path += "./";
        // Even lines, counted from 0, end with LF and odd ones with CR LF, so a reader must cope
        // with both in one list, also where a CR and its LF fall into different reads.
        list += path + files[line].first + (line % 2 == 0 ? "\n" : "\r\n");
    }
    return list;
}

// A list gives the same archive from a file, from standard input as a file
// or a pipe, and from a FIFO whose writer comes before velarc or after it;
// longer than a pipe holds, so that it takes many reads, but through the
// test's pipe, which takes only what it holds.
TEST(VelarcCreate, AListFromAFifoOrStandardInputGivesTheArchiveOfAFile)
{
    Files files;
    for (int file = 0; file < 300; ++file) {
        const std::string name = "f" + std::to_string(file) + ".txt";
        files.emplace_back(name, "bytes of " + name);
    }
    const std::string longer = long_list(files, 150);
    const std::string shorter = long_list(files, 50);
    // 65536 bytes is what a pipe holds by default on Linux. These checks stop the test if a change
    // to the files or the steps moved either list to the wrong side of that limit, where the cases
    // would no longer show what they are for.
    ASSERT_GT(longer.size(), 65536U);
    ASSERT_LT(shorter.size(), 65536U);
    struct ListCase {
        const char* what;
        std::string from;
        Stream input;
        // A reference, so that the rows do not copy lists of many kilobytes. It is bound to
        // `longer` or `shorter`, which must be declared before the table and outlive it.
        const std::string& list;
        std::optional<std::chrono::milliseconds> fifo_delay; // the list comes through a FIFO
    };
    using std::chrono::milliseconds;
    const ListCase cases[] = {
        {"a file", "list.txt", Stream::file, longer, std::nullopt},
        {"standard input as a file", "-", Stream::file, longer, std::nullopt},
        {"standard input as a pipe", "-", Stream::pipe, shorter, std::nullopt},
        {"a FIFO whose writer comes first", "fifo", Stream::file, longer, milliseconds(0)},
        {"a FIFO whose writer comes later", "fifo", Stream::file, longer, milliseconds(300)},
    };
    const std::string expected = packed(files);
    for (const ListCase& row : cases) {
        // Windows has no FIFOs: Wine shows one as an empty plain file.
        if (row.fifo_delay && tools().windows)
            continue;
        ScratchFolder folder;
        write_files(folder / "in", files);
        write_file(folder / "list.txt", row.list);
        // Declared after `folder`, so it is destroyed before it, also when an ASSERT leaves the
        // test early: its destructor still needs the FIFO's path. In the cases without a FIFO it
        // stays empty.
        std::optional<FifoWriter> writer;
        if (row.fifo_delay) {
            ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0666), 0);
            writer.emplace(folder / "fifo", row.list, *row.fifo_delay);
        }
        RunOptions options;
        options.input = row.input;
        // The list goes to standard input only for "-". In the other rows standard input is empty,
        // so an archive with the right files proves that they came from the named list.
        const ToolRun run = run_tool(tools().velarc, {"create", "--from", row.from, "new.arc"},
                                     row.from == "-" ? row.list : "", folder.path(), options);
        // Ends the writer and collects its process before the results are checked. For the rows
        // without a writer this does nothing.
        writer.reset();
        EXPECT_EQ(run.exit_code, 0) << row.what << ": " << run.errors;
        EXPECT_EQ(run.errors, "") << row.what;
        EXPECT_EQ(read_file(folder / "new.arc"), expected) << row.what;
    }
}

// An empty list is a mistake in use, so the exit code is 2 and not the 1 of a refused file. The
// check of the folder's names shows that not even an empty archive is left.
TEST(VelarcCreate, AnEmptyListGivesNoArchive)
{
    ScratchFolder folder;
    write_file(folder / "empty.txt", "");
    const ToolRun run = velarc({"create", "--from", "empty.txt", "new.arc"}, folder);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.errors, lines("velarc: new.arc: no files to pack; no archive is made\n"));
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"empty.txt"});
}

// A refusal: the run's exit code and its lines on standard error.
struct RefusalCase {
    const char* what;
    std::vector<std::string> arguments;
    // Left empty where the wording is not fixed here: expect_refusals then asks only that the text
    // begin with "velarc: ". VelarcRename fills in the empty ones whose exit code is 1 before it
    // passes them on.
    std::string errors;
    int exit_code = 1;
    bool posix_only = false;              // file names that Windows cannot hold
    const char* windows_errors = nullptr; // where they differ on Windows
};

// Runs each case in a folder of `files` and `game.arc`, and checks that
// nothing there changed.
void expect_refusals(const std::vector<RefusalCase>& cases, const Files& files)
{
    for (const RefusalCase& row : cases) {
        if (row.posix_only && tools().windows)
            continue;
        // A new folder for each case keeps one case's damage from reaching the next. `files`
        // should not bring a game.arc of its own, since the one written below would take its
        // place.
        ScratchFolder folder;
        write_files(folder.path(), files);
        write_file(folder / "game.arc", game);
        fs::create_directory(folder / "sub");
        // The size is 2147483588, 60 bytes short of 2 GiB, so the file fits alone but not with its
        // company. With two files of one byte the table takes 4 + 72 = 76 bytes, and the sum
        // 2147483666 is past 2147483648. It is written sparse, and files_in records only its size,
        // which spares the test from reading 2 GiB.
        write_sparse_file(folder / "large.bin", "", (std::uintmax_t{1} << 31) - 60);
        // Taken after the last file is in place and compared after the run. It holds the bytes of
        // game.arc and every name, so an archive partly written and a temporary file left behind
        // both show.
        const Files before = files_in(folder.path());
        const ToolRun run = velarc(row.arguments, folder);
        EXPECT_EQ(run.exit_code, row.exit_code) << row.what;
        EXPECT_EQ(run.output, "") << row.what;
        if (tools().windows && row.windows_errors != nullptr)
            EXPECT_EQ(run.errors, lines(row.windows_errors)) << row.what;
        else if (!row.errors.empty())
            EXPECT_EQ(run.errors, lines(row.errors)) << row.what;
        else
            EXPECT_TRUE(run.errors.starts_with("velarc: ")) << row.what << ": " << run.errors;
        EXPECT_EQ(files_in(folder.path()), before) << row.what;
    }
}

// The rows name game.arc as the archive wherever they can, so a create that opened its target
// before checking the files would be caught by the comparison in expect_refusals.
TEST(VelarcCreate, RefusesBeforeWritingAnythingAndNamesEachOffender)
{
    // "one.txt" and "in/ONE.TXT" lie in different folders, so that both can exist where letters'
    // case does not tell files apart. The list has an empty second line and a missing file on its
    // third, to show that one run tells both. \xe9 and \xc9 are the small and the capital e with
    // an acute accent in the Western code page.
    const Files files = {{"one.txt", "1"}, {"readme.html", "h"}, {"readme.htm", "m"},
                         {"A.TXT", "a"},   {"caf\xe9.txt", "e"}, {"CAF\xc9.TXT", "E"},
                         {"a.", "dot"},    {"a", "plain"},       {"tab\t.txt", "t"},
                         {"CON.txt", "c"}, {"x<y", "<"},         {"back\\slash", "\\"},
                         {"c:x", ":"},     {"in/ONE.TXT", "O"},  {"list.txt", "one.txt\n\nmissing.txt\n"},
                         {"a ", "blank"}};
    // Where one file is given three times, two lines are expected, both against the first.
    // Problems of single names come before clashes between names, as the row with "a", "a." and "a
    // " shows. In the messages a path keeps its backslash as it is, while the quoted entry name
    // doubles it. Exit code 2 is for an archive, list or folder that cannot serve, 1 for refused
    // files.
    expect_refusals(
        {
            {"no such file",
             {"create", "game.arc", "one.txt", "missing.txt"},
             "velarc: missing.txt: no such file\n"},
            {"a folder of no files alone",
             {"create", "game.arc", "sub"},
             "velarc: game.arc: no files to pack; the archive is left as it is\n",
             2},
            {"a folder for the archive",
             {"create", "sub", "one.txt"},
             "velarc: sub: a folder, not a file (velarc create [-C DIR] [--from LIST] ARCHIVE "
             "[FILE|DIR...])\n",
             2},
            {"a file for -C",
             {"create", "-C", "one.txt", "new.arc", "two.txt"},
             "velarc: one.txt: a file, not a folder (velarc create [-C DIR] [--from LIST] ARCHIVE "
             "[FILE|DIR...])\n",
             2},
            {"a folder for the list",
             {"create", "--from", "sub", "new.arc"},
             "velarc: sub: a folder, not a file (velarc create [-C DIR] [--from LIST] ARCHIVE "
             "[FILE|DIR...])\n",
             2},
            {"no folder for -C",
             {"create", "-C", "missing", "new.arc", "two.txt"},
             "velarc: missing: no such folder\n",
             2},
            {"an empty line and a missing file in the list",
             {"create", "--from", "list.txt", "game.arc"},
             "velarc: list.txt: line 2 is empty\nvelarc: missing.txt: no such file\n"},
            {"no such list",
             {"create", "--from", "nothing.txt", "game.arc"},
             "velarc: nothing.txt: cannot read it\n",
             2},
            {"equal name fields",
             {"create", "game.arc", "readme.html", "one.txt", "readme.htm"},
             "velarc: readme.htm: new entry \"readme.htm\": gives the same file as new entry \"readme.htm\" "
             "(from readme.html)\n"},
            {"names that differ only in case",
             {"create", "game.arc", "one.txt", "in/ONE.TXT"},
             "velarc: in/ONE.TXT: new entry \"ONE.TXT\": gives the same file as new entry \"one.txt\" (from "
             "one.txt)\n"},
            {"the same file twice",
             {"create", "game.arc", "one.txt", "one.txt", "one.txt"},
             "velarc: one.txt: new entry \"one.txt\": gives the same file as new entry \"one.txt\" (from "
             "one.txt)\n"
             "velarc: one.txt: new entry \"one.txt\": gives the same file as new entry \"one.txt\" (from "
             "one.txt)\n"},
            {"Western letters that differ only in case",
             {"create", "game.arc", "caf\xe9.txt", "CAF\xc9.TXT"},
             "velarc: CAF\\xc9.TXT: new entry \"CAF\\xc9.TXT\": gives the same file as new entry "
             "\"caf\\xe9.txt\" "
             "(from caf\\xe9.txt)\n",
             1,
             true},
            {"a trailing dot and a trailing blank",
             {"create", "game.arc", "a", "a.", "a "},
             "velarc: a.: new entry \"a.\": name ends with a dot or a blank, which Windows drops\n"
             "velarc: a : new entry \"a \": name ends with a dot or a blank, which Windows drops\n"
             "velarc: a.: new entry \"a.\": gives the same file as new entry \"a\" (from a)\n"
             "velarc: a : new entry \"a \": gives the same file as new entry \"a\" (from a)\n",
             1,
             true},
            {"control bytes, a device, a character that Windows refuses, \\ and :",
             {"create", "game.arc", "tab\t.txt", "CON.txt", "x<y", "back\\slash", "c:x"},
             "velarc: tab\\x09.txt: new entry \"tab\\x09.txt\": name holds control bytes\n"
             "velarc: CON.txt: new entry \"CON.txt\": names a device on Windows, not a file\n"
             "velarc: x<y: new entry \"x<y\": name holds \"<\", which Windows refuses in a file name\n"
             "velarc: back\\slash: new entry \"back\\\\slash\": name holds \"\\\\\", which unpacking "
             "refuses\n"
             "velarc: c:x: new entry \"c:x\": name holds \":\", which unpacking refuses\n",
             1,
             true},
            {"an archive of 2 GiB",
             {"create", "game.arc", "one.txt", "large.bin", "readme.htm"},
             "velarc: game.arc: the new archive would reach 2 GiB, more than a 32-bit position can reach\n"},
            {"no archive", {"create"}, "", 2},
            {"a list and operands", {"create", "--from", "list.txt", "game.arc", "one.txt"}, "", 2},
        },
        files);
}

TEST(VelarcList, NamesOnlyPrintsEachDecodedNameOnALine)
{
    // In `game` the second name field has bytes after its first zero byte, and the output must
    // stop before them: "b.txt", not "b.txt" with "kept". The lines follow the table, with both
    // spellings of Dup.bin, since nothing is sorted or merged.
    ScratchFolder folder;
    write_file(folder / "game.arc", game);
    const ToolRun run = velarc({"list", "--names", "game.arc"}, folder);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(run.output, lines("zeta.txt\nb.txt\nalpha.dat\nDup.bin\nDUP.BIN\nmid.cfg\n"));
}

TEST(VelarcAdd, AppendsEntriesAndKeepsEveryOtherNameFieldAndItsBytes)
{
    struct AddCase {
        std::vector<std::string> arguments;
        // The zeros for offset and size are filled in by laid_out. The name is the one expected in
        // the field, already cut.
        std::vector<TableEntry> added;
        std::vector<std::string> data;
        std::string errors; // the notes of names that the name field cut
    };
    // "long-name.text" keeps three letters of its extension and becomes "long-name.tex".
    // "a_very_long_file_name.config" is cut to 12 letters, the dot and three more, 16 in all. --as
    // is tried before the operands, after them and joined by "=", and the cut is noted for a name
    // given by --as too, even with --quiet.
    const AddCase cases[] = {
        {{"add", "game.arc", "new.txt"}, {{"new.txt", 0, 0}}, {"new"}, ""},
        {{"add", "game.arc", "files/long-name.text", "new.txt"},
         {{"long-name.tex", 0, 0}, {"new.txt", 0, 0}},
         {"long", "new"},
         "velarc: note: files/long-name.text is stored as \"long-name.tex\"\n"},
        {{"add", "--as", "Other.Cfg", "game.arc", "new.txt"}, {{"Other.Cfg", 0, 0}}, {"new"}, ""},
        {{"add", "game.arc", "big.bin", "--as=renamed.bin"},
         {{"renamed.bin", 0, 0}},
         {varied_bytes(4, 100000)},
         ""},
        {{"add", "--quiet", "--as", "a_very_long_file_name.config", "game.arc", "new.txt"},
         {{"a_very_long_.con", 0, 0}},
         {"new"},
         "velarc: note: a_very_long_file_name.config is stored as \"a_very_long_.con\"\n"},
    };
    for (const auto& [arguments, added, data, errors] : cases) {
        ScratchFolder folder;
        write_file(folder / "game.arc", game);
        write_file(folder / "new.txt", "new");
        write_file(folder / "big.bin", varied_bytes(4, 100000));
        fs::create_directory(folder / "files");
        write_file(folder / "files" / "long-name.text", "long");
        const ToolRun run = velarc(arguments, folder);
        EXPECT_EQ(run.exit_code, 0) << arguments.back() << ": " << run.errors;
        EXPECT_EQ(run.output, "") << arguments.back();
        EXPECT_EQ(run.errors, lines(errors)) << arguments.back();
        // The expected archive is built whole rather than by adding to the old bytes, because a
        // larger table moves the data. With one entry more it ends at 4 + 24 * 7 = 172 instead of
        // 148, the gap is gone and alpha.dat has bytes of its own. The field of b.txt must still
        // hold what stood after its zero byte.
        std::vector<TableEntry> entries = game_entries();
        entries.insert(entries.end(), added.begin(), added.end());
        std::vector<std::string> all_data = game_data;
        all_data.insert(all_data.end(), data.begin(), data.end());
        EXPECT_EQ(read_file(folder / "game.arc"), laid_out(entries, all_data)) << arguments.back();
    }
}

TEST(VelarcAdd, RefusesANameThatTheArchiveHasAndEveryNameThatCreateRefuses)
{
    // ALPHA.DAT and dup.bin differ from the archive's names only in case, which is enough for a
    // clash. new.txt is sound, so the rows that combine it with a bad file show that it is not
    // added alone.
    const Files files = {{"zeta.txt", "z"}, {"ALPHA.DAT", "a"}, {"new.txt", "n"}, {"dup.bin", "d"}};
    // Entry numbers in the messages count from 1. dup.bin clashes with entries 4 and 5 alike, and
    // the first of them is named. A folder is refused here with code 1, though create would take
    // its files.
    expect_refusals(
        {
            {"a name of the archive",
             {"add", "game.arc", "new.txt", "zeta.txt"},
             "velarc: zeta.txt: new entry \"zeta.txt\": gives the same file as entry 1 \"zeta.txt\"; "
             "velarc replace gives an entry new bytes\n"},
            {"letters in another case",
             {"add", "game.arc", "ALPHA.DAT", "dup.bin"},
             "velarc: ALPHA.DAT: new entry \"ALPHA.DAT\": gives the same file as entry 3 \"alpha.dat\"; "
             "velarc replace gives an entry new bytes\n"
             "velarc: dup.bin: new entry \"dup.bin\": gives the same file as entry 4 \"Dup.bin\"; "
             "velarc replace gives an entry new bytes\n"},
            {"a name given by --as",
             {"add", "--as", "MID.cfg", "game.arc", "new.txt"},
             "velarc: new.txt: new entry \"MID.cfg\": gives the same file as entry 6 \"mid.cfg\"; "
             "velarc replace gives an entry new bytes\n"},
            {"two new files of one name",
             {"add", "game.arc", "new.txt", "new.txt"},
             "velarc: new.txt: new entry \"new.txt\": gives the same file as new entry \"new.txt\" (from "
             "new.txt)\n"},
            {"no such file", {"add", "game.arc", "missing.bin"}, "velarc: missing.bin: no such file\n"},
            {"a folder",
             {"add", "game.arc", "sub"},
             "velarc: sub: a folder, not a file (velarc add [--as NAME] ARCHIVE FILE...)\n"},
            {"an archive of 2 GiB",
             {"add", "game.arc", "large.bin"},
             "velarc: game.arc: the new archive would reach 2 GiB, more than a 32-bit position can reach\n"},
            {"--as with two files", {"add", "--as", "x.txt", "game.arc", "new.txt", "dup.bin"}, "", 2},
            {"no file", {"add", "game.arc"}, "", 2},
            {"no archive", {"add", "missing.arc", "new.txt"}, "", 2},
        },
        files);
}

// The names that create, add and rename refuse, and why, as --as and rename give them.
struct NameRefusal {
    std::string name;
    std::string why;
};
const std::vector<NameRefusal>& refused_names()
{
    // Static, so the strings live until the program ends: the rename test keeps pointers into
    // `why` in its cases. "\a" is the byte 0x07. A name with another control byte also needs a
    // change in that test, which writes out only 0x07 and 0x7f.
    static const std::vector<NameRefusal> names = {
        {"", "empty name: no file, unpacking writes the data to standard output"},
        {"a/b.txt", "name holds \"/\", which unpacking refuses"},
        {"a\\b.txt", "name holds \"\\\\\", which unpacking refuses"},
        {"c:x.txt", "name holds \":\", which unpacking refuses"},
        {".", "\".\" names a folder, not a file"},
        {"..", "\"..\" names a folder, not a file"},
        {"bell\a.txt", "name holds control bytes"},
        {"del\x7f", "name holds control bytes"},
        {"NUL", "names a device on Windows, not a file"},
        {"com1.txt", "names a device on Windows, not a file"},
        {"CONOUT$", "names a device on Windows, not a file"},
        {"lpt9.a", "names a device on Windows, not a file"},
        {"what?.txt", "name holds \"?\", which Windows refuses in a file name"},
        {"a|b", "name holds \"|\", which Windows refuses in a file name"},
        {"say\"hi\"", "name holds \"\\\"\", which Windows refuses in a file name"},
        {"end.", "name ends with a dot or a blank, which Windows drops"},
        {"end ", "name ends with a dot or a blank, which Windows drops"},
    };
    return names;
}

TEST(VelarcAdd, RefusesEveryProblemOfAName)
{
    // Only the beginning and the end of the message are compared, which leaves out the quoted name
    // with its escapes. The rename test checks the same refusals with the name in full.
    for (const auto& [name, why] : refused_names()) {
        ScratchFolder folder;
        write_file(folder / "game.arc", game);
        write_file(folder / "new.txt", "new");
        const ToolRun run = velarc({"add", "--as", name, "game.arc", "new.txt"}, folder);
        EXPECT_EQ(run.exit_code, 1) << name;
        EXPECT_TRUE(run.errors.starts_with("velarc: new.txt: new entry ")) << name << ": " << run.errors;
        EXPECT_TRUE(run.errors.ends_with(lines(": " + why + "\n"))) << name << ": " << run.errors;
        EXPECT_EQ(read_file(folder / "game.arc"), game) << name;
        EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"game.arc", "new.txt"})) << name;
    }
}

TEST(VelarcRemove, RemovesEveryEntryOfEachNameInAnyCase)
{
    struct RemoveCase {
        std::vector<std::string> names;
        // Indexes into game_entries and game_data, counted from 0, in the order of the table.
        std::vector<std::size_t> kept; // of game's entries
    };
    // One name takes both Dup.bin and DUP.BIN, indexes 3 and 4. Removing zeta.txt must not harm
    // alpha.dat, which shares its bytes in `game`. The last row removes everything, and an archive
    // of no entries must remain rather than no file.
    const RemoveCase cases[] = {
        {{"zeta.txt"}, {1, 2, 3, 4, 5}},
        {{"MID.CFG", "b.txt"}, {0, 2, 3, 4}},
        {{"dup.bin"}, {0, 1, 2, 5}},
        {{"zeta.txt", "b.txt", "alpha.dat", "dup.bin", "mid.cfg"}, {}},
    };
    for (const auto& [names, kept] : cases) {
        ScratchFolder folder;
        write_file(folder / "game.arc", game);
        std::vector<std::string> arguments = {"remove", "game.arc"};
        arguments.insert(arguments.end(), names.begin(), names.end());
        const ToolRun run = velarc(arguments, folder);
        EXPECT_EQ(run.exit_code, 0) << names.front() << ": " << run.errors;
        EXPECT_EQ(run.output, "") << names.front();
        std::vector<TableEntry> entries;
        std::vector<std::string> data;
        for (const std::size_t k : kept) {
            entries.push_back(game_entries()[k]);
            data.push_back(game_data[k]);
        }
        EXPECT_EQ(read_file(folder / "game.arc"), laid_out(entries, data)) << names.front();
        EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"game.arc"}) << names.front();
    }
}

TEST(VelarcRemove, RefusesANameOfNoEntry)
{
    // zeta.txt and b.txt do exist, yet the archive must stay as it was: one unknown name stops the
    // whole run, and both unknown names are told.
    expect_refusals(
        {
            {"one name of none",
             {"remove", "game.arc", "zeta.txt", "missing.txt", "b.txt", "other"},
             "velarc: game.arc: no entry named \"missing.txt\"\nvelarc: game.arc: no entry named "
             "\"other\"\n"},
            {"no name", {"remove", "game.arc"}, "", 2},
            {"no archive", {"remove", "missing.arc", "zeta.txt"}, "", 2},
        },
        {});
}

TEST(VelarcRename, GivesTheFirstEntryOfTheNameANewNameFieldAndMovesNoByte)
{
    struct RenameCase {
        std::string old_name;
        std::string new_name;
        std::size_t entry; // of game's entries, from 0
        std::string field;
    };
    // ALPHA.DAT to Alpha.Dat shows that an entry does not clash with itself when only the case
    // changes. For dup.bin the first match, index 3, gets the new name and DUP.BIN stays.
    // "a-very-long-name.text" is cut to 12 letters and ".tex", which fills the 16 bytes.
    const RenameCase cases[] = {
        {"zeta.txt", "omega.txt", 0, "omega.txt"},
        {"ALPHA.DAT", "Alpha.Dat", 2, "Alpha.Dat"},
        {"dup.bin", "single.bin", 3, "single.bin"},
        {"b.txt", "a-very-long-name.text", 1, "a-very-long-.tex"},
    };
    for (const auto& [old_name, new_name, index, field] : cases) {
        ScratchFolder folder;
        write_file(folder / "game.arc", game);
        const ToolRun run = velarc({"rename", "game.arc", old_name, new_name}, folder);
        EXPECT_EQ(run.exit_code, 0) << new_name << ": " << run.errors;
        EXPECT_EQ(run.output, "") << new_name;
        // A name that the field cuts is noted.
        std::string note = "velarc: note: ";
        note.append(new_name).append(" is stored as \"").append(field).append("\"\n");
        EXPECT_EQ(run.errors, field == new_name ? "" : lines(note)) << new_name;
        std::string expected = game;
        std::string padded = field;
        // The rest of the field is zero bytes: "omega.txt" is 9 long, so 7 follow. The replacement
        // below must be exactly 16 bytes long, or the rest of the archive would shift.
        padded.resize(16, '\0');
        // The field of entry `index` starts at 4 + 24 * index, for index 3 at byte 76. Everything
        // else is compared with `game` itself, not with laid_out, so the gap and the shared data
        // must survive a rename, unlike after add or remove.
        expected.replace(4 + 24 * index, 16, padded);
        EXPECT_EQ(read_file(folder / "game.arc"), expected) << new_name;
    }
}

TEST(VelarcRename, RefusesANameOfAnotherEntryAndEveryNameThatCreateRefuses)
{
    // Dup.bin to dup.bin is refused although its own entry does not count, because entry 5,
    // DUP.BIN, has that name as well. "mid.cfgx" is judged as the field will hold it, cut to
    // "mid.cfg".
    std::vector<RefusalCase> cases = {
        {"no such entry",
         {"rename", "game.arc", "missing.txt", "x.txt"},
         "velarc: game.arc: no entry named \"missing.txt\"\n"},
        {"the name of another entry",
         {"rename", "game.arc", "zeta.txt", "B.TXT"},
         "velarc: game.arc: new name \"B.TXT\": gives the same file as entry 2 \"b.txt\"\n"},
        {"a name that another entry shares",
         {"rename", "game.arc", "Dup.bin", "dup.bin"},
         "velarc: game.arc: new name \"dup.bin\": gives the same file as entry 5 \"DUP.BIN\"\n"},
        {"a name whose field another entry has",
         {"rename", "game.arc", "zeta.txt", "mid.cfgx"},
         "velarc: game.arc: new name \"mid.cfg\": gives the same file as entry 6 \"mid.cfg\"\n"},
        {"too few operands", {"rename", "game.arc", "zeta.txt"}, "", 2},
    };
    // `what` takes a pointer into the static table, and the empty text with code 1 marks the row
    // for the loop below, which turns that same reason into the expected line.
    for (const auto& [name, why] : refused_names())
        cases.push_back({why.c_str(), {"rename", "game.arc", "zeta.txt", name}, "", 1});
    // Rows with a text of their own are left alone, and so is "too few operands", whose code is 2
    // and whose wording is not checked.
    for (RefusalCase& row : cases)
        if (row.errors.empty() && row.exit_code == 1) {
            std::string shown;
            for (const char c : row.arguments.back()) {
                const auto byte = static_cast<unsigned char>(c);
                // The message quotes the name with a backslash before each backslash and quotation
                // mark, so a\b.txt is shown as a\\b.txt. Control bytes become \x and two digits.
                if (c == '\\' || c == '"')
                    shown += std::string("\\") + c;
                else if (byte < 0x20 || byte == 0x7f)
                    shown += byte == 0x07 ? "\\x07" : "\\x7f";
                else
                    shown += c;
            }
            row.errors = "velarc: game.arc: new name \"" + shown + "\": " + row.what + "\n";
        }
    expect_refusals(cases, {});
}

// The modding round: extract, edit, update.
TEST(VelarcUpdate, GivesEachEntryTheBytesOfItsFileAndKeepsEverythingElse)
{
    ScratchFolder folder;
    write_file(folder / "game.arc", game);
    // The comma expression makes the folder "work" first and then hands `folder` on, so the folder
    // exists before velarc starts.
    ToolRun run =
        velarc({"extract", "-C", "work", "game.arc"}, (fs::create_directory(folder / "work"), folder));
    // Dup.bin and DUP.BIN are one file on Windows, which extract tells.
    ASSERT_EQ(run.exit_code, tools().windows ? 1 : 0) << run.errors;
    write_file(folder / "work" / "mid.cfg", "changed config");
    write_file(folder / "work" / "zeta.txt", "ZZZ"); // same size, other bytes
    write_file(folder / "work" / "extra.txt", "not in it");
    // On a system that tells case apart this is a third file beside Dup.bin and DUP.BIN; on
    // Windows it overwrites the one file they share. Either way two entries answer to the name, so
    // update must leave both, and must not report the file as absent from the archive.
    write_file(folder / "work" / "dup.bin", "edited");

    // The dry run comes first, so both runs start from the same archive and must print the same
    // lines. Only the second may write.
    for (const bool dry_run : {true, false}) {
        std::vector<std::string> arguments = {"update", "game.arc", "work"};
        if (dry_run)
            arguments.insert(arguments.begin() + 1, "--dry-run");
        run = velarc(arguments, folder);
        EXPECT_EQ(run.exit_code, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        // Lines follow the order of the table, and files without an entry come last. b.txt and
        // alpha.dat were extracted but not edited, so they are not mentioned.
        EXPECT_EQ(run.output, lines("updated zeta.txt: 3 -> 3 bytes\n"
                                    "Dup.bin: 2 entries of this name, left as they are; use replace\n"
                                    "updated mid.cfg: 4 -> 14 bytes\n"
                                    "not in the archive: extra.txt\n"));
        std::vector<std::string> data = game_data;
        // Only zeta.txt changes. alpha.dat, which shared these bytes in `game`, keeps "zzz" in
        // data[2], so new bytes must not be written over the old ones in place.
        data[0] = "ZZZ";
        data[5] = "changed config";
        EXPECT_EQ(read_file(folder / "game.arc"), dry_run ? game : laid_out(game_entries(), data)) << dry_run;
        EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"game.arc", "work"})) << dry_run;
    }
}

TEST(VelarcUpdate, MatchesLettersInAnyCaseWhenOneFileMatches)
{
    ScratchFolder folder;
    write_file(folder / "game.arc", packed({{"one.txt", "1"}, {"Two.Dat", "2"}, {"three.bin", "3"}}));
    fs::create_directory(folder / "work");
    write_files(folder / "work", {{"ONE.TXT", "one"}, {"two.dat", "two"}});
    // Two files that differ only in case cannot exist side by side on Windows. There three.bin has
    // no file at all, so the line about several files is not expected.
    if (!tools().windows)
        write_files(folder / "work", {{"THREE.BIN", "x"}, {"Three.Bin", "y"}});
    const ToolRun run = velarc({"update", "game.arc", "work"}, folder);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    const std::string several =
        tools().windows ? "" : "three.bin: 2 files of this name in work, left as it is\n";
    EXPECT_EQ(run.output, lines("updated one.txt: 1 -> 3 bytes\nupdated Two.Dat: 1 -> 3 bytes\n" + several));
    // The entries take the new bytes but keep their names as the archive spells them, "Two.Dat"
    // and not "two.dat". three.bin keeps its old byte, since update does not choose between two
    // files.
    EXPECT_EQ(read_file(folder / "game.arc"),
              packed({{"one.txt", "one"}, {"Two.Dat", "two"}, {"three.bin", "3"}}));
}

TEST(VelarcUpdate, ThatChangesNothingLeavesTheArchiveUntouched)
{
    ScratchFolder folder;
    write_file(folder / "game.arc", game);
    fs::create_directory(folder / "work");
    ToolRun run = velarc({"extract", "-C", "work", "game.arc"}, folder);
    ASSERT_EQ(run.exit_code, tools().windows ? 1 : 0) << run.errors;
    // The time is set back 400 days, so that a rewrite with equal bytes would still show: without
    // this, a new time could fall so near the old one that a coarse file clock gives both the same
    // value.
    const auto long_ago = fs::last_write_time(folder / "game.arc") - std::chrono::hours(24 * 400);
    fs::last_write_time(folder / "game.arc", long_ago);

    // --backup is given although there is nothing to do. The list of names below then shows that
    // no game.arc.bak is made when no entry changes, and the unchanged bytes show that the gap in
    // `game` is not closed up either.
    run = velarc({"update", "--backup", "game.arc", "work"}, folder);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(run.output, lines("Dup.bin: 2 entries of this name, left as they are; use replace\n"
                                "no entry changed; game.arc is left as it is\n"));
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(read_file(folder / "game.arc"), game);
    EXPECT_EQ(fs::last_write_time(folder / "game.arc"), long_ago);
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"game.arc", "work"}));
}

TEST(VelarcUpdate, ThatChangesNothingNotesTheSubfoldersItDidNotSearch)
{
    ScratchFolder folder;
    write_file(folder / "game.arc", game);
    // Made in reverse order, so that the sorted names in the note do not come about merely from
    // the order of making. With four folders the note names three and counts the fourth.
    for (const char* name : {"work/d", "work/c", "work/b", "work/a"})
        fs::create_directories(folder / name);
    // The name matches entry 6, so a search that went into subfolders would update mid.cfg and
    // change both the output and the archive.
    write_file(folder / "work" / "a" / "mid.cfg", "changed");
    for (const bool dry_run : {false, true}) {
        std::vector<std::string> arguments = {"update", "--quiet", "game.arc", "work"};
        if (dry_run)
            arguments.insert(arguments.begin() + 1, "--dry-run");
        const ToolRun run = velarc(arguments, folder);
        EXPECT_EQ(run.exit_code, 0) << run.errors;
        EXPECT_EQ(run.output, lines("no entry changed; game.arc is left as it is\n"));
        EXPECT_EQ(run.errors,
                  lines("velarc: work: note: its subfolders are not searched: a, b, c, and 1 more\n"));
        EXPECT_EQ(read_file(folder / "game.arc"), game);
    }
}

TEST(VelarcUpdate, RefusesWhatItCannotUse)
{
    // The table of cut.arc ends at 4 + 24 * 2 = 52, so "abc" takes bytes 52 to 54 and "hello" 55
    // to 59. The whole archive is 60 bytes long, and cutting it to 58 takes the last two bytes of
    // entry 2.
    expect_refusals(
        {
            {"no folder", {"update", "game.arc", "missing"}, "velarc: missing: no such folder\n", 2},
            {"no archive", {"update", "missing.arc", "sub"}, "", 2},
            {"an archive whose data run past its end",
             {"update", "cut.arc", "sub"},
             "velarc: cut.arc: entry 2 \"two.dat\": data end at byte 60, past the archive's end at 58\n"},
        },
        {{"cut.arc", packed({{"one.txt", "abc"}, {"two.dat", "hello"}}).substr(0, 58)}});
}

// Every command that changes an archive keeps the old one with --backup.
TEST(VelarcBackup, KeepsTheArchiveAsItWasBesideTheNewOne)
{
    // Every row must really change the archive, because the test also expects the new bytes to
    // differ from `game`. The option stands before the operands or after them.
    const std::vector<std::vector<std::string>> commands = {
        {"add", "--backup", "game.arc", "new.txt"},
        {"remove", "game.arc", "zeta.txt", "--backup"},
        {"rename", "--backup", "game.arc", "zeta.txt", "omega.txt"},
        {"update", "--backup", "game.arc", "work"},
        {"create", "--backup", "game.arc", "new.txt"},
        {"replace", "--backup", "game.arc", "mid.cfg", "new.txt"},
    };
    for (const auto& arguments : commands) {
        ScratchFolder folder;
        write_file(folder / "game.arc", game);
        // An older backup is already there and must give way to the archive as it was just before
        // this run, with no second backup beside it.
        write_file(folder / "game.arc.bak", "an older backup");
        write_file(folder / "new.txt", "new");
        fs::create_directory(folder / "work");
        write_file(folder / "work" / "mid.cfg", "changed");
        const ToolRun run = velarc(arguments, folder);
        EXPECT_EQ(run.exit_code, 0) << arguments.front() << ": " << run.errors;
        EXPECT_EQ(read_file(folder / "game.arc.bak"), game) << arguments.front();
        EXPECT_NE(read_file(folder / "game.arc"), game) << arguments.front();
        EXPECT_EQ(names_in(folder.path()),
                  (std::vector<std::string>{"game.arc", "game.arc.bak", "new.txt", "work"}))
            << arguments.front();
    }
}

TEST(VelarcDiff, ComparesByNameOrderAndBytes)
{
    const Files base = {{"a.txt", "aaa"}, {"b.dat", "bbbb"}, {"c.bin", "c"}, {"d.cfg", "dd"}};
    struct DiffCase {
        const char* what;
        std::string second;
        std::string lines;
        nlohmann::json json;
    };
    // "same" holds only when no name is missing on either side, no bytes changed and the order
    // agrees. Callers pass an explicit empty array for `changed`, since {} would make a JSON null,
    // which does not equal [].
    const auto json = [](std::vector<std::string> first, std::vector<std::string> second,
                         nlohmann::json changed, bool order) {
        return nlohmann::json{{"same", first.empty() && second.empty() && changed.empty() && !order},
                              {"only_in_first", first},
                              {"only_in_second", second},
                              {"changed", changed},
                              {"order_differs", order}};
    };
    // In the layout with gaps the table ends at 100: "bbbb" at 100, "dd" at 104, 94 filler bytes
    // up to 200, "aaa", then 97 more up to 300 for "c". Only positions differ, so nothing is
    // reported. Names are compared with their case here, unlike in remove or rename, and a second
    // a.txt counts as one added entry.
    const DiffCase cases[] = {
        {"the same archive", packed(base), "", json({}, {}, nlohmann::json::array(), false)},
        {"another layout with gaps",
         archive_of({{"a.txt", 200, 3}, {"b.dat", 100, 4}, {"c.bin", 300, 1}, {"d.cfg", 104, 2}},
                    "bbbbdd" + std::string(94, '-') + "aaa" + std::string(97, '-') + "c"),
         "", json({}, {}, nlohmann::json::array(), false)},
        {"an entry removed and one added",
         packed({{"a.txt", "aaa"}, {"c.bin", "c"}, {"d.cfg", "dd"}, {"e.new", "e"}}), "- b.dat\n+ e.new\n",
         json({"b.dat"}, {"e.new"}, nlohmann::json::array(), false)},
        {"bytes changed, of one size and of another",
         packed({{"a.txt", "aaa"}, {"b.dat", "bBbb"}, {"c.bin", "ccc"}, {"d.cfg", "dd"}}),
         "M b.dat (4 -> 4 bytes)\nM c.bin (1 -> 3 bytes)\n",
         json({}, {},
              {{{"name", "b.dat"}, {"size1", 4}, {"size2", 4}},
               {{"name", "c.bin"}, {"size1", 1}, {"size2", 3}}},
              false)},
        {"another order", packed({{"b.dat", "bbbb"}, {"a.txt", "aaa"}, {"c.bin", "c"}, {"d.cfg", "dd"}}),
         "order differs\n", json({}, {}, nlohmann::json::array(), true)},
        {"names in another case",
         packed({{"A.TXT", "aaa"}, {"b.dat", "bbbb"}, {"c.bin", "c"}, {"d.cfg", "dd"}}), "- a.txt\n+ A.TXT\n",
         json({"a.txt"}, {"A.TXT"}, nlohmann::json::array(), false)},
        {"a name twice",
         packed({{"a.txt", "aaa"}, {"b.dat", "bbbb"}, {"c.bin", "c"}, {"d.cfg", "dd"}, {"a.txt", "x"}}),
         "+ a.txt\n", json({}, {"a.txt"}, nlohmann::json::array(), false)},
        // Read as list --json reads it: the Western code page's euro sign on Windows.
        {"a name beyond ASCII",
         packed({{"a.txt", "aaa"}, {"b.dat", "bbbb"}, {"c.bin", "c"}, {"d.cfg", "dd"}, {"\x80.txt", "e"}}),
         "+ \\x80.txt\n",
         json({}, {tools().windows ? "\xe2\x82\xac.txt" : "\xc2\x80.txt"}, nlohmann::json::array(), false)},
    };
    // The third member is bound as expected_lines, because a binding called `lines` would hide the
    // function that the checks below call.
    for (const auto& [what, second, expected_lines, expected_json] : cases) {
        ScratchFolder folder;
        write_file(folder / "one.arc", packed(base));
        write_file(folder / "two.arc", second);
        // As with the usual diff tools, code 0 means that nothing differs and 1 that something
        // does. The JSON form must give the same code as the plain one.
        const bool same = expected_lines.empty();
        ToolRun run = velarc({"diff", "one.arc", "two.arc"}, folder);
        EXPECT_EQ(run.exit_code, same ? 0 : 1) << what << ": " << run.errors;
        EXPECT_EQ(run.output, lines(expected_lines)) << what;
        EXPECT_EQ(run.errors, "") << what;
        run = velarc({"diff", "--json", "one.arc", "two.arc"}, folder);
        EXPECT_EQ(run.exit_code, same ? 0 : 1) << what << ": " << run.errors;
        EXPECT_EQ(nlohmann::json::parse(run.output), expected_json) << what << "\n" << run.output;
    }
}

TEST(VelarcDiff, ComparesLargeEntriesInPieces)
{
    ScratchFolder folder;
    std::string changed = varied_bytes(5, 3000000);
    write_file(folder / "one.arc", packed({{"big.bin", changed}}));
    // Flips the lowest bit of the last byte, index 2999999. The sizes are equal and everything
    // before it agrees, so a comparison that stopped after its first piece, or dropped the last
    // one, would find no difference.
    changed[2999999] ^= 1;
    write_file(folder / "two.arc", packed({{"big.bin", changed}}));
    const ToolRun run = velarc({"diff", "one.arc", "two.arc"}, folder);
    EXPECT_EQ(run.exit_code, 1) << run.errors;
    EXPECT_EQ(run.output, lines("M big.bin (3000000 -> 3000000 bytes)\n"));
}

TEST(VelarcDiff, ExitsWithTwoOnTrouble)
{
    // The sound archive is 4 + 24 + 3 = 31 bytes long. past.arc lacks the last of them, so its
    // entry runs past the end, and short.arc, with 2 bytes, ends before the table could begin.
    const std::string sound = packed({{"one.txt", "abc"}});
    const std::vector<std::vector<std::string>> cases = {
        {"diff", "one.arc", "missing.arc"},
        {"diff", "short.arc", "one.arc"},
        {"diff", "one.arc", "past.arc"},
        {"diff", "--json", "one.arc", "missing.arc"},
        {"diff", "one.arc"},
    };
    for (const auto& arguments : cases) {
        ScratchFolder folder;
        write_file(folder / "one.arc", sound);
        write_file(folder / "short.arc", "ab");
        write_file(folder / "past.arc", sound.substr(0, sound.size() - 1));
        const ToolRun run = velarc(arguments, folder);
        // Trouble needs a code apart from 1, which would say that the archives differ. Standard
        // output stays empty, so a script that reads the JSON does not get half an answer.
        EXPECT_EQ(run.exit_code, 2) << arguments.back();
        EXPECT_EQ(run.output, "") << arguments.back();
        EXPECT_TRUE(run.errors.starts_with("velarc: ")) << arguments.back() << ": " << run.errors;
    }
}

// A copy that lasts longer than a second, here because standard output
// takes nothing for a while, shows its progress on a terminal and clears it.
TEST(VelarcProgress, ShowsALineOnATerminalWhileACopyLastsAndClearsIt)
{
    if (tools().windows)
        GTEST_SKIP() << "Wine shows no pseudo-terminal as a console";
    struct ProgressCase {
        std::vector<std::string> arguments;
        Stream errors;
        bool shown;
    };
    const ProgressCase cases[] = {
        {{"extract", "-O", "game.arc"}, Stream::terminal, true},
        {{"extract", "-O", "--quiet", "game.arc"}, Stream::terminal, false},
        {{"extract", "-O", "game.arc"}, Stream::file, false},
    };
    // 1 MiB is far more than a pipe holds, so the copy must block until the test reads on. It also
    // gives the "1.0 MiB" in the expected line.
    const std::string data = varied_bytes(6, 1 << 20);
    for (const auto& [arguments, errors, shown] : cases) {
        ScratchFolder folder;
        write_file(folder / "game.arc", packed({{"big.bin", data}}));
        RunOptions options;
        options.output = Stream::pipe;
        options.errors = errors;
        // The pause of 1.5 seconds makes the copy last longer than the second after which progress
        // is shown, without needing a slow disk or a huge file.
        options.when_output_blocks = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); };
        const ToolRun run = run_tool(tools().velarc, arguments, "", folder.path(), options);
        EXPECT_EQ(run.exit_code, 0) << arguments[2];
        EXPECT_EQ(run.output, data) << arguments[2];
        if (!shown) {
            EXPECT_EQ(run.errors, "") << arguments[2];
            continue;
        }
        const std::string line = "\r1.0 MiB of 1.0 MiB, ";
        ASSERT_TRUE(run.errors.starts_with(line)) << run.errors;
        // The search starts at 1 because the line itself begins with a CR at 0. The next CR is
        // where the clearing begins.
        const std::size_t end = run.errors.find('\r', 1);
        ASSERT_NE(end, std::string::npos) << run.errors;
        EXPECT_TRUE(run.errors.substr(0, end).ends_with("/s, big.bin")) << run.errors;
        // Clearing means a CR, as many blanks as the line had characters, and a CR again. If the
        // second CR stands at 41, the line had 40 characters after its first CR, so 40 blanks
        // follow. The comparison runs to the end of the text, so no second progress line may come
        // after it.
        EXPECT_EQ(run.errors.substr(end), "\r" + std::string(end - 1, ' ') + "\r") << run.errors;
    }
}

} // namespace
