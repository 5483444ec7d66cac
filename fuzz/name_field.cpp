// The name field codec over arbitrary names and fields.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/directory_entry.h"
#include "require.h"

namespace {

// The decoded name is the field up to its first zero byte, all 16 without one.
void check_decoding(const NameField& field)
{
    const std::string name = decode_name_field(field);
    require(name.size() <= field.size(), "the name is longer than the field");
    require(std::equal(name.begin(), name.end(), field.begin()), "the name is not the field's start");
    require(name.find('\0') == std::string::npos, "the name holds a zero byte");
    require(name.size() == field.size() || field[name.size()] == '\0', "the name stops before a zero byte");
}

std::string_view up_to_zero(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view name(reinterpret_cast<const char*>(data), size);

    const NameField field = encode_name_field(name);
    check_decoding(field);
    const std::string decoded = decode_name_field(field);
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) {
        require(decoded == up_to_zero(name.substr(0, field.size())), "a name without a dot lost bytes");
    } else {
        // At most 12 bytes of the stem, the dot, up to three more bytes, then
        // zero bytes to the end.
        const std::string stored = std::string(name.substr(0, std::min<std::size_t>(dot, 12))) + '.' +
                                   std::string(name.substr(dot + 1, 3));
        require(decoded == up_to_zero(stored), "the name does not come back as stored");
        require(std::all_of(field.begin() + static_cast<std::ptrdiff_t>(stored.size()), field.end(),
                            [](char c) { return c == '\0'; }),
                "bytes follow the stored name");
    }

    NameField raw{};
    std::copy_n(name.begin(), std::min(name.size(), raw.size()), raw.begin());
    check_decoding(raw);
    return 0;
}
