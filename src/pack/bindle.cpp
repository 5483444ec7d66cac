// bindle: packs the files that a wildcard pattern matches into "archive.arc".
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "archive/directory_entry.h"
#include "platform/byte_file.h"
#include "platform/console.h"
#include "platform/file_search.h"
#include "platform/run.h"

namespace {

const std::string archive_name = "archive.arc";

// The directory goes out in pieces of this many entries: a few writes, and
// memory that does not grow with the count.
constexpr std::size_t directory_piece = 4096;
std::array<DirectoryEntry, directory_piece> directory;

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

    std::uint64_t archive_size = first_data_offset(matches.size());
    for (const FoundFile& match : matches)
        archive_size += match.size;
    // The unpack tool must reach every byte of it.
    if (archive_size >= static_cast<std::uint64_t>(position_limit))
        io_fail(Status::file_too_large);
    io_check(0x00401040);

    ByteFile archive_file;
    file_bind(archive_file, archive_name);
    file_create(archive_file);
    io_check(0x00401050);
    // Refuses a device or a pipe in the archive's place before a byte goes to it.
    file_seek(archive_file, 0);
    io_check(0x00401060);
    const auto entry_count = static_cast<std::uint32_t>(matches.size());
    file_write(archive_file, bytes_of(entry_count));
    io_check(0x00401070);

    auto offset = static_cast<std::uint32_t>(first_data_offset(entry_count));
    for (std::size_t k = 0; k < matches.size(); ++k) {
        DirectoryEntry& current_entry = directory[k % directory_piece];
        current_entry.size = static_cast<std::uint32_t>(matches[k].size);
        current_entry.offset = offset;
        offset += current_entry.size;
        current_entry.name = encode_name_field(matches[k].name);
        if (const std::size_t filled = k % directory_piece + 1;
            filled == directory_piece || k + 1 == matches.size()) {
            file_write(archive_file, std::as_bytes(std::span(directory).first(filled)));
            io_check(0x00401080);
        }
    }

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
        file_copy(input_file, archive_file, match.size, 0x004010C0, 0x004010D0);
        file_close(input_file);
        io_check(0x004010E0);
    }

    file_close(archive_file);
    io_check(0x004010F0);
    end_run(0);
}
