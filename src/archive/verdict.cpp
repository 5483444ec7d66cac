/*
 * Tells which problems an entry's name, offset and size bring, reading only values already in
 * memory. entry_verdict joins two independent checks: data_verdict on the offset and size, and
 * name_verdict on the text before the name field's first zero byte. A name can collect several
 * problems at once, so its tests are not exclusive. Device names and file_key fold letters through
 * code_page_upper, so both treat case alike.
 */
#include "archive/verdict.h"

#include <algorithm>
#include <array>

#include "archive/layout.h"

namespace {

bool is_control(char c)
{
    // Where char is signed, bytes from 0x80 on are negative and would pass as below 0x20 without
    // the cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

std::string_view without_trailing_dots_and_blanks(std::string_view name)
{
    // A name of dots and blanks alone, such as "..", gives an empty view.
    const std::size_t end = name.find_last_not_of(". ");
    return end == std::string_view::npos ? std::string_view() : name.substr(0, end + 1);
}

// The names that Windows gives to devices in every folder, whatever follows
// their first dot.
bool is_device_name(std::string_view name)
{
    static constexpr std::array<std::string_view, 6> devices = {"CON", "PRN",    "AUX",
                                                                "NUL", "CONIN$", "CONOUT$"};
    std::string stem;
    for (const char c : name.substr(0, name.find('.')))
        stem += code_page_upper(c);
    // "con .txt" has the stem "CON ", which becomes "CON" here. For blanks alone npos + 1 wraps to
    // 0, and the whole stem goes.
    stem.erase(stem.find_last_not_of(' ') + 1);
    if (std::find(devices.begin(), devices.end(), stem) != devices.end())
        return true;
    if (stem.size() != 4 || !(stem.starts_with("COM") || stem.starts_with("LPT")))
        return false;
    // Windows counts the code page's superscript one, two and three as digits too.
    const auto digit = static_cast<unsigned char>(stem[3]);
    return (digit >= '1' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

} // namespace

std::string_view first_byte_of(std::string_view name, std::string_view bytes)
{
    const std::size_t at = name.find_first_of(bytes);
    return at == std::string_view::npos ? std::string_view() : name.substr(at, 1);
}

Verdict name_verdict(std::string_view name)
{
    Verdict verdict;
    if (name.empty())
        verdict.add(Problem::empty_name);
    if (!first_byte_of(name, folder_separators).empty())
        verdict.add(Problem::names_other_folder);
    if (name == "." || name == "..")
        verdict.add(Problem::names_folder);
    if (std::any_of(name.begin(), name.end(), is_control))
        verdict.add(Problem::control_bytes);
    if (!name.empty() && is_device_name(name))
        verdict.add(Problem::windows_device);
    if (!first_byte_of(name, windows_refused_bytes).empty())
        verdict.add(Problem::windows_character);
    // "." and ".." end with a dot too, but already count as names_folder.
    if ((name.ends_with('.') || name.ends_with(' ')) && name != "." && name != "..")
        verdict.add(Problem::windows_trailing);
    return verdict;
}

Verdict data_verdict(const DirectoryEntry& entry, std::uint64_t archive_length)
{
    Verdict verdict;
    // The sum is taken in 64 bits, so it cannot wrap. With offset 100 and size 20, a length of 120
    // is enough and 119 gives data_past_end. An offset out of reach is told even for an empty
    // entry.
    if (entry.offset >= archive_length_limit)
        verdict.add(Problem::offset_out_of_reach);
    else if (entry.size > 0 && std::uint64_t{entry.offset} + entry.size > archive_length)
        verdict.add(Problem::data_past_end);
    return verdict;
}

Verdict entry_verdict(const DirectoryEntry& entry, std::uint64_t archive_length)
{
    Verdict verdict = data_verdict(entry, archive_length);
    verdict |= name_verdict(decode_name_field(entry.name));
    return verdict;
}

std::string file_key(std::string_view name)
{
    std::string key;
    for (const char c : without_trailing_dots_and_blanks(name))
        key += code_page_upper(c);
    return key;
}

char code_page_upper(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    // 0xF7 is the division sign; less 0x20 it would become the multiplication sign, 0xD7.
    if ((byte >= 'a' && byte <= 'z') || (byte >= 0xE0 && byte <= 0xFE && byte != 0xF7))
        return static_cast<char>(byte - 0x20);
    switch (byte) {
    case 0x9A: return '\x8A'; // s with caron
    case 0x9C: return '\x8C'; // ligature oe
    case 0x9E: return '\x8E'; // z with caron
    case 0xFF: return '\x9F'; // y with diaeresis
    default: return c;
    }
}
