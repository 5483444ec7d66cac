/*
 * Turns the raw text of a list into path strings, choosing the encoding by its byte order mark:
 * UTF-16 of either order is converted to the system's text, and anything else is taken as bytes.
 * Both ways go through split_lines, which refuses NULs and stray CRs. Lines accepted before or
 * after a refused one are still added, so the result counts only when true is returned.
 */
#include "velarc/path_list.h"

#include "platform/text_encoding.h"
#include "velarc/reporting.h"

namespace {

// Splits `text` into lines of its own code units (bytes, or UTF-16 units),
// each passed to `take` with its number; false when a line is refused.
template <typename Unit, typename Take>
bool split_lines(std::basic_string_view<Unit> text, std::string_view list, Take take)
{
    bool sound = true;
    for (std::size_t number = 1; !text.empty(); ++number) {
        const std::size_t end = text.find(Unit('\n'));
        std::basic_string_view<Unit> line = text.substr(0, end);
        text = end == text.npos ? std::basic_string_view<Unit>() : text.substr(end + 1);
        // A CR goes only when an LF follows it, so a last line "a\r" without an LF is refused
        // below.
        if (end != text.npos && line.ends_with(Unit('\r')))
            line.remove_suffix(1);
        const std::string at = "line " + std::to_string(number);
        // A refused line does not end the loop, so one run reports the bad lines together.
        if (line.find(Unit(0)) != line.npos) {
            report(list, at + " holds a NUL byte");
            sound = false;
        } else if (line.find(Unit('\r')) != line.npos) {
            report(list, at + " holds a CR that ends no line");
            sound = false;
        } else if (!take(line)) {
            report(list, at + " holds a character that names cannot hold on this system");
            sound = false;
        }
    }
    return sound;
}

// The UTF-16 units of `bytes`, little-endian or big-endian.
std::u16string utf16_units(std::string_view bytes, bool big_endian)
{
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t k = 0; k < units.size(); ++k) {
        const auto first = static_cast<unsigned char>(bytes[2 * k]);
        const auto second = static_cast<unsigned char>(bytes[2 * k + 1]);
        // The casts to unsigned char keep bytes from 0x80 up from turning negative. The bytes 41
        // 00 in little-endian give (0x00 << 8) | 0x41, which is 0x0041.
        units[k] = static_cast<char16_t>(big_endian ? (first << 8U) | second : (second << 8U) | first);
    }
    return units;
}

} // namespace

bool read_path_lines(std::string_view text, std::string_view list, std::vector<std::string>& lines)
{
    const bool little = text.starts_with("\xff\xfe");
    if (little || text.starts_with("\xfe\xff")) {
        if (text.size() % 2 != 0) {
            report(list, "UTF-16 text of an odd number of bytes");
            return false;
        }
        // Splitting works on whole units because a byte 0A may be half of another character, as in
        // U+010A. The string is named so that it outlives the views into it.
        const std::u16string units = utf16_units(text.substr(2), !little);
        return split_lines(std::u16string_view(units), list, [&](std::u16string_view line) {
            std::string converted;
            if (!system_text_from_utf16(line, converted))
                return false;
            lines.push_back(std::move(converted));
            return true;
        });
    }
    // Left in, the mark would become part of the first path.
    if (text.starts_with("\xef\xbb\xbf"))
        text.remove_prefix(3);
    return split_lines(text, list, [&](std::string_view line) {
        lines.emplace_back(line);
        return true;
    });
}
