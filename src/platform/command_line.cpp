#include "platform/command_line.h"

#include <type_traits>

#include "system.h"

namespace {

constexpr std::size_t longest_argument = 4096;

// The rules are those of ASCII, whether the text is bytes or UTF-16.
template <typename Char> bool separates(Char c)
{
    return static_cast<std::make_unsigned_t<Char>>(c) <= ' ';
}

// Takes the next argument from `text` at `at`, and moves `at` past it.
template <typename Char>
std::basic_string<Char> next_argument(std::basic_string_view<Char> text, std::size_t& at)
{
    const std::basic_string<Char> empty_quotes(2, Char('"'));
    for (;;) {
        if (at < text.size() && separates(text[at]))
            ++at;
        else if (text.substr(at, 2) == empty_quotes)
            at += 2;
        else
            break;
    }
    std::basic_string<Char> argument;
    while (at < text.size() && !separates(text[at]) && argument.size() < longest_argument) {
        if (text[at] != Char('"')) {
            argument += text[at++];
            continue;
        }
        // A quoted stretch runs to the next quote or the end of the text. Past
        // 4,096 characters its rest is dropped: a path that long names no file
        // that the tools can open anyway.
        const std::size_t close = text.find(Char('"'), at + 1);
        const std::size_t end = close == text.npos ? text.size() : close;
        argument += text.substr(at + 1, std::min(end - at - 1, longest_argument - argument.size()));
        at = close == text.npos ? end : close + 1;
    }
    return argument;
}

template <typename Char>
std::basic_string<Char> split_argument_1_of(std::basic_string_view<Char> command_line)
{
    // The text ends at a zero, as the system's command line does.
    const std::basic_string_view<Char> text = command_line.substr(0, command_line.find(Char(0)));
    std::size_t at = 0;
    next_argument(text, at);
    return next_argument(text, at);
}

} // namespace

std::string split_argument_1(std::string_view command_line)
{
    return split_argument_1_of(command_line);
}

std::wstring split_argument_1(std::wstring_view command_line)
{
    return split_argument_1_of(command_line);
}

std::string command_line_argument_1(int argc, char** argv)
{
    return sys::argument_1(argc, argv);
}

std::vector<std::string> command_line_arguments(int argc, char** argv)
{
    return sys::arguments(argc, argv);
}
