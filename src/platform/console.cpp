#include "platform/console.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <span>

#include "console_buffer.h"
#include "platform/io_status.h"
#include "system.h"
#include "write_all.h"

namespace {

constexpr char ctrl_z = '\x1A';

std::array<char, 128> output{};
std::size_t output_length = 0;
bool output_is_terminal = false;

// Input is read in blocks; a byte read past the line end waits for the next line.
std::array<char, 4096> input{};
std::size_t input_start = 0;
std::size_t input_end = 0;

// The next input byte, or -1 at the end of input (or on a failure, which sets the status).
int next_input_byte(bool consume)
{
    if (input_start == input_end) {
        std::size_t got = 0;
        const Status status = sys::read(sys::standard_input(), std::as_writable_bytes(std::span(input)), got);
        io_fail(status);
        if (status != Status::ok || got == 0)
            return -1;
        input_start = 0;
        input_end = got;
    }
    const auto byte = static_cast<unsigned char>(input[input_start]);
    if (consume)
        ++input_start;
    return byte;
}

} // namespace

void console_reset()
{
    output_length = 0;
    input_start = input_end = 0;
    output_is_terminal = sys::is_character_device(sys::standard_output());
}

void console_flush()
{
    const std::size_t length = output_length;
    output_length = 0;
    std::size_t written = 0;
    io_fail(write_all(sys::standard_output(), std::as_bytes(std::span(output).first(length)), written));
}

void console_write(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t room = output.size() - output_length;
        const std::size_t piece = std::min(room, text.size());
        std::copy_n(text.begin(), piece, output.begin() + static_cast<std::ptrdiff_t>(output_length));
        output_length += piece;
        text.remove_prefix(piece);
        if (output_length == output.size())
            console_flush();
    }
}

void console_write_name(std::string_view name)
{
    if (!output_is_terminal) {
        console_write(name);
        return;
    }
    // Control bytes from a file name or an archive could move the cursor,
    // rewrite the screen or the title: on a terminal they show as "?". The
    // bytes between them go out together.
    const auto control = [](char c) { return (c > '\0' && c < ' ') || c == '\x7F'; };
    for (;;) {
        const auto stretch =
            static_cast<std::size_t>(std::find_if(name.begin(), name.end(), control) - name.begin());
        console_write(name.substr(0, stretch));
        if (stretch == name.size())
            return;
        console_write("?");
        name.remove_prefix(stretch + 1);
    }
}

void console_write_number(std::int64_t value)
{
    std::array<char, 20> digits{};
    const auto result = std::to_chars(digits.begin(), digits.end(), value);
    console_write(std::string_view(digits.data(), result.ptr));
}

void console_end_line()
{
    console_write("\r\n");
    console_show_on_terminal();
}

void console_show_on_terminal()
{
    if (output_is_terminal)
        console_flush();
}

std::string console_read_line()
{
    // A line longer than any name the system takes is kept one byte longer
    // than that, and no more, so that it stays too long for any use of it.
    const std::size_t longest_kept = sys::longest_name() + 1;
    std::string line;
    for (;;) {
        const int byte = next_input_byte(true);
        if (byte == -1 || byte == ctrl_z)
            return line;
        if (byte == '\r') {
            if (next_input_byte(false) == '\n')
                next_input_byte(true);
            return line;
        }
        if (byte == '\n' && sys::lone_lf_ends_line())
            return line;
        if (line.size() < longest_kept)
            line += static_cast<char>(byte);
    }
}
