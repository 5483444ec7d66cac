#include "engine/json_output.h"

#include <cstddef>
#include <iostream>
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

JsonListWriter::JsonListWriter(const nlohmann::ordered_json& fields, std::string_view name)
{
    std::cout << '{';
    write_fields(fields, true);
    std::cout << ',' << line(1) << json_output(std::string(name)) << (pretty_json ? ": [" : ":[");
}

void JsonListWriter::add(std::initializer_list<JsonField> fields)
{
    std::cout << (empty_ ? "" : ",") << line(2) << '{';
    const char* separator = "";
    for (const JsonField& field : fields) {
        std::cout << separator << line(3) << '"' << field.key << (pretty_json ? "\": " : "\":")
                  << field.value;
        separator = ",";
    }
    std::cout << line(2) << '}';
    empty_ = false;
}

void JsonListWriter::end(const nlohmann::ordered_json& after)
{
    if (!empty_)
        std::cout << line(1);
    std::cout << ']';
    write_fields(after, false);
    std::cout << line(0) << "}\n";
}

void JsonListWriter::write_fields(const nlohmann::ordered_json& fields, bool first)
{
    for (const auto& [key, value] : fields.items()) {
        std::cout << (first ? "" : ",") << line(1) << json_output(key) << (pretty_json ? ": " : ":")
                  << nested(value, 1);
        first = false;
    }
}
