// unbindle: writes every entry of an archive into a file of the entry's name
// in the current folder.
#include "unpack/unbindle.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/directory_entry.h"
#include "platform/byte_file.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/run.h"

namespace {

// The directory is read in pieces of this many entries as their turn comes,
// so that memory stays the same whatever the count.
constexpr std::uint32_t directory_piece = 4096;
std::array<DirectoryEntry, directory_piece> directory;

// Entries name files of the current folder only.
bool names_other_folder(std::string_view name)
{
    return name.find_first_of("/\\:") != std::string_view::npos;
}

// Creating such a file would cut the archive while it is being read.
bool is_the_archive(const std::string& name, ByteFile& archive_file)
{
    return !name.empty() && file_reaches(name, archive_file);
}

// Reads entries `first` on, as many as fit the piece or remain, into `directory`.
void read_directory_piece(ByteFile& archive_file, std::uint32_t first, std::uint32_t entry_count)
{
    const std::uint32_t count = std::min(directory_piece, entry_count - first);
    file_seek(archive_file, static_cast<std::int64_t>(first_data_offset(first)));
    file_read(archive_file, std::as_writable_bytes(std::span(directory).first(count)));
}

} // namespace

int unbindle_main(int argc, char** argv)
{
    start_run(argv[0]);
    console_write("ARC unpacker for Velmoran      TIQ");
    console_end_line();
    io_check(0x00402010);

    ByteFile archive_file;
    file_bind(archive_file, command_line_argument_1(argc, argv));
    file_open_existing(archive_file);
    io_check(0x00402020);
    // Refuses standard input that cannot be positioned, before it is read.
    file_seek(archive_file, 0);
    io_check(0x00402030);
    const std::int64_t archive_length = file_length(archive_file);
    io_check(0x00402038);
    std::uint32_t entry_count = 0;
    file_read(archive_file, bytes_of(entry_count));
    io_check(0x00402040);

    // A directory that the archive cannot hold ends the run before any file
    // is created, without reading it, whatever count it claims.
    if (first_data_offset(entry_count) > static_cast<std::uint64_t>(archive_length))
        io_fail(Status::short_read);
    else if (entry_count > 0)
        read_directory_piece(archive_file, 0, entry_count);
    io_check(0x00402050);

    // Where the archive stands before each entry: after the directory, then
    // where the last entry's data ended.
    std::uint64_t position = first_data_offset(entry_count);
    for (std::uint32_t k = 0; k < entry_count; ++k) {
        if (k % directory_piece == 0 && k > 0) {
            read_directory_piece(archive_file, k, entry_count);
            io_check(0x00402050);
        }
        const DirectoryEntry& entry = directory[k % directory_piece];
        const std::string_view name_field(entry.name.data(), entry.name.size());
        console_write_number(static_cast<std::int64_t>(position));
        console_write(" ");
        console_write_name(name_field);
        console_end_line();
        io_check(0x00402070);

        const std::string name = decode_name_field(entry.name);
        if (names_other_folder(name))
            io_fail(Status::invalid_filename);
        io_check(0x00402080);
        // Data that the archive does not hold fail as their positioning or
        // their read would, but before the file is created, so that an
        // existing file of the name keeps its bytes.
        const bool out_of_reach = entry.offset >= position_limit;
        const bool past_end = entry.size > 0 && std::uint64_t{entry.offset} + entry.size >
                                                    static_cast<std::uint64_t>(archive_length);
        // A file made anew cannot be the archive: the name needs asking only
        // when no file could be made of it.
        ByteFile output_file;
        file_bind(output_file, name);
        const bool made_new = !out_of_reach && !past_end && file_create_new(output_file) == Status::ok;
        if (!made_new && is_the_archive(name, archive_file))
            io_fail(Status::sharing_violation);
        io_check(0x00402090);
        if (out_of_reach)
            io_fail(Status::position_out_of_range);
        io_check(0x004020C0);
        if (past_end)
            io_fail(Status::short_read);
        io_check(0x004020D0);

        if (!made_new)
            file_create_plain(output_file);
        io_check(0x004020A0);
        // Refuses standard output that cannot be positioned (an empty name).
        file_seek(output_file, 0);
        io_check(0x004020B0);

        file_seek(archive_file, entry.offset);
        io_check(0x004020C0);
        const CopyResult copied = file_copy(archive_file, output_file, entry.size);
        io_check(copied.reading ? 0x004020D0 : 0x004020E0);
        file_close(output_file);
        io_check(0x004020F0);
        position = std::uint64_t{entry.offset} + entry.size;
    }

    file_close(archive_file);
    io_check(0x00402100);
    end_run(0);
}
