// velarc list: one line or one JSON object per entry, in directory order.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/archive_reading.h"
#include "engine/command_work.h"
#include "engine/json_output.h"
#include "engine/reporting.h"
#include "platform/name_text.h"

namespace {

// Two lower-case digits a byte, the high half first, so the byte 0x4A gives 4a.
std::string hex(const NameField& field)
{
    static constexpr std::string_view digits = "0123456789abcdef";
    std::string text;
    for (const char c : field) {
        // Where char is signed, a byte from 0x80 up would shift as a negative number and index
        // outside the digits.
        const auto byte = static_cast<unsigned char>(c);
        text += digits[byte >> 4U];
        text += digits[byte & 0xFU];
    }
    return text;
}

// The listing as one JSON object, written one entry at a time, so that
// memory does not grow with the entries.
void print_json(Events& events, const ArchiveFile& archive, DirectoryWalker<ByteFile>& directory)
{
    // The length and the count go out before the loop reads entries. When the walk fails partway,
    // json.end still completes the object, which then lists fewer entries than its count says.
    JsonListWriter json(events, {{"length", archive.length}, {"count", archive.count}}, "entries");
    while (directory.advance()) {
        const DirectoryEntry& entry = directory.entry();
        // The index is widened before 1 is added, so the sum cannot wrap in a narrower type. The
        // values are JSON text already: numbers stand bare, the name is quoted and escaped by
        // json_string, and hex digits need quotes but no escaping.
        json.add({{"index", std::to_string(std::uint64_t{directory.index()} + 1)},
                  {"offset", std::to_string(entry.offset)},
                  {"size", std::to_string(entry.size)},
                  {"name", json_string(json_text(name_in_utf8(decode_name_field(entry.name))))},
                  {"field", '"' + hex(entry.name) + '"'}});
    }
    json.end(nlohmann::ordered_json::object());
}

void print_lines(Events& events, DirectoryWalker<ByteFile>& directory)
{
    while (directory.advance()) {
        const DirectoryEntry& entry = directory.entry();
        events.output(std::to_string(std::uint64_t{directory.index()} + 1) + '\t' +
                      std::to_string(entry.offset) + '\t' + std::to_string(entry.size) + '\t' +
                      shown_name(decode_name_field(entry.name)) + '\n');
    }
}

// Each decoded name, raw or shown as list shows it (ListOptions::raw_names).
void print_names(Events& events, DirectoryWalker<ByteFile>& directory, bool raw)
{
    while (directory.advance()) {
        const std::string name = decode_name_field(directory.entry().name);
        events.output((raw ? name : shown_name(name)) + '\n');
    }
}

} // namespace

// Opens the archive, lets one printer use up the walker, and then asks the walker how it ended.
// The walker goes forward once, so only one form can be printed from it.
Outcome list_archive(Events& events, const ListOptions& options)
{
    ArchiveFile archive;
    if (!open_archive(events, options.archive, archive))
        return Outcome::refused;
    DirectoryWalker directory = directory_of(archive);
    if (options.form == ListForm::json)
        print_json(events, archive, directory);
    else if (options.form == ListForm::names)
        print_names(events, directory, options.raw_names);
    else
        print_lines(events, directory);
    // A failed read ends the printers' loops just as the last entry does; only the status tells
    // them apart. Entries printed before the failure stay printed, and the command is refused all
    // the same.
    if (directory.status() != Status::ok) {
        report_unread_directory(events, archive, directory.status());
        return Outcome::refused;
    }
    return Outcome::ok;
}
