#include "archive/directory_entry.h"

#include <algorithm>

namespace {
constexpr std::size_t longest_stem = 12;
constexpr std::size_t extension_length = 3;
} // namespace

NameField encode_name_field(std::string_view file_name)
{
    NameField field{};
    const std::size_t dot = file_name.find('.');
    if (dot == std::string_view::npos) {
        std::copy_n(file_name.begin(), std::min(file_name.size(), field.size()), field.begin());
        return field;
    }
    // A stem longer than 12 characters is cut so that the dot and its three
    // characters still fit, as for every other name.
    const std::size_t stem = std::min(dot, longest_stem);
    auto out = std::copy_n(file_name.begin(), stem, field.begin());
    *out++ = '.';
    const std::string_view extension = file_name.substr(dot + 1, extension_length);
    std::copy(extension.begin(), extension.end(), out);
    return field;
}

std::string_view name_field_text(const NameField& field)
{
    const auto end = std::find(field.begin(), field.end(), '\0');
    return {field.begin(), end};
}

std::string decode_name_field(const NameField& field)
{
    return std::string(name_field_text(field));
}
