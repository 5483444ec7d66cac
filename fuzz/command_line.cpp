// The splitting of a Windows command line over arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/command_line.h"
#include "require.h"

namespace {

constexpr std::size_t longest_argument = 4096;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::string argument = split_argument_1(text);
    require(argument.size() <= longest_argument, "the argument is too long");
    require(argument.find('"') == std::string::npos, "the argument holds a quote");
    require(argument.find('\0') == std::string::npos, "the argument holds a zero byte");

    // In quotes after a program name, any text that can be an argument comes
    // back unchanged; an empty pair of quotes is no argument, so the next one
    // comes instead.
    if (text.size() <= longest_argument &&
        text.find_first_of(std::string_view("\"\0", 2)) == std::string::npos)
        require(split_argument_1("unbindle.exe \"" + std::string(text) + "\" rest") ==
                    (text.empty() ? "rest" : text),
                "a quoted argument does not come back whole");
    return 0;
}
