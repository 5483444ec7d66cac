/*
 * Reads an archive's directory, and checks, describes and copies the entries found in it.
 * read_directory leaves the caller's stream open, so that copy_entry can position the same stream
 * at an entry's data. It reports its own failures, whereas the copying functions just return false
 * and leave the message to their caller. Names become printable in stages, from shown_name through
 * in_quotes to entry_label.
 */
#include "velarc/archive_reading.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "platform/name_pattern.h"

namespace fs = std::filesystem;

std::optional<ArchiveDirectory> read_directory(const std::string& archive, std::ifstream& in)
{
    std::error_code error;
    const fs::file_status status = fs::status(archive, error);
    if (!fs::exists(status)) {
        report(archive, "no such file");
        return std::nullopt;
    }
    if (!fs::is_regular_file(status)) {
        report(archive, "not a file");
        return std::nullopt;
    }
    // Cleared so that system_reason() does not name an error left by some earlier call.
    errno = 0;
    in.open(archive, std::ios::binary);
    ArchiveDirectory directory;
    directory.length = fs::file_size(archive, error);
    if (!in || error) {
        report(archive, "cannot read it: " + system_reason());
        return std::nullopt;
    }
    // This must come before `room` is worked out, where the unsigned subtraction would wrap for a
    // shorter file.
    if (directory.length < entry_count_size) {
        report(archive, std::to_string(directory.length) + " bytes, too short for an entry count");
        return std::nullopt;
    }
    in.read(reinterpret_cast<char*>(&directory.count), sizeof directory.count);
    // As many entries as the archive really holds, whatever the count claims.
    const std::uint64_t room = (directory.length - entry_count_size) / sizeof(DirectoryEntry);
    // `count` keeps what the archive claims, so `entries` may be shorter than it; cut_directory
    // words that difference. The limit also keeps a false count from asking for a huge allocation.
    directory.entries.resize(static_cast<std::size_t>(std::min<std::uint64_t>(directory.count, room)));
    in.read(reinterpret_cast<char*>(directory.entries.data()),
            static_cast<std::streamsize>(directory.entries.size() * sizeof(DirectoryEntry)));
    if (!in) {
        report(archive, "cannot read its directory: " + system_reason());
        return std::nullopt;
    }
    return directory;
}

std::string cut_directory(const ArchiveDirectory& directory)
{
    return "directory: " + std::to_string(directory.count) + " entries need " +
           std::to_string(first_data_offset(directory.count)) + " bytes, the archive has " +
           std::to_string(directory.length);
}

// The offset is widened before the sum so that a large offset and size cannot wrap round to a
// small end. Data that end exactly at the archive's end are inside.
bool data_inside(const DirectoryEntry& entry, std::uint64_t archive_length)
{
    // No bytes are read for an empty entry, wherever its offset points.
    return entry.size == 0 || std::uint64_t{entry.offset} + entry.size <= archive_length;
}

// A backslash is doubled so that an escape cannot be confused with the same characters in a name:
// the byte 0A shows as \x0a, a name's own \x0a as \\x0a.
std::string shown_name(std::string_view name)
{
    static constexpr std::string_view digits = "0123456789abcdef";
    std::string shown;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\')
            shown += "\\\\";
        else if (byte >= 0x20 && byte <= 0x7E)
            shown += c;
        else
            shown.append({'\\', 'x', digits[byte >> 4U], digits[byte & 0xFU]});
    }
    return shown;
}

std::string in_quotes(std::string_view name)
{
    std::string text = "\"";
    // Quotes are escaped after shown_name, which lets them through; the other way round, it would
    // double the backslash added here.
    for (const char c : shown_name(name)) {
        if (c == '"')
            text += '\\';
        text += c;
    }
    text += '"';
    return text;
}

std::string entry_label(std::size_t index, const DirectoryEntry& entry)
{
    return "entry " + std::to_string(index) + " " + in_quotes(decode_name_field(entry.name));
}

std::string folded(std::string_view name)
{
    std::string upper(name);
    for (char& c : upper)
        c = folded(c);
    return upper;
}

void report(std::string_view subject, std::string_view what)
{
    std::cerr << "velarc: " << subject << ": " << what << '\n';
}

std::string system_reason()
{
    return errno != 0 ? std::strerror(errno) : "unknown failure";
}

bool copy_bytes(std::istream& from, std::ostream& to, std::uint64_t size)
{
    // One buffer serves all calls, so two threads must not copy at the same time.
    static std::array<char, 1 << 16> piece;
    while (size > 0) {
        const auto length = static_cast<std::streamsize>(std::min<std::uint64_t>(size, piece.size()));
        // A source that ends early fails its read and gives false, with the earlier pieces already
        // written: of 70000 bytes, the first 65536 go out before the last 4464 are read.
        if (!from.read(piece.data(), length) || !to.write(piece.data(), length))
            return false;
        size -= static_cast<std::uint64_t>(length);
    }
    return true;
}

bool copy_entry(std::istream& in, const DirectoryEntry& entry, std::ostream& to)
{
    // A read that met the end of the file leaves the stream failed, and seekg would then do
    // nothing.
    in.clear();
    in.seekg(entry.offset);
    return copy_bytes(in, to, entry.size);
}
