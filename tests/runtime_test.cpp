#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/byte_file.h"
#include "platform/run.h"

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
        char name[] = "runtime_test";
        char* argv[] = {name, nullptr};
        start_run(1, argv);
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
    ASSERT_EQ(io_status(), 0);

    std::string buffer(8, '.');
    file_read(file, bytes(buffer));
    EXPECT_EQ(io_status(), 100);
    EXPECT_EQ(buffer, "12345...");
    EXPECT_EQ(file_position(file), 5);
}

TEST_F(ByteFiles, RefusesPositionsBeyondTheSigned32BitRangeAndStays)
{
    ByteFile file;
    file_bind(file, (folder / "new").string());
    file_create(file);
    file_seek(file, 7);
    ASSERT_EQ(io_status(), 0);
    file_seek(file, std::int64_t{1} << 31);
    EXPECT_EQ(io_status(), 131);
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
    EXPECT_EQ(io_status(), 0);
    EXPECT_EQ(fs::file_size(folder / "old"), 3U);
}

TEST_F(ByteFiles, NamesTheMissingFileOrFolder)
{
    ByteFile file;
    file_bind(file, (folder / "missing").string());
    file_open_existing(file);
    EXPECT_EQ(io_status(), 2);

    start_run(0, nullptr);
    file_bind(file, (folder / "no-folder" / "missing").string());
    file_open_existing(file);
    EXPECT_EQ(io_status(), 3);
}

TEST_F(ByteFiles, KeepsTheFirstFailure)
{
    ByteFile never_bound;
    std::string buffer(1, ' ');
    file_read(never_bound, bytes(buffer));
    EXPECT_EQ(io_status(), 102);

    start_run(0, nullptr);
    ByteFile closed;
    file_bind(closed, (folder / "x").string());
    file_write(closed, bytes(buffer));
    EXPECT_EQ(io_status(), 103);
    // x does not exist: the open fails too, and the first status stays.
    file_open_existing(closed);
    EXPECT_EQ(io_status(), 103);
}

TEST_F(ByteFiles, TellsWhenTwoNamesReachTheSameFile)
{
    std::ofstream(folder / "a") << "a";
    fs::create_hard_link(folder / "a", folder / "b");
    std::ofstream(folder / "c") << "c";
    ByteFile file;
    file_bind(file, (folder / "a").string());
    file_open_existing(file);
    EXPECT_EQ(file_identity(file), file_identity((folder / "b").string()));
    EXPECT_NE(file_identity(file), file_identity((folder / "c").string()));
    EXPECT_FALSE(file_identity((folder / "none").string()).has_value());
}

TEST(FailureReport, HasItsTwoLinesAndTheStatusText)
{
    struct ReportCase {
        int status;
        const char* second_line;
    };
    const ReportCase cases[] = {
        {2, "File not found."},
        {3, "Invalid filename."},
        {4, "Too many open files."},
        {5, "File access denied."},
        {100, "Read beyond end of file."},
        {101, "Disk full."},
        {223, "I/O error 223."},
        {-7, "I/O error -7."},
    };
    for (const auto& [status, second_line] : cases)
        EXPECT_EQ(failure_report(status, "bindle", 0x4010B0),
                  std::string("Exception EInOutError in module bindle at 004010B0.\n") + second_line +
                      "\r\n");
}

} // namespace
