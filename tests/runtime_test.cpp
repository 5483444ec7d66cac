#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/byte_file.h"
#include "platform/file_jobs.h"
#include "platform/internal/kernel_copy.h"
#include "platform/readers_ahead.h"
#include "platform/run.h"
#include "platform/work_ahead.h"

namespace {

namespace fs = std::filesystem;

std::span<std::byte> bytes(std::string& text)
{
    return std::as_writable_bytes(std::span(text));
}

// Each test starts a fresh run, in a folder of its own.
class ByteFiles : public testing::Test {
  protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("bindle-runtime-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        start_run("runtime_test");
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
};

TEST_F(ByteFiles, ReadsWhatArrivedAndReportsAShortRead)
{
    std::ofstream(folder / "five") << "12345";
    ByteFile file;
    file_bind(file, (folder / "five").string());
    file_open_existing(file);
    ASSERT_EQ(io_status(), Status::ok);

    std::string buffer(8, '.');
    file_read(file, bytes(buffer));
    EXPECT_EQ(io_status(), Status::short_read);
    EXPECT_EQ(buffer, "12345...");
    EXPECT_EQ(file_position(file), 5);
}

TEST_F(ByteFiles, RefusesPositionsBeyondTheSigned32BitRangeAndStays)
{
    ByteFile file;
    file_bind(file, (folder / "new").string());
    file_create(file);
    file_seek(file, 7);
    ASSERT_EQ(io_status(), Status::ok);
    file_seek(file, std::int64_t{1} << 31);
    EXPECT_EQ(io_status(), Status::position_out_of_range);
    EXPECT_EQ(file_position(file), 7);
}

TEST_F(ByteFiles, CutsAnExistingFileAndWritesStraightThrough)
{
    std::ofstream(folder / "old") << "old content";
    ByteFile file;
    file_bind(file, (folder / "old").string() + std::string(1, '\0') + "ignored");
    file_create(file);
    std::string text = "new";
    file_write(file, bytes(text));
    EXPECT_EQ(io_status(), Status::ok);
    EXPECT_EQ(fs::file_size(folder / "old"), 3U);
}

TEST_F(ByteFiles, NamesTheMissingFileOrFolder)
{
    ByteFile file;
    file_bind(file, (folder / "missing").string());
    file_open_existing(file);
    EXPECT_EQ(io_status(), Status::file_not_found);

    start_run(nullptr);
    file_bind(file, (folder / "no-folder" / "missing").string());
    file_open_existing(file);
    EXPECT_EQ(io_status(), Status::invalid_filename);
}

TEST_F(ByteFiles, KeepsTheFirstFailure)
{
    ByteFile file;
    file_bind(file, (folder / "empty").string());
    file_create(file);
    std::string buffer(1, ' ');
    file_read(file, bytes(buffer));
    EXPECT_EQ(io_status(), Status::short_read);
    // x does not exist: the open fails too, and the first status stays.
    ByteFile missing;
    file_bind(missing, (folder / "x").string());
    file_open_existing(missing);
    EXPECT_EQ(io_status(), Status::short_read);
}

TEST_F(ByteFiles, TellsWhenTwoNamesReachTheSameFile)
{
    std::ofstream(folder / "a") << "a";
    fs::create_hard_link(folder / "a", folder / "b");
    std::ofstream(folder / "c") << "c";
    ByteFile file;
    file_bind(file, (folder / "a").string());
    file_open_existing(file);
    EXPECT_TRUE(file_reaches((folder / "a").string(), file));
    EXPECT_TRUE(file_reaches((folder / "b").string(), file));
    EXPECT_FALSE(file_reaches((folder / "c").string(), file));
    EXPECT_FALSE(file_reaches((folder / "none").string(), file));
}

std::string varied_bytes(std::size_t size)
{
    std::string text(size, '\0');
    for (std::size_t k = 0; k < size; ++k)
        text[k] = static_cast<char>(k * 7 + k / 251);
    return text;
}

std::string read_whole(const fs::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), {}};
}

// What a copy of `size` bytes of the file "source" of `source_size` bytes into
// a file that holds "head" left: its result, the target's bytes, and what the
// source held after the copy.
struct Copied {
    CopyResult result;
    std::string target;
    std::string source_after;
};

Copied copy_once(const fs::path& folder, std::size_t source_size, std::uint64_t size)
{
    fs::remove(folder / "target");
    ByteFile source;
    ByteFile target;
    file_bind(source, (folder / "source").string());
    file_bind(target, (folder / "target").string());
    file_open_existing(source);
    file_create(target);
    std::string head = "head";
    file_write(target, bytes(head));
    Copied copied{file_copy(source, target, size), "", ""};
    // Both files stand where the copy left them: after a whole copy, the
    // next write follows it and the next read takes the byte after.
    if (copied.result.status == Status::ok) {
        std::string tail = "tail";
        file_write(target, bytes(tail));
        copied.source_after.resize(source_size - static_cast<std::size_t>(size));
        file_read(source, bytes(copied.source_after));
    }
    file_close(source);
    file_close(target);
    copied.target = read_whole(folder / "target");
    return copied;
}

// Runs every copy both inside the kernel and through the copy buffer.
class Copies : public ByteFiles, public testing::WithParamInterface<bool> {
  protected:
    void SetUp() override
    {
        ByteFiles::SetUp();
        set_kernel_copy_threshold(GetParam() ? 0 : UINT64_MAX);
    }
    void TearDown() override
    {
        set_kernel_copy_threshold(kernel_copy_threshold);
        ByteFiles::TearDown();
    }
};

INSTANTIATE_TEST_SUITE_P(KernelOrBuffer, Copies, testing::Bool(),
                         [](const auto& run) { return run.param ? "InTheKernel" : "ThroughTheBuffer"; });

TEST_P(Copies, MovesEveryPieceAndLeavesBothFilesAfterIt)
{
    const std::string source = varied_bytes(600001);
    std::ofstream(folder / "source", std::ios::binary) << source;
    const Copied copied = copy_once(folder, source.size(), 600000);
    EXPECT_EQ(copied.result.status, Status::ok);
    EXPECT_TRUE(copied.target == "head" + source.substr(0, 600000) + "tail");
    EXPECT_EQ(copied.source_after, source.substr(600000));
    EXPECT_EQ(io_status(), Status::ok);
}

TEST_P(Copies, LeavesNothingOfThePieceThatTheSourceEndsIn)
{
    // In the first piece, and in the second, after a whole one.
    const std::array<std::size_t, 2> sizes = {100000, 300000};
    for (const std::size_t size : sizes) {
        start_run("runtime_test");
        const std::string source = varied_bytes(size);
        std::ofstream(folder / "source", std::ios::binary) << source;
        const Copied copied = copy_once(folder, size, 2 * size);
        EXPECT_EQ(copied.result.status, Status::short_read) << size;
        EXPECT_TRUE(copied.result.reading) << size;
        EXPECT_TRUE(copied.target == "head" + source.substr(0, size > 276004 ? 276004 : 0)) << size;
        EXPECT_EQ(io_status(), Status::short_read) << size;
    }
}

// A writer's new file holds the bytes from their offset of the shared file,
// moved inside the kernel when they are more than the writer's piece holds,
// else through the piece; a file short of them fails as a short read either
// way, a file that cannot grow at the writing side, and the shared file's
// own position stays where it stood.
TEST_F(ByteFiles, AWritersNewFileHoldsTheBytesFromTheirOffset)
{
    const std::string source = varied_bytes(400000);
    std::ofstream(folder / "archive", std::ios::binary) << source;
    ByteFile archive;
    file_bind(archive, (folder / "archive").string());
    file_open_existing(archive);
    file_seek(archive, 10);
    const SharedReading shared(archive);
    ASSERT_TRUE(shared.open());
    std::vector<std::byte> buffer(std::size_t{64} << 10);

    struct WriterCase {
        const char* what;
        std::uint64_t offset;
        std::uint64_t size;
        rlim_t file_limit; // RLIM_INFINITY: none
        Status status;
        std::string bytes; // of the file made
    };
    const WriterCase cases[] = {
        {"within the piece", 1000, 5000, RLIM_INFINITY, Status::ok, source.substr(1000, 5000)},
        {"past the piece", 3000, 300000, RLIM_INFINITY, Status::ok, source.substr(3000, 300000)},
        {"past the end of the file", 250000, 200000, RLIM_INFINITY, Status::short_read,
         source.substr(250000)},
        {"past what the file may grow to", 3000, 300000, 100000, Status::file_too_large,
         source.substr(3000, 100000)},
    };
    const auto ignored = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    for (const WriterCase& row : cases) {
        const fs::path made = folder / "made";
        fs::remove(made);
        HeldPiece piece{buffer};
        bool was_made = false;
        rlimit limit = old_limit;
        limit.rlim_cur = row.file_limit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        const std::string name = made.string();
        const Status status = shared.write_new_file(0, name, row.offset, row.size, piece, was_made);
        ::setrlimit(RLIMIT_FSIZE, &old_limit);
        keep_made_file(0);
        EXPECT_EQ(status, row.status) << row.what;
        EXPECT_TRUE(was_made) << row.what;
        EXPECT_TRUE(read_whole(made) == row.bytes) << row.what << ": " << fs::file_size(made);
    }
    std::signal(SIGXFSZ, ignored);

    bool was_made = true;
    HeldPiece piece{buffer};
    EXPECT_EQ(shared.write_new_file(0, (folder / "made").string(), 0, 300000, piece, was_made),
              Status::file_exists);
    EXPECT_FALSE(was_made);
    EXPECT_TRUE(read_whole(folder / "made") == source.substr(3000, 100000));

    std::string next(4, '\0');
    file_read(archive, bytes(next));
    EXPECT_EQ(next, source.substr(10, 4));
    file_close(archive);
    EXPECT_EQ(io_status(), Status::ok);
}

// A file read whole beside the tool's thread is ok only when it ends at the
// length measured as it was opened: one that grows or shrinks after is
// refused, and the tool's thread reads it itself; so are the file that the
// tool writes and what is no plain file.
TEST_F(ByteFiles, AFileReadWholeEndsAtTheLengthMeasured)
{
    const std::string data = varied_bytes(100000);
    ByteFile written;
    file_bind(written, (folder / "written").string());
    file_create(written);
    const WholeFileReading reading(written);
    const fs::path source = folder / "source";

    struct ReadCase {
        const char* what;
        fs::path name;
        std::string bytes;
        std::function<void()> after_measure;
        Status status;
    };
    const ReadCase cases[] = {
        {"a plain file", source, data, [] {}, Status::ok},
        {"an empty file", source, "", [] {}, Status::ok},
        {"a file that grows after", source, data, [&] { std::ofstream(source, std::ios::app) << "x"; },
         Status::file_too_large},
        {"a file that shrinks after", source, data, [&] { fs::resize_file(source, 500); },
         Status::short_read},
        {"the written file", folder / "written", "", [] {}, Status::sharing_violation},
        {"a folder", folder, "", [] {}, Status::not_positionable},
    };
    for (const ReadCase& row : cases) {
        std::ofstream(source, std::ios::binary | std::ios::trunc) << row.bytes;
        std::string got;
        const Status status =
            reading.read(row.name.string(), [&](std::uint64_t length, std::span<std::byte>& bytes) {
                row.after_measure();
                got.resize(static_cast<std::size_t>(length) + 1);
                bytes = std::as_writable_bytes(std::span(got));
                return true;
            });
        EXPECT_EQ(status, row.status) << row.what;
        if (status == Status::ok) {
            EXPECT_TRUE(got.substr(0, row.bytes.size()) == row.bytes && got.size() == row.bytes.size() + 1)
                << row.what;
        }
    }
    file_close(written);
}

TEST_P(Copies, TellsATargetThatCannotGrowFromTheWritingSide)
{
    const std::string source = varied_bytes(300000);
    std::ofstream(folder / "source", std::ios::binary) << source;
    // Past the limit a write fails with EFBIG, once the signal is ignored.
    const auto ignored = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit limit = old_limit;
    limit.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const Copied copied = copy_once(folder, source.size(), source.size());
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, ignored);

    EXPECT_EQ(copied.result.status, Status::file_too_large);
    EXPECT_FALSE(copied.result.reading);
    EXPECT_TRUE(copied.target == "head" + source.substr(0, 100000 - 4)) << copied.target.size();
    EXPECT_EQ(io_status(), Status::file_too_large);
}

// Readers ahead hand on each file read whole, in order, from one ring;
// the first file that no reader takes or reads whole is the tool's, and so
// is every one after it.
TEST_F(ByteFiles, ReadersAheadHandOnTheFilesUntilOneIsTheTools)
{
    ByteFile written;
    file_bind(written, (folder / "written").string());
    file_create(written);
    const std::string small = varied_bytes(3000);
    const std::string large = varied_bytes(276005);
    struct ReadersCase {
        const char* what;
        std::string second; // the bytes of the second of three files
        bool sized;         // given their sizes, as found; otherwise measured
        std::function<void(const fs::path& second)> after_start; // before the first is asked for
        bool second_read;
    };
    const ReadersCase cases[] = {
        {"as found", small, true, [](const fs::path&) {}, true},
        {"as measured", small, false, [](const fs::path&) {}, true},
        {"larger than the largest, as found", large, true, [](const fs::path&) {}, false},
        {"larger than the largest, measured", large, false, [](const fs::path&) {}, false},
        {"grown since measured", small, false,
         [](const fs::path& second) { std::ofstream(second, std::ios::app) << "x"; }, false},
        {"gone since found", small, true, [](const fs::path& second) { fs::remove(second); }, false},
        {"no plain file since measured", "", false,
         [](const fs::path& second) {
             fs::remove(second);
             fs::create_directory(second);
         },
         false},
    };
    for (const ReadersCase& row : cases) {
        SCOPED_TRACE(row.what);
        const std::vector<std::string> contents = {"first", row.second, "third"};
        std::vector<FileAhead> files;
        for (std::size_t k = 0; k < contents.size(); ++k) {
            const fs::path path = folder / ("file" + std::to_string(k));
            fs::remove_all(path);
            std::ofstream(path, std::ios::binary) << contents[k];
            files.push_back({path.string(), std::nullopt});
            if (row.sized)
                files.back().size = contents[k].size();
        }
        // Measured, and nothing read until the first file is asked for.
        ReadersAhead readers(files, 2, false, &written);
        ASSERT_TRUE(readers.ready());
        row.after_start(files[1].path);
        const auto first = readers.next(files[0].path);
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(first->data()), first->size()), "first");
        const auto second = readers.next(files[1].path);
        EXPECT_EQ(second.has_value(), row.second_read);
        if (second) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(second->data()), second->size()), row.second);
        }
        EXPECT_EQ(readers.next(files[2].path).has_value(), row.second_read);
    }
}

// A file out of the order given ends the readers.
TEST_F(ByteFiles, ReadersAheadEndAtAFileOutOfTheirOrder)
{
    std::vector<FileAhead> files;
    for (const char* name : {"a", "b", "c"}) {
        std::ofstream(folder / name) << name;
        files.push_back({(folder / name).string(), 1});
    }
    ReadersAhead readers(files, 2, true);
    ASSERT_TRUE(readers.ready());
    EXPECT_FALSE(readers.next(files[1].path).has_value());
    EXPECT_FALSE(readers.next(files[0].path).has_value());
}

TEST(FailureReport, HasItsTwoLinesAndTheStatusText)
{
    struct ReportCase {
        Status status;
        const char* second_line;
    };
    const ReportCase cases[] = {
        {Status::file_not_found, "File not found."},
        {Status::invalid_filename, "Invalid filename."},
        {Status::too_many_open_files, "Too many open files."},
        {Status::access_denied, "File access denied."},
        {Status::short_read, "Read beyond end of file."},
        {Status::short_write, "Disk full."},
        {Status::file_too_large, "I/O error 223."},
        {static_cast<Status>(-7), "I/O error -7."},
    };
    for (const auto& [status, second_line] : cases)
        EXPECT_EQ(failure_report(status, "bindle", 0x4010B0),
                  std::string("Exception EInOutError in module bindle at 004010B0.\n") + second_line +
                      "\r\n");
}

TEST(ToolThreads, TakesBindleThreadsFromOneTo64ElseTheProcessorsAtMost8)
{
    ::unsetenv("BINDLE_THREADS");
    const unsigned by_default = tool_threads();
    EXPECT_GE(by_default, 1U);
    EXPECT_LE(by_default, 8U);
    struct SettingCase {
        const char* value;
        unsigned threads;
    };
    const SettingCase cases[] = {{"1", 1},           {"3", 3},           {"64", 64},
                                 {"0", by_default},  {"65", by_default}, {"-2", by_default},
                                 {"3x", by_default}, {"", by_default}};
    for (const auto& [value, threads] : cases) {
        ::setenv("BINDLE_THREADS", value, 1);
        EXPECT_EQ(tool_threads(), threads) << value;
    }
    ::unsetenv("BINDLE_THREADS");
}

// Each job's result is in its slot when the job is awaited, however far the
// workers are ahead; after a stop, every job below started() is done.
TEST(WorkAhead, HandsOnTheJobsInOrderAndStops)
{
    constexpr std::size_t jobs = 5000;
    constexpr std::size_t window = 8;
    std::vector<std::size_t> slots(window);
    std::vector<std::atomic<int>> runs(jobs);
    WorkAhead crew(3, window, [&](std::size_t job, unsigned /*worker*/) {
        slots[job % window] = 3 * job;
        ++runs[job];
    });
    ASSERT_EQ(crew.workers(), 3U);
    for (std::size_t job = 0; job < 4000; ++job) {
        crew.offer(std::min(jobs, job + window - 1));
        crew.await(job);
        ASSERT_EQ(slots[job % window], 3 * job);
    }
    crew.stop();
    EXPECT_GE(crew.started(), 4000U);
    EXPECT_LT(crew.started(), 4000U + window);
    for (std::size_t job = 0; job < jobs; ++job)
        EXPECT_EQ(runs[job].load(), job < crew.started() ? 1 : 0) << job;
}

// While a worker holds the job awaited, the tool's thread does the later jobs
// that no worker has begun, as number workers(): here the worker's job waits
// for the last of them, so that only the tool's thread can do them.
TEST(WorkAhead, TheToolsThreadDoesTheJobsThatNoWorkerHasBegun)
{
    constexpr std::size_t jobs = 4;
    std::atomic<bool> first_begun{false};
    std::atomic<bool> last_done{false};
    std::vector<unsigned> done_by(jobs, 99);
    WorkAhead crew(1, jobs, [&](std::size_t job, unsigned worker) {
        if (job == 0) {
            first_begun = true;
            for (int wait = 0; wait < 5000 && !last_done; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        done_by[job] = worker;
        if (job == jobs - 1)
            last_done = true;
    });
    ASSERT_EQ(crew.workers(), 1U);
    crew.offer(1);
    while (!first_begun)
        std::this_thread::yield();
    crew.offer(jobs);
    crew.await(0);
    EXPECT_TRUE(last_done);
    EXPECT_EQ(done_by, (std::vector<unsigned>{0, 1, 1, 1}));
    for (std::size_t job = 1; job < jobs; ++job)
        crew.await(job);
}

} // namespace
