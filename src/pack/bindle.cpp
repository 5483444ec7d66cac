// bindle: packs the files that a wildcard pattern matches into "archive.arc".
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "archive/directory_codec.h"
#include "archive/directory_entry.h"
#include "archive/layout.h"
#include "platform/byte_file.h"
#include "platform/console.h"
#include "platform/file_search.h"
#include "platform/run.h"

namespace {

const std::string archive_name = "archive.arc";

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
    const FoundFiles found = find_files(pattern, archive_name);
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
    std::vector<DirectoryEntry> directory(matches.size());
    for (std::size_t k = 0; k < matches.size(); ++k) {
        directory[k].name = encode_name_field(matches[k].name);
        directory[k].size = static_cast<std::uint32_t>(matches[k].size);
    }
    lay_out(directory);

    ByteFile archive_file;
    file_bind(archive_file, archive_name);
    file_create(archive_file);
    io_check(0x00401050);
    // Refuses a device or a pipe in the archive's place before a byte goes to it.
    file_seek(archive_file, 0);
    io_check(0x00401060);
    const auto entry_count = static_cast<std::uint32_t>(directory.size());
    write_count(archive_file, entry_count);
    io_check(0x00401070);
    write_entries(archive_file, directory);
    io_check(0x00401080);

    for (const FoundFile& match : matches) {
        const std::int64_t position = file_position(archive_file);
        io_check(0x00401090);
        console_write_number(position);
        console_write(" ");
        console_write_name(match.name);
        console_end_line();
        io_check(0x004010A0);

        ByteFile input_file;
        file_bind(input_file, found.folder + match.name);
        file_open_existing(input_file);
        io_check(0x004010B0);
        const CopyResult copied = file_copy(input_file, archive_file, match.size);
        io_check(copied.reading ? 0x004010C0 : 0x004010D0);
        file_close(input_file);
        io_check(0x004010E0);
    }

    file_close(archive_file);
    io_check(0x004010F0);
    end_run(0);
}
