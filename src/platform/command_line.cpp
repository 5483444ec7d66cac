#include "platform/command_line.h"

#include "system.h"

namespace {

constexpr std::size_t longest_argument = 4096;

bool separates(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

// Takes the next argument from `text` at `at`, and moves `at` past it.
std::string next_argument(std::string_view text, std::size_t& at)
{
    for (;;) {
        if (at < text.size() && separates(text[at]))
            ++at;
        else if (text.substr(at, 2) == R"("")")
            at += 2;
        else
            break;
    }
    std::string argument;
    while (at < text.size() && !separates(text[at]) && argument.size() < longest_argument) {
        if (text[at] != '"') {
            argument += text[at++];
            continue;
        }
        // A quoted stretch runs to the next quote or the end of the text. Past
        // 4,096 characters its rest is dropped: a path that long names no file
        // that the tools can open anyway.
        const std::size_t close = text.find('"', at + 1);
        const std::size_t end = close == std::string_view::npos ? text.size() : close;
        argument += text.substr(at + 1, std::min(end - at - 1, longest_argument - argument.size()));
        at = close == std::string_view::npos ? end : close + 1;
    }
    return argument;
}

} // namespace

std::string split_argument_1(std::string_view command_line)
{
    // The text ends at a zero byte, as the system's command line does.
    const std::string_view text = command_line.substr(0, command_line.find('\0'));
    std::size_t at = 0;
    next_argument(text, at);
    return next_argument(text, at);
}

std::string command_line_argument_1(int argc, char** argv)
{
    return sys::argument_1(argc, argv);
}
