// The name field codec over arbitrary names: what the field of each name
// holds, checked by its properties rather than by a second encoder, and what
// reading a field gives back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/directory_entry.h"
#include "require.h"

namespace {

constexpr std::size_t longest_stem = 12;
constexpr std::size_t longest_extension = 3;

bool all_zero(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; });
}

// The decoded name is the field up to its first zero byte, all 16 without one.
void check_decoding(const NameField& field)
{
    const std::string name = decode_name_field(field);
    require(name.size() <= field.size(), "the name is longer than the field");
    require(std::equal(name.begin(), name.end(), field.begin()), "the name is not the field's start");
    require(name.find('\0') == std::string::npos, "the name holds a zero byte");
    require(name.size() == field.size() || field[name.size()] == '\0', "the name stops before a zero byte");
}

// A name that the field holds whole: no zero byte, and either a dot with at
// most 12 bytes before it and 3 after, or no dot and at most 16 bytes.
bool fits(std::string_view name)
{
    if (name.find('\0') != std::string_view::npos)
        return false;
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos)
        return name.size() <= sizeof(NameField);
    return dot <= longest_stem && name.size() - dot - 1 <= longest_extension;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const NameField field = encode_name_field(name);
    const std::string_view stored(field.data(), field.size());
    check_decoding(field);

    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) {
        const std::string_view kept = name.substr(0, stored.size());
        require(stored.starts_with(kept), "a name without a dot lost one of its first 16 bytes");
        require(all_zero(stored.substr(kept.size())), "bytes other than zero follow a name without a dot");
    } else {
        // The stem holds no dot, so the field's first dot is the one that
        // ends the stored stem.
        const std::string_view stem = name.substr(0, dot);
        const std::string_view extension = name.substr(dot + 1, longest_extension);
        const std::size_t stored_dot = stored.find('.');
        require(stored_dot != std::string_view::npos, "the field holds no dot");
        require(stored_dot + 1 + extension.size() <= stored.size(),
                "the extension does not fit in the field");
        const std::string_view stored_stem = stored.substr(0, stored_dot);
        require(stem.starts_with(stored_stem), "the stored stem is not the start of the name's stem");
        require(stored_stem.size() == std::min(stem.size(), longest_stem),
                "the stem is cut short of 12 bytes, or kept beyond them");
        require(stored.substr(stored_dot + 1, extension.size()) == extension,
                "the extension is not the first three bytes after the first dot");
        require(all_zero(stored.substr(stored_dot + 1 + extension.size())),
                "bytes other than zero follow the extension");
    }
    if (fits(name))
        require(decode_name_field(field) == name, "a name that fits does not come back unchanged");

    NameField raw{};
    std::copy_n(name.begin(), std::min(name.size(), raw.size()), raw.begin());
    check_decoding(raw);
    return 0;
}
