// The threaded tools under failures that reach them from around: a file-size
// limit, standard output on the file system that fills or in one of bindle's
// inputs, and an interrupt at any moment. On one thread and on many they end
// alike: the same output and exit code, every file left with the same bytes,
// and after an interrupt a folder that one thread can leave.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "archive_bytes.h"
#include "tool_run.h"

namespace {

// Every name in a folder with its bytes.
using Files = std::map<std::string, std::string>;

Files files_in(const fs::path& folder)
{
    Files files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = entry.is_directory() ? "/" : read_file(entry.path());
    return files;
}

// Enough files that the threads are far ahead of the one at fault, each
// `least` bytes and a few more for each one before it.
constexpr std::uint32_t many = 400;
using Entries = std::vector<std::pair<std::string, std::string>>;

Entries many_files(std::uint32_t least = 100)
{
    Entries files;
    for (std::uint32_t k = 0; k < many; ++k)
        files.emplace_back("f" + std::to_string(1000 + k).substr(1) + ".dat", varied_bytes(k, least + 7 * k));
    return files;
}

void write_entries(const fs::path& folder, const Entries& files)
{
    for (const auto& [name, bytes] : files)
        write_file(folder / name, bytes);
}

// A write past this many bytes of a file fails: from file 272 on, each is larger.
constexpr long size_limit = 2000;

struct Outcome {
    int exit_code = -1;
    std::string output;
    std::string errors;
    Files files;
};

enum class Tool { bindle, unbindle, velarc_extract };

// Runs the tool in `folder` on `threads`: bindle packs `input` (a pattern),
// unbindle unpacks it (an archive), velarc extract writes its entries into
// the folder.
ToolRun run_on(Tool tool, const std::string& threads, const std::string& input, const fs::path& folder,
               const RunOptions& options)
{
    const ThreadsSetting setting(threads);
    switch (tool) {
    case Tool::bindle: return run_tool(tools().bindle, {}, input + "\r\n", folder, options);
    case Tool::unbindle: return run_tool(tools().unbindle, {input}, "", folder, options);
    case Tool::velarc_extract:
        return run_tool(tools().velarc, {"extract", "--jobs", threads, "-C", folder.string(), input}, "",
                        folder, options);
    }
    return {};
}

} // namespace

// Each failure ends on eight threads as on one: a file-size limit is a write
// that fails, reported as a full disk is, and progress lines that go to the
// file system that fills, or into a file that bindle packs, go there in one
// thread's order among the data.
TEST(ThreadFailure, ManyThreadsEndAsOneThreadDoes)
{
    struct Case {
        const char* what;
        Tool tool;
        std::string input; // BESIDE/ names the folder beside
        std::function<void(const fs::path& folder, const fs::path& beside)> prepare;
        int exit_code;
        bool on_small_disk;    // the folder is a tmpfs of 64 KiB
        long file_size_limit;  // 0: none
        std::string output_in; // a file of the folder as standard output, as 1<> opens it
        bool posix_only;       // a file-size limit, which Windows does not have
    };
    const auto files_here = [](const fs::path& folder, const fs::path&) {
        write_entries(folder, many_files());
    };
    const auto game_here = [](const fs::path& folder, const fs::path&) {
        write_file(folder / "game.arc", packed(many_files()));
    };
    const auto game_beside = [](const fs::path&, const fs::path& beside) {
        write_file(beside / "game.arc", packed(many_files()));
    };
    // Sorted between two files to pack, with more bytes of its own than the
    // progress lines before it overwrite.
    const auto files_and_output = [](const fs::path& folder, const fs::path&) {
        write_entries(folder, many_files());
        write_file(folder / "f200.log", varied_bytes(7, 10000));
    };
    // Standard output on the small disk needs a page more of it once its
    // lines pass the first: empty files come before, so that on one thread
    // the page is there before the files after them fill the disk.
    const auto filling_after = [](std::uint32_t empty, std::uint32_t size) {
        Entries files = many_files();
        for (std::uint32_t k = 0; k < many; ++k)
            files[k].second = k < empty ? "" : varied_bytes(k, size);
        return files;
    };
    const auto game_beside_output_here = [&](const fs::path& folder, const fs::path& beside) {
        write_file(beside / "game.arc", packed(filling_after(176, 3000)));
        write_file(folder / "out.txt", "");
    };
    const auto files_beside_output_here = [&](const fs::path& folder, const fs::path& beside) {
        write_entries(beside, filling_after(250, 2000));
        write_file(folder / "out.txt", "");
    };
    const Case cases[] = {
        {"bindle under a file-size limit", Tool::bindle, "*.*", files_here, 1, false, 40000, "", true},
        {"unbindle under a file-size limit", Tool::unbindle, "game.arc", game_here, 1, false, size_limit, "",
         true},
        {"velarc extract under a file-size limit", Tool::velarc_extract, "BESIDE/game.arc", game_beside, 1,
         false, size_limit, "", true},
        {"bindle with standard output in a file it packs", Tool::bindle, "*.*", files_and_output, 0, false, 0,
         "f200.log", false},
        {"bindle with standard output on the full disk", Tool::bindle, "BESIDE/*.*", files_beside_output_here,
         1, true, 0, "out.txt", false},
        {"unbindle with standard output on the full disk", Tool::unbindle, "BESIDE/game.arc",
         game_beside_output_here, 1, true, 0, "out.txt", false},
    };
    // The rows on the small disk come last: without it the test ends there.
    for (const Case& row : cases) {
        if (row.posix_only && tools().windows)
            continue;
        std::vector<Outcome> outcomes;
        for (const char* threads : {"1", "8"}) {
            const RunFolders folders(row.on_small_disk);
            if (!folders.ready())
                GTEST_SKIP() << "cannot mount a tmpfs here (needs root and the right to mount)";
            const fs::path& folder = folders.folder();
            row.prepare(folder, folders.beside());
            RunOptions options{.file_size_limit = row.file_size_limit};
            // Pipes take what the tool writes beyond the limit.
            if (row.file_size_limit != 0)
                options.output = options.errors = Stream::pipe;
            if (!row.output_in.empty())
                options.output_file = folder / row.output_in;
            ToolRun run = run_on(row.tool, threads, folders.named(row.input), folder, options);
            // The folder's path, in velarc's messages, differs from run to run.
            for (const fs::path& path : {folder, folders.beside()})
                for (std::size_t at = 0; (at = run.errors.find(path.string(), at)) != std::string::npos;)
                    run.errors.replace(at, path.string().size(), "FOLDER");
            outcomes.push_back({run.exit_code, run.output, run.errors, files_in(folder)});
        }
        EXPECT_EQ(outcomes[0].exit_code, row.exit_code) << row.what;
        EXPECT_EQ(outcomes[1].exit_code, row.exit_code) << row.what;
        EXPECT_EQ(outcomes[0].output, outcomes[1].output) << row.what;
        EXPECT_EQ(outcomes[0].errors, outcomes[1].errors) << row.what;
        EXPECT_TRUE(outcomes[0].files == outcomes[1].files) << row.what;
        // A file-size limit is a write that fails, with the report; on the
        // full disk standard output may have no room for one.
        if (row.file_size_limit != 0 && row.tool != Tool::velarc_extract) {
            const fs::path& tool = row.tool == Tool::bindle ? tools().bindle : tools().unbindle;
            const std::string& output = outcomes[0].output;
            const auto report = output.rfind("Exception ");
            EXPECT_TRUE(report != std::string::npos &&
                        is_failure_report(output.substr(report), tool, Status::file_too_large))
                << row.what << ": " << output;
        }
    }
}

namespace {

// The number k of `entries` whose files `left` holds whole, when it holds
// what one thread leaves as it ends during entry k + 1: files 1 to k whole,
// the file of k + 1 absent or begun, none of a later one, and besides them
// only `others`. None when it holds anything else.
std::optional<std::size_t> entries_whole(Files left, const Entries& entries, const Files& others)
{
    for (const auto& [name, bytes] : others) {
        if (!left.contains(name) || left.at(name) != bytes)
            return std::nullopt;
        left.erase(name);
    }
    std::size_t whole = 0;
    while (whole < entries.size() && left.contains(entries[whole].first) &&
           left.at(entries[whole].first) == entries[whole].second)
        left.erase(entries[whole++].first);
    if (whole < entries.size() && left.contains(entries[whole].first) &&
        entries[whole].second.starts_with(left.at(entries[whole].first)))
        left.erase(entries[whole].first);
    if (!left.empty())
        return std::nullopt;
    return whole;
}

// The complete lines in `output`.
std::size_t lines_in(const std::string& output)
{
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = output.find("\r\n", at)) != std::string::npos; at += 2)
        ++lines;
    return lines;
}

} // namespace

// An interrupt at any moment ends unbindle and velarc extract on eight threads
// with a folder that one thread can leave, removing the files that the
// writers made of entries after the tool's own; output, if any, is a
// beginning of one thread's.
TEST(ThreadFailure, AnInterruptLeavesWhatOneThreadLeaves)
{
    if (tools().windows)
        GTEST_SKIP() << "POSIX signals do not reach the Windows programs";
    const Entries entries = many_files(2000);
    const std::string game = packed(entries);
    std::mt19937 random(std::random_device{}());
    for (const Tool tool : {Tool::unbindle, Tool::velarc_extract}) {
        const char* label = tool == Tool::unbindle ? "unbindle" : "velarc extract";
        // One thread's whole run, and how long eight threads take.
        ScratchFolder full;
        ScratchFolder beside;
        write_file(beside / "game.arc", game);
        const std::string archive = (beside / "game.arc").string();
        const ToolRun whole = run_on(tool, "1", archive, full.path(), {});
        ASSERT_EQ(whole.exit_code, 0) << label;
        ASSERT_EQ(entries_whole(files_in(full.path()), entries, {}), entries.size()) << label;
        const auto start = std::chrono::steady_clock::now();
        run_on(tool, "8", archive, ScratchFolder().path(), {});
        const auto took =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        std::uniform_int_distribution<long> moment(0, 2 * took.count() + 1000);

        for (int round = 0; round < 4; ++round) {
            for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
                for (const char* threads : {"1", "8"}) {
                    const std::chrono::microseconds after(moment(random));
                    ScratchFolder folder;
                    const ToolRun run = run_on(tool, threads, archive, folder.path(),
                                               {.signal = signal, .signal_after = after});
                    const auto trace = std::string(label) + " on " + threads + " threads, signal " +
                                       std::to_string(signal) + " after " + std::to_string(after.count()) +
                                       " us";
                    const auto kept = entries_whole(files_in(folder.path()), entries, {});
                    ASSERT_TRUE(kept.has_value()) << trace;
                    EXPECT_TRUE(run.exit_code == 128 + signal ||
                                (run.exit_code == 0 && *kept == entries.size()))
                        << trace << ": exit code " << run.exit_code;
                    EXPECT_TRUE(whole.output.starts_with(run.output)) << trace;
                    // Past the banner, a progress line for each entry begun.
                    EXPECT_LE(lines_in(run.output), *kept + 2) << trace;
                    EXPECT_EQ(run.errors, "") << trace;
                }
            }
        }
    }
}
