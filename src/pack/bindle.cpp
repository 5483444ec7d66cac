// bindle: packs the files that a wildcard pattern matches into "archive.arc".
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/directory_entry.h"
#include "archive/directory_writer.h"
#include "archive/layout.h"
#include "platform/byte_file.h"
#include "platform/console.h"
#include "platform/file_search.h"
#include "platform/name_text.h"
#include "platform/readers_ahead.h"
#include "platform/run.h"
#include "platform/work_ahead.h"

namespace {

const std::string archive_name = "archive.arc";

// On Windows a name that the code page cannot hold names no file that the
// tool can open, as the game's tools name files by the code page: its turn
// fails as a missing file's does, and no other file's bytes stand for it.
bool openable(const FoundFile& file)
{
    return code_page_holds(file.name);
}

// The files as readers ahead of the main thread read them (readers_ahead.h),
// each exactly as large as the search found it.
std::vector<FileAhead> files_ahead(const FoundFiles& found)
{
    std::vector<FileAhead> files;
    files.reserve(found.files.size());
    for (const FoundFile& file : found.files)
        files.push_back({found.folder + file.name, file.size, !openable(file)});
    return files;
}

// The directory of the files, the data to follow it in their order; the
// first failure ends it, recorded in the run's status.
void write_directory(DirectoryWriter<ByteFile>& directory, const std::vector<FoundFile>& files)
{
    for (const FoundFile& file : files)
        if (directory.add(encode_name_field(code_page_name(file.name)),
                          static_cast<std::uint32_t>(file.size)) != Status::ok)
            return;
    directory.finish();
}

void write_progress_line(std::int64_t position, const std::string& name)
{
    console_write_number(position);
    console_write(" ");
    console_write_name(code_page_name(name));
    console_end_line();
}

} // namespace

int main(int /*argc*/, char** argv)
{
    start_run(argv[0]);
    console_write("ARC packer for Velmoran      TIQ");
    console_end_line();
    io_check(0x00401010);
    console_write("Enter shablon :");
    console_show_on_terminal();
    io_check(0x00401020);
    const std::string pattern = console_read_line();
    io_check(0x00401030);

    // One search gives the count, the directory and the data alike, so they
    // agree even if the folder changes meanwhile. An earlier archive.arc is
    // never packed into the new one.
    const unsigned threads = tool_threads();
    const FoundFiles found = find_files(pattern, archive_name, threads);
    const std::vector<FoundFile>& matches = found.files;
    if (matches.empty())
        end_run(0);

    std::uint64_t data_size = 0;
    for (const FoundFile& match : matches)
        data_size += match.size;
    // The unpack tool must reach every byte of it.
    if (!archive_fits(matches.size(), data_size))
        io_fail(Status::file_too_large);
    io_check(0x00401040);

    ByteFile archive_file;
    file_bind(archive_file, archive_name);
    file_create(archive_file);
    io_check(0x00401050);
    // Refuses a device or a pipe in the archive's place before a byte goes to it.
    file_seek(archive_file, 0);
    io_check(0x00401060);
    DirectoryWriter directory(archive_file, static_cast<std::uint32_t>(matches.size()));
    directory.begin(DataOrder::after_directory);
    io_check(0x00401070);
    write_directory(directory, matches);
    io_check(0x00401080);

    std::optional<ReadersAhead> readers;
    if (threads > 1 && matches.size() > 1) {
        // Progress lines that go into the archive itself, or into a file
        // whose room the archive takes, must go there in one thread's order
        // among the files' bytes: one write for each file.
        readers.emplace(files_ahead(found), threads - 1, !standard_output_shares_volume(archive_name));
        if (!readers->ready())
            readers.reset();
    }
    // A failure stops the readers before the run ends.
    const auto check = [&](std::uint32_t place) {
        if (io_status() != Status::ok)
            readers.reset();
        io_check(place);
    };

    for (std::size_t k = 0; k < matches.size();) {
        const std::int64_t position = file_position(archive_file);
        check(0x00401090);
        if (readers) {
            if (const auto run = readers->run_from(k)) {
                // One write for the run, then its files' progress lines, each
                // as if its file's bytes had followed it: the first file that
                // the write did not take whole meets the write's failure after
                // its line, and a line that fails cuts the archive back to
                // where its file begins.
                std::size_t taken = 0;
                const Status written = file_write_joined(archive_file, run->bytes, taken);
                std::int64_t at = position;
                for (const std::size_t end = k + run->files; k < end; ++k) {
                    write_progress_line(at, matches[k].name);
                    if (io_status() != Status::ok)
                        file_cut(archive_file, at);
                    check(0x004010A0);
                    at += static_cast<std::int64_t>(matches[k].size);
                    if (written != Status::ok && at > position + static_cast<std::int64_t>(taken))
                        io_fail(written);
                    check(0x004010D0);
                    readers->written(k);
                }
                continue;
            }
            readers.reset();
        }

        const FoundFile& match = matches[k];
        write_progress_line(position, match.name);
        check(0x004010A0);
        ByteFile input_file;
        file_bind(input_file, found.folder + match.name);
        if (openable(match))
            file_open_existing(input_file);
        else
            io_fail(Status::file_not_found);
        check(0x004010B0);
        const CopyResult copied = file_copy(input_file, archive_file, match.size);
        check(copied.reading ? 0x004010C0 : 0x004010D0);
        file_close(input_file);
        check(0x004010E0);
        ++k;
    }
    readers.reset();

    file_close(archive_file);
    io_check(0x004010F0);
    end_run(0);
}
