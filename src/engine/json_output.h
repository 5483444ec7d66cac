// JSON as every --json prints it: one line of ASCII (every character beyond
// it as \uXXXX), or with --pretty indented by two blanks a level.
#pragma once

#include <initializer_list>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "engine/outcome.h"

// Set by --pretty while the command line is read.
void set_pretty_json(bool pretty);

// `value` as --json prints it, without the line end.
std::string json_output(const nlohmann::ordered_json& value);
// `text` as a JSON string, in quotes, escaped as json_output escapes it.
std::string json_string(std::string_view text);

// A field of an element of JsonListWriter's list: its key, which needs no
// escaping, and its value as JSON text of one line.
struct JsonField {
    std::string_view key;
    std::string value;
};

// One object of a few fields and a list of objects, told as output as
// json_output would give it whole, told an element of the list at a time
// as a walk of the directory finds them, so that memory does not grow with the
// list, and an element takes no more time than its text.
class JsonListWriter {
  public:
    // Writes `fields` (an object of at least one), then opens the list `name`.
    JsonListWriter(Events& events, const nlohmann::ordered_json& fields, std::string_view name);
    // Adds an object of these fields, in this order.
    void add(std::initializer_list<JsonField> fields);
    // Closes the list, writes the fields `after` it (an object, maybe empty),
    // and ends the object and its line.
    void end(const nlohmann::ordered_json& after);

  private:
    Events& events_;
    bool empty_ = true;
};
