// unbindle: writes every entry of an archive into a file of the entry's name
// in the current folder.
#include "unpack/unbindle.h"

#include <algorithm>
#include <array>
#include <cstddef>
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

constexpr int invalid_filename = 3;
constexpr int sharing_violation = 32;

std::array<std::byte, 276004> copy_buffer;

template <typename T> std::span<std::byte> bytes_of(T& value)
{
    return std::as_writable_bytes(std::span(&value, 1));
}

// Entries name files of the current folder only.
bool names_other_folder(std::string_view name)
{
    return name.find_first_of("/\\:") != std::string_view::npos;
}

// Creating such a file would cut the archive while it is being read.
bool is_the_archive(const std::string& name, const ByteFile& archive_file)
{
    if (name.empty())
        return false;
    const auto identity = file_identity(name);
    return identity && identity == file_identity(archive_file);
}

} // namespace

int unbindle_main(int argc, char** argv)
{
    start_run(argc, argv);
    console_write("ARC unpacker for Velmoran      TIQ");
    console_end_line();
    io_check(0x00402010);

    ByteFile archive_file;
    file_bind(archive_file, command_line_argument_1());
    file_open_existing(archive_file);
    io_check(0x00402020);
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
        const std::string_view current_name(entry.name.data(), entry.name.size());
        const std::int32_t position = file_position(archive_file);
        io_check(0x00402060);
        console_write_number(position);
        console_write(" ");
        console_write(current_name);
        console_end_line();
        io_check(0x00402070);

        const std::string name = decode_name_field(entry.name);
        if (names_other_folder(name))
            io_fail(invalid_filename);
        io_check(0x00402080);
        if (is_the_archive(name, archive_file))
            io_fail(sharing_violation);
        io_check(0x00402090);
        ByteFile output_file;
        file_bind(output_file, name);
        file_create(output_file);
        io_check(0x004020A0);
        file_seek(output_file, 0);
        io_check(0x004020B0);

        file_seek(archive_file, entry.offset);
        io_check(0x004020C0);
        // An entry that fits the buffer moves in one read and one write.
        for (std::uint32_t left = entry.size; left > 0;) {
            const auto piece = std::span(copy_buffer).first(std::min<std::size_t>(left, copy_buffer.size()));
            file_read(archive_file, piece);
            io_check(0x004020D0);
            file_write(output_file, piece);
            io_check(0x004020E0);
            left -= static_cast<std::uint32_t>(piece.size());
        }
        file_close(output_file);
        io_check(0x004020F0);
    }

    file_close(archive_file);
    io_check(0x00402100);
    end_run(0);
}
