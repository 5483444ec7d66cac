// velarc list: one line or one JSON object per entry, in directory order.
#include <iostream>
#include <nlohmann/json.hpp>

#include "velarc/archive_reading.h"
#include "velarc/commands.h"

namespace {

// The length of the well-formed UTF-8 sequence that `text` begins with, 0 when
// it begins with none.
std::size_t utf8_sequence(std::string_view text)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned lead = byte(0);
    if (lead < 0x80)
        return 1;
    // The range of the second byte rules out overlong forms, surrogates and
    // code points beyond U+10FFFF.
    std::size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((byte(k) & 0xC0U) != 0x80)
            return 0;
    return length;
}

// The name as UTF-8 text: its well-formed sequences as they are, every other
// byte as the code point of its value, which JSON then shows as \u00hh.
std::string json_text(std::string_view name)
{
    std::string text;
    while (!name.empty()) {
        const std::size_t length = utf8_sequence(name);
        if (length != 0) {
            text += name.substr(0, length);
            name.remove_prefix(length);
            continue;
        }
        const auto byte = static_cast<unsigned char>(name.front());
        text += static_cast<char>(0xC0U | (byte >> 6U));
        text += static_cast<char>(0x80U | (byte & 0x3FU));
        name.remove_prefix(1);
    }
    return text;
}

std::string hex(const NameField& field)
{
    static constexpr std::string_view digits = "0123456789abcdef";
    std::string text;
    for (const char c : field) {
        const auto byte = static_cast<unsigned char>(c);
        text += digits[byte >> 4U];
        text += digits[byte & 0xFU];
    }
    return text;
}

void print_json(const ArchiveDirectory& directory)
{
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    std::size_t index = 0;
    for (const DirectoryEntry& entry : directory.entries)
        entries.push_back({{"index", ++index},
                           {"offset", entry.offset},
                           {"size", entry.size},
                           {"name", json_text(decode_name_field(entry.name))},
                           {"field", hex(entry.name)}});
    const nlohmann::ordered_json listing = {
        {"length", directory.length}, {"count", directory.count}, {"entries", std::move(entries)}};
    // ASCII only: every character beyond it as \uXXXX, as every JSON reader reads it.
    std::cout << listing.dump(-1, ' ', true) << '\n';
}

} // namespace

int list_command(const std::string& archive, bool json)
{
    std::ifstream in;
    const auto directory = read_directory(archive, in);
    if (!directory)
        return exit_unusable;
    if (json) {
        print_json(*directory);
    } else {
        std::size_t index = 0;
        for (const DirectoryEntry& entry : directory->entries)
            std::cout << ++index << '\t' << entry.offset << '\t' << entry.size << '\t'
                      << shown_name(decode_name_field(entry.name)) << '\n';
    }
    if (!directory->whole()) {
        report(archive, cut_directory(*directory));
        return exit_problems;
    }
    return exit_ok;
}
