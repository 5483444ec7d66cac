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

} // namespace
