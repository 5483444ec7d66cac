/*
 * Turns names, problems and failures into the text that Events and JSON output show. Names pass
 * through escaped, so that bytes outside printable ASCII cannot disturb a message; in_quotes and
 * entry_label build on it, and the longer messages on those. The usage text is shared state:
 * set_usage stores it, and report_wrong_kind appends it from then on.
 */
#include "engine/reporting.h"

#include <array>
#include <utility>

#include "platform/folder.h"
#include "platform/name_text.h"

namespace {

// Printable ASCII stays and other bytes become \x and two hex digits: 0x0A shows as \x0a. Doubling
// the backslash keeps a name that really holds the four characters \x0a apart from that; paths go
// without it, so their separators stay readable.
std::string escaped(std::string_view name, bool backslash_doubled)
{
    static constexpr std::string_view digits = "0123456789abcdef";
    std::string shown;
    for (std::size_t k = 0; k < name.size(); ++k) {
        // A character that the code page lacks (in a name given or found on
        // Windows) has no byte to show: it shows as itself, in UTF-8.
        char32_t character = 0;
        if (const std::size_t carried = carried_character(name.substr(k), character); carried != 0) {
            shown += name_in_utf8(name.substr(k, carried));
            // The loop's own step adds the last one.
            k += carried - 1;
            continue;
        }
        const char c = name[k];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' && backslash_doubled)
            shown += "\\\\";
        else if (byte >= 0x20 && byte <= 0x7E)
            shown += c;
        else
            shown.append({'\\', 'x', digits[byte >> 4U], digits[byte & 0xFU]});
    }
    return shown;
}

} // namespace

std::string shown_name(std::string_view name)
{
    return escaped(name, true);
}

std::string shown_path(std::string_view path)
{
    return escaped(path, false);
}

// Quotes are escaped after shown_name has run, so the backslash put before a quote is not doubled
// itself: a"b gives "a\"b", and a\b gives "a\\b".
std::string in_quotes(std::string_view name)
{
    std::string text = "\"";
    for (const char c : shown_name(name)) {
        if (c == '"')
            text += '\\';
        text += c;
    }
    text += '"';
    return text;
}

std::string entry_label(std::uint32_t index, const DirectoryEntry& entry)
{
    // Entries are counted from 1 for the reader. The sum is made in 64 bits, so that index
    // 4294967295 does not wrap to 0.
    return "entry " + std::to_string(std::uint64_t{index} + 1) + " " +
           in_quotes(decode_name_field(entry.name));
}

// The array is static, so the span stays valid after the return. Problem::written_again is not
// among them, though problem_message has a text for it.
std::span<const Problem> told_problems()
{
    static constexpr std::array problems = {
        Problem::offset_out_of_reach, Problem::data_past_end,      Problem::reaches_archive,
        Problem::empty_name,          Problem::names_other_folder, Problem::names_folder,
        Problem::control_bytes,       Problem::windows_device,     Problem::windows_character,
        Problem::windows_trailing,
    };
    return problems;
}

std::string problem_message(Problem problem, const DirectoryEntry& entry, std::uint64_t archive_length)
{
    const std::string name = decode_name_field(entry.name);
    switch (problem) {
    case Problem::empty_name: return "empty name: no file, unpacking writes the data to standard output";
    case Problem::names_other_folder:
        return "name holds " + in_quotes(first_byte_of(name, folder_separators)) +
               ", which unpacking refuses";
    case Problem::names_folder: return in_quotes(name) + " names a folder, not a file";
    case Problem::control_bytes: return "name holds control bytes";
    case Problem::windows_device: return "names a device on Windows, not a file";
    case Problem::windows_character:
        return "name holds " + in_quotes(first_byte_of(name, windows_refused_bytes)) +
               ", which Windows refuses in a file name";
    case Problem::windows_trailing: return "name ends with a dot or a blank, which Windows drops";
    case Problem::offset_out_of_reach:
        return "offset " + std::to_string(entry.offset) +
               " is 2 GiB or more, beyond the reach of a 32-bit position";
    case Problem::data_past_end:
        // Widened before adding: offset and size may together pass 32 bits, and a wrapped sum
        // would show an end inside the archive.
        return "data end at byte " + std::to_string(std::uint64_t{entry.offset} + entry.size) +
               ", past the archive's end at " + std::to_string(archive_length);
    case Problem::reaches_archive: return "its file would be the archive itself";
    // Leaves the switch for the return below it. With no default label, a compiler can warn when a
    // new Problem has no case.
    case Problem::written_again: break;
    }
    return "written again by a later entry";
}

std::string lost_message(std::uint32_t winner_index, const DirectoryEntry& winner)
{
    return "lost: its file keeps the bytes of " + entry_label(winner_index, winner) +
           ", which writes it later";
}

namespace {

// A function's static is built at its first use, so set_usage may be called at any time, even
// while other statics are being built. Until then the text is empty and no usage is added.
std::string& usage_line()
{
    static std::string usage;
    return usage;
}

} // namespace

void set_usage(std::string usage)
{
    usage_line() = std::move(usage);
}

// `folder` says what the path is, not what was wanted: true gives "a folder, not a file".
void report_wrong_kind(Events& events, std::string_view path, bool folder)
{
    std::string what = folder ? "a folder, not a file" : "a file, not a folder";
    if (!usage_line().empty())
        what += " (" + usage_line() + ")";
    events.message(path, what);
}

bool folder_given(Events& events, const std::string& path)
{
    if (is_folder(path))
        return true;
    if (is_plain_file(path))
        report_wrong_kind(events, path, false);
    else {
        events.refusal(Refusal::not_found);
        events.message(path, "no such folder");
    }
    return false;
}

// The tests run from the most telling cause to the plainest: what the path turns out to be goes
// before the bare status, which may only say that access was denied. Refusal::not_found is raised
// only for file_not_found, and only when the path is no device.
void report_unreadable(Events& events, std::string_view name, Status status)
{
    // A folder opens on some systems and is refused on others (Windows: access denied).
    if (status != Status::file_not_found && is_folder(std::string(name)))
        report_wrong_kind(events, name, true);
    else if (is_device(std::string(name)))
        events.message(name, "a device, not a file");
    else if (status == Status::not_positionable)
        events.message(name, "not a file");
    else if (status == Status::file_not_found) {
        events.refusal(Refusal::not_found);
        events.message(name, reason(status));
    } else
        events.message(name, "cannot read it: " + reason(status));
}

std::string reason(Status status)
{
    return status_reason(status);
}

namespace {

// The length of the well-formed UTF-8 sequence that `text` begins with, 0 when
// it begins with none.
std::size_t utf8_sequence(std::string_view text)
{
    // Reads without a bounds check, so `text` must not be empty and the size test below must come
    // before byte(1).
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
        // E0 80 80 would be an overlong form, so after E0 the second byte starts at A0. After ED
        // it ends at 9F, since ED A0 80 would be the surrogate D800.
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

} // namespace

// The name as UTF-8 text: its well-formed sequences as they are, every other
// byte as the code point of its value, which JSON then shows as \u00hh.
std::string json_text(std::string_view name)
{
    std::string text;
    // Each round takes at least one byte, so the loop ends. A broken sequence loses only its first
    // byte to the fallback and the rest is tried anew: E2 82 41 becomes the code points E2 and 82,
    // then A.
    while (!name.empty()) {
        const std::size_t length = utf8_sequence(name);
        if (length != 0) {
            text += name.substr(0, length);
            name.remove_prefix(length);
            continue;
        }
        const auto byte = static_cast<unsigned char>(name.front());
        // Two bytes hold any value from 0x80 to 0xFF: 0xE9 becomes C3 A9. Lower values never get
        // here, as utf8_sequence takes them; quotes and control bytes thus pass unescaped.
        text += static_cast<char>(0xC0U | (byte >> 6U));
        text += static_cast<char>(0x80U | (byte & 0x3FU));
        name.remove_prefix(1);
    }
    return text;
}
