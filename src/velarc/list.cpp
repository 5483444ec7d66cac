// velarc list: one line or one JSON object per entry, in directory order.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "velarc/archive_reading.h"
#include "velarc/commands.h"
#include "velarc/reporting.h"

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

// The listing as one JSON object, one entry's object at a time: the same
// bytes as the whole listing dumped at once, in memory that does not grow.
void print_json(const ArchiveFile& archive, DirectoryWalker& directory)
{
    // ASCII only: every character beyond it as \uXXXX, as every JSON reader reads it.
    const auto dumped = [](const nlohmann::ordered_json& value) { return value.dump(-1, ' ', true); };
    std::cout << "{\"length\":" << archive.length << ",\"count\":" << archive.count << ",\"entries\":[";
    while (directory.advance()) {
        const DirectoryEntry& entry = directory.entry();
        if (directory.index() > 0)
            std::cout << ',';
        std::cout << dumped({{"index", std::uint64_t{directory.index()} + 1},
                             {"offset", entry.offset},
                             {"size", entry.size},
                             {"name", json_text(decode_name_field(entry.name))},
                             {"field", hex(entry.name)}});
    }
    std::cout << "]}\n";
}

void print_lines(DirectoryWalker& directory)
{
    while (directory.advance()) {
        const DirectoryEntry& entry = directory.entry();
        std::cout << std::uint64_t{directory.index()} + 1 << '\t' << entry.offset << '\t' << entry.size
                  << '\t' << shown_name(decode_name_field(entry.name)) << '\n';
    }
}

int list_archive(const std::string& name, bool json)
{
    ArchiveFile archive;
    if (!open_archive(name, archive))
        return exit_unusable;
    DirectoryWalker directory = directory_of(archive);
    if (json)
        print_json(archive, directory);
    else
        print_lines(directory);
    if (directory.status() != Status::ok) {
        report_unread_directory(archive, directory.status());
        return exit_unusable;
    }
    if (!directory.whole()) {
        report(name, cut_directory(archive));
        return exit_problems;
    }
    return exit_ok;
}

} // namespace

void add_list_command(CLI::App& app, int& exit_code)
{
    struct Options {
        std::string archive;
        bool json = false;
    };
    const auto options = std::make_shared<Options>();
    CLI::App* list =
        app.add_subcommand("list", "One line per entry: index, offset, size and name, tab-separated");
    list->add_flag("--json", options->json, "One JSON object with every entry and its 16-byte name field");
    list->add_option("ARCHIVE", options->archive, "The archive file")->type_name("")->required();
    list->callback([options, &exit_code] {
        exit_code =
            run_guarded(options->archive, [&] { return list_archive(options->archive, options->json); });
    });
}
