#include "engine/path_list.h"

#include <algorithm>
#include <array>

#include "engine/reporting.h"
#include "platform/text_encoding.h"

namespace {

// Splits `text` into lines of its own code units (bytes, or UTF-16 units),
// each passed to `take` with its number; false when a line is refused.
template <typename Unit, typename Take>
bool split_lines(Events& events, std::basic_string_view<Unit> text, std::string_view list, Take take)
{
    bool sound = true;
    for (std::size_t number = 1; !text.empty(); ++number) {
        const std::size_t end = text.find(Unit('\n'));
        std::basic_string_view<Unit> line = text.substr(0, end);
        text = end == text.npos ? std::basic_string_view<Unit>() : text.substr(end + 1);
        if (end != text.npos && line.ends_with(Unit('\r')))
            line.remove_suffix(1);
        const std::string at = "line " + std::to_string(number);
        if (line.find(Unit(0)) != line.npos) {
            events.message(list, at + " holds a NUL byte");
            sound = false;
        } else if (line.find(Unit('\r')) != line.npos) {
            events.message(list, at + " holds a CR that ends no line");
            sound = false;
        } else if (!take(line)) {
            events.message(list, at + " holds a character that names cannot hold on this system");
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
        units[k] = static_cast<char16_t>(big_endian ? (first << 8U) | second : (second << 8U) | first);
    }
    return units;
}

// The UTF-16 units of UTF-8 text; false when it is no UTF-8 (an overlong
// form, a surrogate, a sequence cut short).
bool utf16_of_utf8(std::string_view text, std::u16string& units)
{
    static constexpr std::array<char32_t, 5> least = {0, 0, 0x80, 0x800, 0x10000};
    for (std::size_t k = 0; k < text.size();) {
        const auto lead = static_cast<unsigned char>(text[k]);
        const std::size_t length = lead < 0x80                    ? 1
                                   : lead >= 0xC2 && lead <= 0xDF ? 2
                                   : lead >= 0xE0 && lead <= 0xEF ? 3
                                   : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                  : 0;
        if (length == 0 || text.size() - k < length)
            return false;
        char32_t code = length == 1 ? lead : lead & (0x7FU >> length);
        for (std::size_t j = 1; j < length; ++j) {
            const auto next = static_cast<unsigned char>(text[k + j]);
            if ((next & 0xC0U) != 0x80)
                return false;
            code = code << 6U | (next & 0x3FU);
        }
        if (code < least.at(length) || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        if (code >= 0x10000) {
            code -= 0x10000;
            units += static_cast<char16_t>(0xD800 + (code >> 10U));
            units += static_cast<char16_t>(0xDC00 + (code & 0x3FFU));
        } else {
            units += static_cast<char16_t>(code);
        }
        k += length;
    }
    return true;
}

} // namespace

bool read_path_lines(Events& events, std::string_view text, std::string_view list,
                     std::vector<std::string>& lines)
{
    const bool little = text.starts_with("\xff\xfe");
    if (little || text.starts_with("\xfe\xff")) {
        if (text.size() % 2 != 0) {
            events.message(list, "UTF-16 text of an odd number of bytes");
            return false;
        }
        const std::u16string units = utf16_units(text.substr(2), !little);
        return split_lines(events, std::u16string_view(units), list, [&](std::u16string_view line) {
            std::string converted;
            if (!system_text_from_utf16(line, converted))
                return false;
            lines.push_back(std::move(converted));
            return true;
        });
    }
    const auto from_utf8 = [&](std::string_view utf8) {
        return split_lines(events, utf8, list, [&](std::string_view line) {
            std::u16string units;
            std::string converted;
            if (!utf16_of_utf8(line, units) || !system_text_from_utf16(units, converted))
                return false;
            lines.push_back(std::move(converted));
            return true;
        });
    };
    // A byte-order mark says UTF-8 (Notepad's "UTF-8 with BOM"): converted,
    // as UTF-16 is, where names are of another encoding (Windows' code page).
    if (text.starts_with("\xef\xbb\xbf"))
        return from_utf8(text.substr(3));
    // Without one, UTF-8 is told by its form (Notepad's default since Windows
    // 10 1903): the code page's letters above 0x7F seldom make valid UTF-8,
    // and text of ASCII alone reads the same either way.
    const bool beyond_ascii = std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
    if (std::u16string units; beyond_ascii && utf16_of_utf8(text, units))
        return from_utf8(text);
    return split_lines(events, text, list, [&](std::string_view line) {
        lines.emplace_back(line);
        return true;
    });
}
