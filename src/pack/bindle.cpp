// bindle: packs the files that a wildcard pattern matches into "archive.arc".
#include <algorithm>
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

constexpr const char* archive_name = "archive.arc";
constexpr int file_too_large = 223;
// The unpack tool positions with signed 32-bit offsets.
constexpr std::uint64_t archive_limit = std::uint64_t{1} << 31;

std::array<std::byte, 276004> copy_buffer;

template <typename T> std::span<const std::byte> bytes_of(const T& value)
{
    return std::as_bytes(std::span(&value, 1));
}

} // namespace

int main(int argc, char** argv)
{
    start_run(argc, argv);
    console_write("ARC packer for Velmoran      TIQ");
    console_end_line();
    io_check(0x00401010);
    console_write("Enter shablon :");
    console_end_statement();
    io_check(0x00401020);
    const std::string pattern = console_read_line();
    io_check(0x00401030);

    // One search gives the count, the directory and the data alike, so they
    // agree even if the folder changes meanwhile.
    std::vector<FoundFile> matches = find_files(pattern);
    // An earlier archive.arc is never packed into the new one.
    if (const auto archive_identity = file_identity(std::string(archive_name)))
        std::erase_if(matches,
                      [&](const FoundFile& match) { return file_identity(match.path) == archive_identity; });
    if (matches.empty())
        end_run(0);

    std::uint64_t archive_size = first_data_offset(matches.size());
    for (const FoundFile& match : matches)
        archive_size += match.size;
    if (archive_size >= archive_limit)
        io_fail(file_too_large);
    io_check(0x00401040);

    ByteFile archive_file;
    file_bind(archive_file, archive_name);
    file_create(archive_file);
    io_check(0x00401050);
    file_seek(archive_file, 0);
    io_check(0x00401060);
    const auto entry_count = static_cast<std::uint32_t>(matches.size());
    file_write(archive_file, bytes_of(entry_count));
    io_check(0x00401070);

    DirectoryEntry current_entry;
    auto offset = static_cast<std::uint32_t>(first_data_offset(entry_count));
    for (const FoundFile& match : matches) {
        current_entry.size = static_cast<std::uint32_t>(match.size);
        current_entry.offset = offset;
        offset += current_entry.size;
        current_entry.name = encode_name_field(match.name);
        file_write(archive_file, bytes_of(current_entry));
        io_check(0x00401080);
    }

    for (const FoundFile& match : matches) {
        const std::int32_t position = file_position(archive_file);
        io_check(0x00401090);
        console_write_number(position);
        console_write(" ");
        console_write(match.name);
        console_end_line();
        io_check(0x004010A0);

        ByteFile input_file;
        file_bind(input_file, match.path);
        file_open_existing(input_file);
        io_check(0x004010B0);
        // A file that fits the buffer moves in one read and one write.
        for (std::uint64_t left = match.size; left > 0;) {
            const auto piece =
                std::span(copy_buffer)
                    .first(static_cast<std::size_t>(std::min<std::uint64_t>(left, copy_buffer.size())));
            file_read(input_file, piece);
            io_check(0x004010C0);
            file_write(archive_file, piece);
            io_check(0x004010D0);
            left -= piece.size();
        }
        file_close(input_file);
        io_check(0x004010E0);
    }

    file_close(archive_file);
    io_check(0x004010F0);
    end_run(0);
}
