// unbindle: writes every entry of an archive into a file of the entry's name
// in the current folder.
#include "unpack/unbindle.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/directory_entry.h"
#include "platform/byte_file.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/run.h"

namespace {

// Entries name files of the current folder only.
bool names_other_folder(std::string_view name)
{
    return name.find_first_of("/\\:") != std::string_view::npos;
}

// Creating such a file would cut the archive while it is being read.
bool is_the_archive(const std::string& name, const ByteFile& archive_file)
{
    return !name.empty() && file_reaches(name, archive_file);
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
    std::uint32_t entry_count = 0;
    file_read(archive_file, bytes_of(entry_count));
    io_check(0x00402040);

    // The whole directory comes first, so an archive cut inside it leaves
    // nothing extracted. It grows only as entries arrive: memory stays bound
    // by what the archive holds, whatever its count claims.
    std::vector<DirectoryEntry> directory;
    for (std::uint32_t k = 0; k < entry_count; ++k) {
        DirectoryEntry entry;
        file_read(archive_file, bytes_of(entry));
        io_check(0x00402050);
        directory.push_back(entry);
    }

    for (const DirectoryEntry& entry : directory) {
        const std::string_view name_field(entry.name.data(), entry.name.size());
        const std::int32_t position = file_position(archive_file);
        io_check(0x00402060);
        console_write_number(position);
        console_write(" ");
        console_write(name_field);
        console_end_line();
        io_check(0x00402070);

        const std::string name = decode_name_field(entry.name);
        if (names_other_folder(name))
            io_fail(Status::invalid_filename);
        io_check(0x00402080);
        if (is_the_archive(name, archive_file))
            io_fail(Status::sharing_violation);
        io_check(0x00402090);
        ByteFile output_file;
        file_bind(output_file, name);
        file_create(output_file);
        io_check(0x004020A0);
        // Refuses standard output that cannot be positioned (an empty name).
        file_seek(output_file, 0);
        io_check(0x004020B0);

        file_seek(archive_file, entry.offset);
        io_check(0x004020C0);
        file_copy(archive_file, output_file, entry.size, 0x004020D0, 0x004020E0);
        file_close(output_file);
        io_check(0x004020F0);
    }

    file_close(archive_file);
    io_check(0x00402100);
    end_run(0);
}
