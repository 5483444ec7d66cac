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
    std::string text(1 + 2 * depth, ' ');
    text.front() = '\n';
    return text;
}

// `value` as it reads inside an object or list at `depth`.
std::string nested(const nlohmann::ordered_json& value, std::size_t depth)
{
    std::string text = json_output(value);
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
        text +=
            (first ? "" : ",") + line(1) + json_output(key) + (pretty_json ? ": " : ":") + nested(value, 1);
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
    return value.dump(pretty_json ? 2 : -1, ' ', true);
}

std::string json_string(std::string_view text)
{
    return nlohmann::json(text).dump(-1, ' ', true);
}

JsonListWriter::JsonListWriter(Events& events, const nlohmann::ordered_json& fields, std::string_view name)
    : events_(events)
{
    events_.output("{" + fields_text(fields, true) + "," + line(1) + json_output(std::string(name)) +
                   (pretty_json ? ": [" : ":["));
}

void JsonListWriter::add(std::initializer_list<JsonField> fields)
{
    std::string text = (empty_ ? "" : ",") + line(2) + '{';
    const char* separator = "";
    for (const JsonField& field : fields) {
        text +=
            separator + line(3) + '"' + std::string(field.key) + (pretty_json ? "\": " : "\":") + field.value;
        separator = ",";
    }
    events_.output(text + line(2) + '}');
    empty_ = false;
}

void JsonListWriter::end(const nlohmann::ordered_json& after)
{
    events_.output((empty_ ? "" : line(1)) + "]" + fields_text(after, false) + line(0) + "}\n");
}
