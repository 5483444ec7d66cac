/*
 * Gives JSON values as text, whole or, for a long list, piece by piece in the same layout. One
 * flag shared by the whole process picks one line or indented text. The layout code looks at it on
 * each call, so it has to be settled before a JsonListWriter starts. The writer keeps no text of
 * its own: its constructor, each add and then end send their pieces to Events, and the pieces join
 * into one object.
 */
#include "engine/json_output.h"

#include <cstddef>
#include <nlohmann/json.hpp>

namespace {

bool pretty_json = false;

// A new line indented to `depth` with --pretty; nothing on one line.
std::string line(std::size_t depth)
{
    if (!pretty_json)
        return {};
    // At depth 2 this is five characters: the first becomes the line break and four blanks stay as
    // the indent.
    std::string text(1 + 2 * depth, ' ');
    text.front() = '\n';
    return text;
}

// `value` as it reads inside an object or list at `depth`.
std::string nested(const nlohmann::ordered_json& value, std::size_t depth)
{
    std::string text = json_output(value);
    // Line breaks inside strings are escaped by dump, so each one found here is layout.
    if (pretty_json)
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
            text.insert(at + 1, 2 * depth, ' ');
    return text;
}

// The fields of an object as they follow its opening brace (`first`) or
// other fields.
std::string fields_text(const nlohmann::ordered_json& fields, bool first)
{
    std::string text;
    for (const auto& [key, value] : fields.items()) {
        text.append(first ? "" : ",").append(line(1)).append(json_output(key));
        text.append(pretty_json ? ": " : ":").append(nested(value, 1));
        first = false;
    }
    return text;
}

} // namespace

void set_pretty_json(bool pretty)
{
    pretty_json = pretty;
}

std::string json_output(const nlohmann::ordered_json& value)
{
    // An indent of -1 means one line. dump throws on a string that is not valid UTF-8, so names
    // are converted before they get here.
    return value.dump(pretty_json ? 2 : -1, ' ', true);
}

std::string json_string(std::string_view text)
{
    return nlohmann::json(text).dump(-1, ' ', true);
}

JsonListWriter::JsonListWriter(Events& events, const nlohmann::ordered_json& fields, std::string_view name)
    : events_(events)
{
    std::string text = "{";
    text.append(fields_text(fields, true)).append(",").append(line(1)).append(json_output(std::string(name)));
    events_.output(text.append(pretty_json ? ": [" : ":["));
}

void JsonListWriter::add(std::initializer_list<JsonField> fields)
{
    std::string text = empty_ ? "" : ",";
    text.append(line(2)).append("{");
    const char* separator = "";
    for (const JsonField& field : fields) {
        text.append(separator).append(line(3)).append("\"").append(field.key);
        text.append(pretty_json ? "\": " : "\":").append(field.value);
        separator = ",";
    }
    events_.output(text.append(line(2)).append("}"));
    empty_ = false;
}

void JsonListWriter::end(const nlohmann::ordered_json& after)
{
    // Without elements the bracket closes right after the opening one, giving [] as dump does.
    events_.output((empty_ ? "" : line(1)) + "]" + fields_text(after, false) + line(0) + "}\n");
}
