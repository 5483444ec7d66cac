// The tools under faults of the machine around them: a full disk, too few
// descriptors, files that cannot be written, files that change while bindle
// runs, and standard output that takes nothing. Each case checks the report,
// the exit code, and every file left in the folder with its bytes.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "archive_bytes.h"
#include "tool_run.h"

namespace {

// Every name in a folder with its bytes; a folder shows as its name and "/".
using Files = std::map<std::string, std::string>;

Files files_in(const fs::path& folder)
{
    Files files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory())
            files[name + "/"] = "";
        else
            files[name] = read_file(entry.path());
    }
    return files;
}

void write_files(const fs::path& folder, const Files& files)
{
    for (const auto& [name, bytes] : files)
        write_file(folder / name, bytes);
}

const fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

constexpr std::size_t disk_size = std::size_t{64} * 1024;

// The system refuses the write that finds the disk full (112); a system that
// takes fewer bytes without refusing gives 101 instead.
bool ends_with_disk_full(std::string_view output, std::string_view before, const fs::path& tool)
{
    return ends_with_failure_report(output, before, tool, Status::disk_full) ||
           (tools().windows && ends_with_failure_report(output, before, tool, Status::short_write));
}

// The files beside are on another file system, across which Linux does not
// copy inside the kernel: the bytes go through the copy buffer.
TEST(Fault, AFullDiskKeepsWhatWasWritten)
{
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root and the right to mount)";
    ScratchFolder beside;
    const std::string small = varied_bytes(1, 1000);
    const std::string large = varied_bytes(2, 200000);
    const Files inputs = {{"a.bin", small}, {"b.bin", large}};
    write_files(beside.path(), inputs);

    // bindle packs the files beside into an archive on the small disk.
    ToolRun run = run_tool(tools().bindle, {}, (beside / "*.bin").string() + "\r\n", disk.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(ends_with_disk_full(run.output, pack_banner + "52 a.bin\r\n1052 b.bin\r\n", tools().bindle))
        << run.output;
    const std::string archive =
        le32(2) + entry("a.bin", 52, 1000) + entry("b.bin", 1052, 200000) + small + large;
    const std::string written = read_file(disk.path() / "archive.arc");
    EXPECT_GT(written.size(), 1052U);
    EXPECT_LE(written.size(), disk_size);
    EXPECT_EQ(written, archive.substr(0, written.size()));
    EXPECT_EQ(files_in(disk.path()), (Files{{"archive.arc", written}}));
    EXPECT_EQ(files_in(beside.path()), inputs);
    fs::remove(disk.path() / "archive.arc");

    // A directory larger than the disk: what it takes of it, whole entries
    // or not, stays, and the report names the directory's write.
    ScratchFolder many;
    std::string directory = le32(3000);
    for (std::uint32_t k = 0; k < 3000; ++k) {
        const std::string name = std::to_string(10000 + k) + ".e";
        write_file(many / name, "");
        directory += entry(name, 4 + 24 * 3000, 0);
    }
    run = run_tool(tools().bindle, {}, (many / "*.e").string() + "\r\n", disk.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.output == pack_banner + failure_report(tools().bindle, Status::disk_full, 0x00401080) ||
                (tools().windows &&
                 run.output == pack_banner + failure_report(tools().bindle, Status::short_write, 0x00401080)))
        << run.output;
    const std::string cut_directory = read_file(disk.path() / "archive.arc");
    EXPECT_GT(cut_directory.size(), 4U);
    EXPECT_LT(cut_directory.size(), directory.size());
    EXPECT_EQ(cut_directory, directory.substr(0, cut_directory.size()));
    fs::remove(disk.path() / "archive.arc");

    // unbindle unpacks an archive from beside onto the small disk.
    const std::string game =
        archive_of({{"a.bin", 76, 1000}, {"b.bin", 1076, 200000}, {"c.bin", 201076, 1}}, small + large + "c");
    write_file(beside / "game.arc", game);
    run = run_tool(tools().unbindle, {(beside / "game.arc").string()}, "", disk.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(ends_with_disk_full(
        run.output, unpack_banner + unpack_progress(76, "a.bin") + unpack_progress(1076, "b.bin"),
        tools().unbindle))
        << run.output;
    const Files left = files_in(disk.path());
    ASSERT_EQ(left.size(), 2U);
    EXPECT_EQ(left.at("a.bin"), small);
    const std::string& cut = left.at("b.bin");
    EXPECT_GT(cut.size(), 0U);
    EXPECT_LT(cut.size(), large.size());
    EXPECT_EQ(cut, large.substr(0, cut.size()));
    EXPECT_EQ(read_file(beside / "game.arc"), game);
}

// With the files to pack, or the archive, on the small disk beside the files
// that the tools write.
TEST(Fault, AFullDiskKeepsWhatWasCopiedWithinIt)
{
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root and the right to mount)";
    // 9 of the disk's 16 pages: the archive of both does not fit beside them.
    const std::string small = varied_bytes(1, 1000);
    const std::string large = varied_bytes(2, 30000);
    const Files inputs = {{"a.bin", small}, {"b.bin", large}};
    write_files(disk.path(), inputs);
    ToolRun run = run_tool(tools().bindle, {}, "*.bin\r\n", disk.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(ends_with_disk_full(run.output, pack_banner + "52 a.bin\r\n1052 b.bin\r\n", tools().bindle))
        << run.output;
    const std::string archive =
        le32(2) + entry("a.bin", 52, 1000) + entry("b.bin", 1052, 30000) + small + large;
    const std::string written = read_file(disk.path() / "archive.arc");
    EXPECT_GT(written.size(), 1052U);
    EXPECT_LT(written.size(), archive.size());
    EXPECT_EQ(written, archive.substr(0, written.size()));
    Files after = inputs;
    after["archive.arc"] = written;
    EXPECT_EQ(files_in(disk.path()), after);
    for (const auto& [name, bytes] : after)
        fs::remove(disk.path() / name);

    // The archive takes 8 pages: its entries do not fit beside it.
    write_file(disk.path() / "game.arc", archive);
    run = run_tool(tools().unbindle, {"game.arc"}, "", disk.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(ends_with_disk_full(
        run.output, unpack_banner + unpack_progress(52, "a.bin") + unpack_progress(1052, "b.bin"),
        tools().unbindle))
        << run.output;
    const Files left = files_in(disk.path());
    ASSERT_EQ(left.size(), 3U);
    EXPECT_EQ(left.at("game.arc"), archive);
    EXPECT_EQ(left.at("a.bin"), small);
    const std::string& cut = left.at("b.bin");
    EXPECT_GT(cut.size(), 0U);
    EXPECT_LT(cut.size(), large.size());
    EXPECT_EQ(cut, large.substr(0, cut.size()));
}

TEST(Fault, AFullDiskLeavesTheArchiveThatVelarcReplacesWhole)
{
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root and the right to mount)";
    ScratchFolder beside;
    const std::string game = archive_of({{"a.bin", 52, 20000}, {"b.bin", 20052, 1000}},
                                        varied_bytes(1, 20000) + varied_bytes(2, 1000));
    write_file(disk.path() / "game.arc", game);
    write_file(beside / "new.bin", varied_bytes(3, 40000));

    const ToolRun run = run_tool(
        tools().velarc, {"replace", "game.arc", "b.bin", (beside / "new.bin").string()}, "", disk.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.errors.starts_with("velarc: game.arc: cannot write the new archive: disk full"))
        << run.errors;
    EXPECT_EQ(files_in(disk.path()), (Files{{"game.arc", game}}));
}

// Every command that writes an archive anew, on a disk that has less room
// left than the new archive needs.
TEST(Fault, AFullDiskLeavesEveryArchiveThatVelarcWritesWhole)
{
    ScratchFolder beside;
    write_files(beside.path(), {{"a.bin", varied_bytes(4, 29000)}, {"b.bin", "b"}, {"new.bin", "new"}});
    fs::create_directory(beside / "work");
    write_file(beside / "work" / "b.bin", "changed");
    const std::string in_beside = beside.path().string() + "/";
    const std::vector<std::string> commands[] = {
        {"create", "game.arc", in_beside + "a.bin", in_beside + "b.bin"},
        {"add", "game.arc", in_beside + "new.bin"},
        {"remove", "game.arc", "b.bin"},
        {"rename", "game.arc", "a.bin", "c.bin"},
        {"update", "game.arc", in_beside + "work"},
    };
    for (const auto& arguments : commands) {
        SmallDisk disk;
        if (!disk.mounted())
            GTEST_SKIP() << "cannot mount a tmpfs here (needs root and the right to mount)";
        const std::string game = archive_of({{"a.bin", 52, 29000}, {"b.bin", 29052, 1000}},
                                            varied_bytes(1, 29000) + varied_bytes(2, 1000));
        const Files before = {{"filler", varied_bytes(3, 24000)}, {"game.arc", game}};
        write_files(disk.path(), before);

        const ToolRun run = run_tool(tools().velarc, arguments, "", disk.path());
        EXPECT_EQ(run.exit_code, 1) << arguments.front();
        EXPECT_TRUE(run.errors.ends_with("velarc: game.arc: cannot write the new archive: disk full\n"
                                         "velarc: game.arc: nothing was changed\n") ||
                    (tools().windows && run.errors.find("velarc: game.arc: cannot write the new archive: ") !=
                                            std::string::npos))
            << arguments.front() << ": " << run.errors;
        EXPECT_EQ(files_in(disk.path()), before) << arguments.front();
    }
}

TEST(Fault, TooFewDescriptorsStopAtTheFirstFileThatNeedsOne)
{
    if (tools().windows)
        GTEST_SKIP() << "Wine needs more descriptors for itself than the limit leaves";
    // Standard input, output and error, and one more: the archive's.
    const RunOptions options{.open_file_limit = 4};

    ScratchFolder packing;
    const Files inputs = {{"a.txt", "abc"}, {"b.txt", "de"}};
    write_files(packing.path(), inputs);
    ToolRun run = run_tool(tools().bindle, {}, "*.txt\r\n", packing.path(), options);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(ends_with_failure_report(run.output, pack_banner + "52 a.txt\r\n", tools().bindle,
                                         Status::too_many_open_files))
        << run.output;
    Files after = inputs;
    after["archive.arc"] = le32(2) + entry("a.txt", 52, 3) + entry("b.txt", 55, 2);
    EXPECT_EQ(files_in(packing.path()), after);

    ScratchFolder unpacking;
    const std::string game = archive_of({{"one.txt", 52, 3}, {"two.dat", 55, 5}}, "abchello");
    write_file(unpacking / "game.arc", game);
    run = run_tool(tools().unbindle, {"game.arc"}, "", unpacking.path(), options);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(ends_with_failure_report(run.output, unpack_banner + unpack_progress(52, "one.txt"),
                                         tools().unbindle, Status::too_many_open_files))
        << run.output;
    EXPECT_EQ(files_in(unpacking.path()), (Files{{"game.arc", game}}));
}

TEST(Fault, FilesThatCannotBeOpenedForWritingStopTheRunUnchanged)
{
    const std::string game = archive_of({{"a.txt", 76, 1}, {"b.txt", 77, 2}, {"c.txt", 79, 3}}, "ABBCCC");
    const std::string unpacked_a = unpack_progress(76, "a.txt");
    const std::string unpacked_b = unpacked_a + unpack_progress(77, "b.txt");
    struct UnwritableCase {
        const char* what;
        bool packs; // bindle with "*.txt", else unbindle with "game.arc"
        Files before;
        std::string locked; // made read-only when in `before`, else created as a folder
        std::string progress;
        std::uint32_t place; // in the report: the open that fails
        Files after;
    };
    const UnwritableCase cases[] = {
        {"a read-only file to pack",
         true,
         {{"a.txt", "first"}, {"b.txt", "locked"}, {"c.txt", "never copied"}},
         "b.txt",
         "76 a.txt\r\n81 b.txt\r\n",
         0x004010B0,
         {{"a.txt", "first"},
          {"b.txt", "locked"},
          {"c.txt", "never copied"},
          {"archive.arc",
           le32(3) + entry("a.txt", 76, 5) + entry("b.txt", 81, 6) + entry("c.txt", 87, 12) + "first"}}},
        {"a read-only archive.arc",
         true,
         {{"a.txt", "abc"}, {"archive.arc", "old bytes"}},
         "archive.arc",
         "",
         0x00401050,
         {{"a.txt", "abc"}, {"archive.arc", "old bytes"}}},
        {"a folder in the place of archive.arc",
         true,
         {{"a.txt", "abc"}},
         "archive.arc",
         "",
         0x00401050,
         {{"a.txt", "abc"}, {"archive.arc/", ""}}},
        {"a read-only archive",
         false,
         {{"game.arc", game}},
         "game.arc",
         "",
         0x00402020,
         {{"game.arc", game}}},
        {"a read-only file of an entry's name",
         false,
         {{"game.arc", game}, {"b.txt", "old"}},
         "b.txt",
         unpacked_b,
         0x004020A0,
         {{"game.arc", game}, {"a.txt", "A"}, {"b.txt", "old"}}},
        {"a folder in the place of an entry's file",
         false,
         {{"game.arc", game}},
         "b.txt",
         unpacked_b,
         0x004020A0,
         {{"game.arc", game}, {"a.txt", "A"}, {"b.txt/", ""}}},
    };
    for (const auto& [what, packs, before, locked, progress_lines, place, after] : cases) {
        ScratchFolder folder;
        write_files(folder.path(), before);
        const bool read_only_file = before.contains(locked);
        if (read_only_file)
            fs::permissions(folder / locked, read_only);
        else
            fs::create_directory(folder / locked);

        // Permission bits stop only a user without the right to ignore them; a
        // folder stops every user, root too.
        const RunOptions options{.unprivileged = read_only_file};
        const ToolRun run = packs ? run_tool(tools().bindle, {}, "*.txt\r\n", folder.path(), options)
                                  : run_tool(tools().unbindle, {"game.arc"}, "", folder.path(), options);

        const fs::path& tool = packs ? tools().bindle : tools().unbindle;
        EXPECT_EQ(run.exit_code, 1) << what;
        EXPECT_EQ(run.output, (packs ? pack_banner : unpack_banner) + progress_lines +
                                  failure_report(tool, Status::access_denied, place))
            << what;
        EXPECT_EQ(files_in(folder.path()), after) << what;
    }
}

TEST(Fault, AFileThatChangesAfterTheSearchStopsItsCopy)
{
    // So many progress lines that they fill a pipe of one page while bindle
    // copies its first files, long after the search: bindle waits to write
    // more while the last file changes.
    constexpr std::uint32_t count = 200;
    const std::uint32_t first = 4 + 24 * count;
    struct ChangeCase {
        const char* what;
        std::function<void(const fs::path&)> change;
        Status status;
        bool needs_fifos; // Windows file systems hold none
    };
    const ChangeCase cases[] = {
        {"vanishes", [](const fs::path& file) { fs::remove(file); }, Status::file_not_found, false},
        {"shrinks", [](const fs::path& file) { fs::resize_file(file, 1); }, Status::short_read, false},
        // Its read would wait for a writer forever.
        {"becomes a FIFO",
         [](const fs::path& file) {
             fs::remove(file);
             ASSERT_EQ(::mkfifo(file.c_str(), 0666), 0);
         },
         Status::no_data, true},
    };
    for (const ChangeCase& fault : cases) {
        if (fault.needs_fifos && tools().windows)
            continue;
        ScratchFolder folder;
        Files inputs;
        std::string directory = le32(count);
        std::string data;
        std::string lines = pack_banner;
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::string number = std::to_string(1000 + k).substr(1);
            const std::string name = "f" + number + ".extension-that-makes-progress-lines-long";
            inputs[name] = number;
            directory += entry("f" + number + ".ext", first + 3 * k, 3);
            if (k + 1 < count)
                data += number;
            lines += std::to_string(first + 3 * k) + " " + name + "\r\n";
        }
        write_files(folder.path(), inputs);
        const std::string last = std::prev(inputs.end())->first;

        RunOptions options{.output = Stream::pipe};
        options.when_output_blocks = [&] { fault.change(folder / last); };
        const ToolRun run = run_tool(tools().bindle, {}, "*.*\r\n", folder.path(), options);

        EXPECT_EQ(run.exit_code, 1) << fault.what;
        EXPECT_TRUE(ends_with_failure_report(run.output, lines, tools().bindle, fault.status)) << fault.what;
        Files after = inputs;
        if (fault.status == Status::short_read)
            after[last] = inputs.at(last).substr(0, 1);
        else
            after.erase(last);
        if (fs::is_fifo(folder / last))
            fs::remove(folder / last);
        after["archive.arc"] = directory + data;
        EXPECT_EQ(files_in(folder.path()), after) << fault.what;
    }
}

TEST(Fault, StandardOutputThatTakesNothingEndsTheRunAndHarmsNoFile)
{
    // Console text gathers in a buffer of 128 bytes. The banner, the prompt
    // and the first progress line of bindle fit in it; its second line fills
    // it, and the run ends there. unbindle's banner and four lines fit, the
    // fifth fills it. /dev/full is a device, to which every line goes out at
    // once: the run ends at the banner.
    const std::string long_name = "a-name-of-forty-bytes-for-long-lines.txt";
    const Files inputs = {{"1" + long_name, "1"}, {"2" + long_name, "22"}, {"3" + long_name, "333"}};
    Files packed = inputs;
    packed["archive.arc"] = le32(3) + entry("1" + long_name.substr(0, 11) + ".txt", 76, 1) +
                            entry("2" + long_name.substr(0, 11) + ".txt", 77, 2) +
                            entry("3" + long_name.substr(0, 11) + ".txt", 79, 3) + "1";

    std::vector<TableEntry> entries;
    for (std::uint32_t k = 0; k < 6; ++k)
        entries.push_back({"e" + std::to_string(k + 1) + ".txt", 148 + k, 1});
    const std::string game = archive_of(entries, "123456");
    const Files unpacked = {
        {"game.arc", game}, {"e1.txt", "1"}, {"e2.txt", "2"}, {"e3.txt", "3"}, {"e4.txt", "4"}};

    struct OutputCase {
        const char* what;
        Stream output;
        bool at_banner;
    };
    const OutputCase cases[] = {
        {"closed", Stream::closed, false},
        {"a pipe without a reader", Stream::broken_pipe, false},
        {"a full device", Stream::full, true},
    };
    for (const auto& [what, output, at_banner] : cases) {
        ScratchFolder packing;
        write_files(packing.path(), inputs);
        ToolRun run = run_tool(tools().bindle, {}, "*.txt\r\n", packing.path(), {.output = output});
        EXPECT_EQ(run.exit_code, 1) << what;
        // Nor does the report go anywhere else.
        EXPECT_EQ(run.errors, "") << what;
        EXPECT_EQ(files_in(packing.path()), at_banner ? inputs : packed) << what;

        ScratchFolder unpacking;
        write_file(unpacking / "game.arc", game);
        run = run_tool(tools().unbindle, {"game.arc"}, "", unpacking.path(), {.output = output});
        EXPECT_EQ(run.exit_code, 1) << what;
        EXPECT_EQ(run.errors, "") << what;
        const Files untouched = {{"game.arc", game}};
        EXPECT_EQ(files_in(unpacking.path()), at_banner ? untouched : unpacked) << what;
    }
}

} // namespace

namespace {

// Enough entries that writers and readers are far ahead of the failing one,
// and progress lines that fill a pipe of one page before bindle's last.
constexpr std::uint32_t many = 400;
constexpr std::uint32_t failing = 200;

std::string numbered(std::uint32_t k)
{
    return "f" + std::to_string(1000 + k).substr(1) + ".dat";
}

// The files of a folder to pack, of a few hundred bytes each past `least`.
Files many_files(std::uint32_t least = 100)
{
    Files files;
    for (std::uint32_t k = 0; k < many; ++k)
        files[numbered(k)] = varied_bytes(k, least + 7 * k);
    return files;
}

// Files of this size on bindle's readers open some files before they read
// them, with a hint to the system to read them into its cache.
constexpr std::uint32_t opened_ahead = 128 << 10;

// Entries of this size on unbindle's writers go inside the kernel, more than
// the piece of the archive that a writer holds.
constexpr std::uint32_t past_writers_piece = (64 << 10) + 1;

// bindle's archive of many_files(least), with numbered(failing) named `name`.
std::string many_entries(const std::string& name, std::uint32_t least = 100)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& [file, bytes] : many_files(least))
        files.emplace_back(file == numbered(failing) ? name : file, bytes);
    return packed(files);
}

struct Outcome {
    int exit_code;
    std::string output;
    Files files;
};

} // namespace

// Every failure, and every entry that unbindle writes in place of a file that
// was there, ends as it does on one thread: the same output and exit code,
// and every file left with the same bytes, whatever the threads did ahead.
TEST(Fault, ManyThreadsEndAsOneThreadDoes)
{
    using Prepare = std::function<void(const fs::path& folder, const fs::path& beside)>;
    struct ThreadsCase {
        const char* what;
        bool packs;        // bindle, else unbindle
        std::string input; // bindle's pattern or unbindle's archive; BESIDE/ names the folder beside
        Prepare prepare;
        int exit_code;
        bool unprivileged;
        bool on_small_disk; // the folder is a tmpfs of 64 KiB
        std::function<void(const fs::path&)> when_output_blocks;
    };
    const auto many_in_folder = [](const fs::path& folder, const fs::path&) {
        write_files(folder, many_files());
    };
    const auto game_with = [](const std::string& name, std::function<void(const fs::path&)> more = nullptr,
                              std::uint32_t least = 100) {
        return [name, more, least](const fs::path& folder, const fs::path&) {
            write_file(folder / "game.arc", many_entries(name, least));
            if (more)
                more(folder);
        };
    };
    const ThreadsCase cases[] = {
        {"a read-only file to pack", true, "*.*",
         [](const fs::path& folder, const fs::path&) {
             write_files(folder, many_files());
             fs::permissions(folder / numbered(failing), read_only);
         },
         1, true, false, nullptr},
        {"a file that shrinks", true, "*.*", many_in_folder, 1, false, false,
         [](const fs::path& folder) { fs::resize_file(folder / numbered(many - 1), 1); }},
        {"a read-only file to pack among files opened ahead", true, "*.*",
         [](const fs::path& folder, const fs::path&) {
             write_files(folder, many_files(opened_ahead));
             fs::permissions(folder / numbered(failing), read_only);
         },
         1, true, false, nullptr},
        {"a file that shrinks among files opened ahead", true, "*.*",
         [](const fs::path& folder, const fs::path&) { write_files(folder, many_files(opened_ahead)); }, 1,
         false, false, [](const fs::path& folder) { fs::resize_file(folder / numbered(many - 1), 1); }},
        {"a link to the archive among the files", true, "*.*",
         [](const fs::path& folder, const fs::path&) {
             write_files(folder, many_files());
             write_file(folder / "archive.arc", "old");
             fs::create_symlink("archive.arc", folder / "link.dat");
         },
         0, false, false, nullptr},
        {"a full disk under the archive", true, "BESIDE/*.*",
         [](const fs::path&, const fs::path& beside) { write_files(beside, many_files()); }, 1, false, true,
         nullptr},
        {"a read-only file of an entry's name", false, "game.arc",
         game_with(numbered(failing),
                   [](const fs::path& folder) {
                       write_file(folder / numbered(failing), "old");
                       fs::permissions(folder / numbered(failing), read_only);
                   }),
         1, true, false, nullptr},
        {"an entry named as the archive", false, "game.arc", game_with("game.arc"), 1, false, false, nullptr},
        {"an entry refused for its name", false, "game.arc", game_with("a/b.dat"), 1, false, false, nullptr},
        {"an existing file of an entry's name", false, "game.arc",
         game_with(numbered(failing),
                   [](const fs::path& folder) { write_file(folder / numbered(failing), "old and longer"); }),
         0, false, false, nullptr},
        {"a link at an entry's name", false, "game.arc",
         game_with(numbered(failing),
                   [](const fs::path& folder) {
                       fs::create_directory(folder / "away");
                       write_file(folder / "away" / "target", "kept");
                       fs::create_symlink("away/target", folder / numbered(failing));
                   }),
         0, false, false, nullptr},
        {"a full disk under the files", false, "BESIDE/game.arc",
         [](const fs::path&, const fs::path& beside) {
             write_file(beside / "game.arc", many_entries("x.dat"));
         },
         1, false, true, nullptr},
        {"entries larger than a writer's piece", false, "game.arc",
         game_with(numbered(failing), nullptr, past_writers_piece), 0, false, false, nullptr},
        {"an existing file among entries larger than a writer's piece", false, "game.arc",
         game_with(
             numbered(failing), [](const fs::path& folder) { write_file(folder / numbered(failing), "old"); },
             past_writers_piece),
         0, false, false, nullptr},
        // Linux copies from another file system into a tmpfs only through
        // the process: the writers fall back to their pieces.
        {"a full disk under entries larger than a writer's piece", false, "BESIDE/game.arc",
         [](const fs::path&, const fs::path& beside) {
             write_file(beside / "game.arc", many_entries("x.dat", past_writers_piece));
         },
         1, false, true, nullptr},
    };
    for (const ThreadsCase& row : cases) {
        if (row.when_output_blocks && tools().windows)
            continue;
        std::vector<Outcome> outcomes;
        for (const char* threads : {"1", "8"}) {
            const RunFolders folders(row.on_small_disk);
            if (!folders.ready())
                GTEST_SKIP() << "cannot mount a tmpfs here (needs root and the right to mount)";
            const fs::path& folder = folders.folder();
            row.prepare(folder, folders.beside());
            const std::string input = folders.named(row.input);
            RunOptions options{.unprivileged = row.unprivileged};
            if (row.when_output_blocks) {
                options.output = Stream::pipe;
                options.when_output_blocks = [&] { row.when_output_blocks(folder); };
            }
            const ThreadsSetting setting(threads);
            const ToolRun run = row.packs ? run_tool(tools().bindle, {}, input + "\r\n", folder, options)
                                          : run_tool(tools().unbindle, {input}, "", folder, options);
            Outcome outcome{run.exit_code, run.output, files_in(folder)};
            if (fs::exists(folder / "away"))
                outcome.files["away/target"] = read_file(folder / "away" / "target");
            outcomes.push_back(outcome);
        }
        EXPECT_EQ(outcomes[0].exit_code, row.exit_code) << row.what;
        EXPECT_EQ(outcomes[1].exit_code, row.exit_code) << row.what;
        EXPECT_EQ(outcomes[0].output, outcomes[1].output) << row.what;
        EXPECT_TRUE(outcomes[0].files == outcomes[1].files) << row.what;
        // Wine shows a symbolic link as the file it points to, and writes through it.
        EXPECT_TRUE(tools().windows || !outcomes[0].files.contains("away/target") ||
                    outcomes[0].files.at("away/target") == "kept")
            << row.what;
    }
}

// An archive of many_files() with `name` in place of numbered(failing), an
// entry of several pages, and names that give one file, the first of them an
// entry too large for a writer: the last entry's bytes must be the file's.
std::string game_to_extract(const std::string& name)
{
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& [file, bytes] : many_files())
        entries.emplace_back(file == numbered(failing) ? name : file, bytes);
    entries[5] = {"mid.dat", varied_bytes(5, 20000)};
    entries[150] = {"Same.dat", varied_bytes(9, 300000)};
    entries[160].first = "same.DAT";
    entries[170].first = "Same.dat";
    return packed(entries);
}

// velarc extract on writers ends as on one thread: the same output, report
// and exit code, and every file left with the same bytes.
TEST(Fault, ExtractOnManyThreadsEndsAsOnOne)
{
    struct ExtractCase {
        const char* what;
        std::string failing_name; // the name of entry numbered(failing)
        std::function<void(const fs::path& out)> prepare;
        int exit_code;
        bool unprivileged;
        bool on_small_disk; // the files go to a tmpfs of 64 KiB
        bool no_failure;    // the one report tells of the entries of Same.dat whose bytes are lost
    };
    const auto nothing = [](const fs::path&) {};
    // Wine makes one file of Same.dat and same.DAT, as Windows does.
    const std::string lost =
        tools().windows
            ? "velarc: game.arc: entry 151 \"Same.dat\": lost: its file keeps the bytes of entry 171 "
              "\"Same.dat\", which writes it later\n"
              "velarc: game.arc: entry 161 \"same.DAT\": lost: its file keeps the bytes of entry 171 "
              "\"Same.dat\", which writes it later\n"
            : "velarc: game.arc: entry 151 \"Same.dat\": lost: its file keeps the bytes of entry 171 "
              "\"Same.dat\", which writes it later\n";
    const ExtractCase cases[] = {
        {"into an empty folder", numbered(failing), nothing, 1, false, false, true},
        {"over the files of an earlier run, some longer", numbered(failing),
         [](const fs::path& out) {
             for (std::uint32_t k = 0; k < many; k += 2)
                 write_file(out / numbered(k), varied_bytes(k, 4000));
         },
         1, false, false, true},
        {"a read-only file of an entry's name", numbered(failing),
         [](const fs::path& out) {
             write_file(out / numbered(failing), "old");
             fs::permissions(out / numbered(failing), read_only);
         },
         1, true, false, false},
        {"a link at an entry's name", numbered(failing),
         [](const fs::path& out) {
             fs::create_directory(out / "away");
             write_file(out / "away" / "target", "kept");
             fs::create_symlink("away/target", out / numbered(failing));
         },
         1, false, false, true},
        {"a folder at an entry's name", numbered(failing),
         [](const fs::path& out) { fs::create_directory(out / numbered(failing)); }, 1, false, false, false},
        {"an entry refused for its name", "a/b.dat", nothing, 1, false, false, false},
        {"a folder that takes no files", numbered(failing),
         [](const fs::path& out) {
             fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
         },
         1, true, false, false},
        {"a full disk under the files", numbered(failing), nothing, 1, false, true, false},
        // Written in its turn while the writers' files ahead fill the disk.
        {"a full disk under files that exist", numbered(failing),
         [](const fs::path& out) { write_file(out / "mid.dat", "old"); }, 1, false, true, false},
    };
    for (const ExtractCase& row : cases) {
        std::vector<ToolRun> runs;
        std::vector<Files> left;
        for (const char* jobs : {"1", "8"}) {
            SmallDisk disk;
            ScratchFolder scratch;
            if (row.on_small_disk && !disk.mounted())
                GTEST_SKIP() << "cannot mount a tmpfs here (needs root and the right to mount)";
            const fs::path out = row.on_small_disk ? disk.path() : scratch / "out";
            fs::create_directories(out);
            write_file(scratch / "game.arc", game_to_extract(row.failing_name));
            row.prepare(out);
            ToolRun run =
                run_tool(tools().velarc, {"extract", "--jobs", jobs, "-C", out.string(), "game.arc"}, "",
                         scratch.path(), {.unprivileged = row.unprivileged});
            // The folder's path, in the messages, differs from run to run.
            for (std::size_t at = 0; (at = run.errors.find(out.string(), at)) != std::string::npos;)
                run.errors.replace(at, out.string().size(), "OUT");
            runs.push_back(run);
            fs::permissions(out, fs::perms::owner_all, fs::perm_options::add);
            left.push_back(files_in(out));
            if (fs::exists(out / "away"))
                left.back()["away/target"] = read_file(out / "away" / "target");
        }
        EXPECT_EQ(runs[0].exit_code, row.exit_code) << row.what;
        EXPECT_EQ(runs[1].exit_code, row.exit_code) << row.what;
        EXPECT_EQ(runs[0].output, runs[1].output) << row.what;
        EXPECT_EQ(runs[0].errors, runs[1].errors) << row.what;
        EXPECT_TRUE(left[0] == left[1]) << row.what;
        if (row.no_failure) {
            EXPECT_EQ(runs[1].errors, lines(lost)) << row.what;
            if (!tools().windows) {
                EXPECT_EQ(left[1].at("Same.dat"), varied_bytes(170, 100 + 7 * 170)) << row.what;
            }
        }
    }
}

// While unbindle waits to write a progress line, its writers make the files
// of the entries ahead, but none past an entry that is refused; an entry
// that fails later takes all the files after it away again.
TEST(Fault, AFailureAtAnEntryLeavesNoFileOfALaterOne)
{
    if (tools().windows)
        GTEST_SKIP() << "the pipe of one page that holds the tool up is a Linux one";
    // Progress lines of 26 bytes: one page holds about 157 of them, and the
    // writers are at most 64 entries ahead.
    constexpr std::uint32_t count = 300;
    constexpr std::uint32_t failing_entry = 190;
    struct LaterCase {
        const char* what;
        bool refused;      // its name holds "/", else a folder has its name
        std::string ahead; // a file that the writers make while the line waits, if any
        Status status;
        std::uint32_t place;
    };
    const LaterCase cases[] = {
        {"a refused name", true, "", Status::invalid_filename, 0x00402080},
        {"a folder in an entry's place", false, "f210.dat", Status::access_denied, 0x004020A0},
    };
    for (const LaterCase& row : cases) {
        std::vector<std::pair<std::string, std::string>> entries;
        Files left;
        std::string lines = unpack_banner;
        std::uint32_t position = 4 + 24 * count;
        for (std::uint32_t k = 0; k <= failing_entry; ++k) {
            const std::string name = "f" + std::to_string(1000 + k).substr(1) + ".dat";
            const std::string field = k == failing_entry && row.refused ? "a/" + name : name;
            entries.emplace_back(field, std::to_string(k));
            lines += unpack_progress(position, field);
            position += static_cast<std::uint32_t>(entries.back().second.size());
            if (k < failing_entry)
                left[name] = std::to_string(k);
        }
        for (std::uint32_t k = failing_entry + 1; k < count; ++k)
            entries.emplace_back("f" + std::to_string(1000 + k).substr(1) + ".dat", std::to_string(k));
        ScratchFolder folder;
        const std::string game = packed(entries);
        write_file(folder / "game.arc", game);
        left["game.arc"] = game;
        if (!row.refused) {
            fs::create_directory(folder / "f190.dat");
            left["f190.dat/"] = "";
        }

        const ThreadsSetting setting("8");
        bool ahead = false;
        bool past_refusal = false;
        RunOptions options{.output = Stream::pipe};
        options.when_output_blocks = [&] {
            for (int tries = 0; tries < 5000 && !ahead; ++tries) {
                ahead = row.ahead.empty() || fs::exists(folder / row.ahead);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (row.refused) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                past_refusal = fs::exists(folder / "f191.dat");
            }
        };
        const ToolRun run = run_tool(tools().unbindle, {"game.arc"}, "", folder.path(), options);
        EXPECT_TRUE(ahead) << row.what;
        EXPECT_FALSE(past_refusal) << row.what;
        EXPECT_EQ(run.exit_code, 1) << row.what;
        EXPECT_EQ(run.output, lines + failure_report(tools().unbindle, row.status, row.place)) << row.what;
        EXPECT_EQ(files_in(folder.path()), left) << row.what;
    }
}
