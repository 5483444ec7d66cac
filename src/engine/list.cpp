// velarc list: one line or one JSON object per entry, in directory order.
#include <cstdint>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/name_text.h"
#include "platform/terminal.h"
#include "engine/archive_reading.h"
#include "engine/command_work.h"
#include "engine/json_output.h"
#include "engine/reporting.h"

namespace {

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

// The listing as one JSON object, written one entry at a time, so that
// memory does not grow with the entries.
void print_json(const ArchiveFile& archive, DirectoryWalker<ByteFile>& directory)
{
    JsonListWriter json({{"length", archive.length}, {"count", archive.count}}, "entries");
    while (directory.advance()) {
        const DirectoryEntry& entry = directory.entry();
        json.add({{"index", std::to_string(std::uint64_t{directory.index()} + 1)},
                  {"offset", std::to_string(entry.offset)},
                  {"size", std::to_string(entry.size)},
                  {"name", json_string(json_text(name_in_utf8(decode_name_field(entry.name))))},
                  {"field", '"' + hex(entry.name) + '"'}});
    }
    json.end(nlohmann::ordered_json::object());
}

void print_lines(DirectoryWalker<ByteFile>& directory)
{
    while (directory.advance()) {
        const DirectoryEntry& entry = directory.entry();
        std::cout << std::uint64_t{directory.index()} + 1 << '\t' << entry.offset << '\t' << entry.size
                  << '\t' << shown_name(decode_name_field(entry.name)) << '\n';
    }
}

// Each decoded name as it is, so that the lines feed create --from; on a
// terminal, shown as list shows it, so that no name's bytes reach it raw.
void print_names(DirectoryWalker<ByteFile>& directory)
{
    const bool raw = !standard_output_is_terminal();
    while (directory.advance()) {
        const std::string name = decode_name_field(directory.entry().name);
        std::cout << (raw ? name : shown_name(name)) << '\n';
    }
}

} // namespace

int list_archive(const std::string& name, ListForm form)
{
    ArchiveFile archive;
    if (!open_archive(name, archive))
        return exit_unusable;
    DirectoryWalker directory = directory_of(archive);
    if (form == ListForm::json)
        print_json(archive, directory);
    else if (form == ListForm::names)
        print_names(directory);
    else
        print_lines(directory);
    if (directory.status() != Status::ok) {
        report_unread_directory(archive, directory.status());
        return exit_unusable;
    }
    return exit_ok;
}
