// Console text: standard output through one 128-byte buffer, standard input by
// lines. Failures set the I/O status; check after each line or prompt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Text goes out byte for byte, zero bytes included.
void console_write(std::string_view text);

// A name as console_write shows it, but on a terminal every control byte
// other than a zero byte shows as "?".
void console_write_name(std::string_view name);

// Signed decimal, no padding.
void console_write_number(std::int64_t value);

// CR LF, then as console_show_on_terminal.
void console_end_line();

// On a terminal, writes out the pending text now, so that a prompt shows
// before its answer is awaited; elsewhere output waits until the buffer is
// full or the run ends.
void console_show_on_terminal();

// One line without its line end: it ends at CR (with an LF right after it), at
// Ctrl-Z or at the end of input (an empty text), and on systems whose terminals
// send LF for Enter also at a lone LF. The line is read to its end, but of a
// line longer than the longest name the system takes only one byte more than
// that is kept.
std::string console_read_line();
