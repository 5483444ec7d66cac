// What velarc takes from the system it runs on. Text lines are written with
// '\n' alone: a standard stream in text mode ends them as the system's users
// expect, with LF on POSIX and with CR LF on Windows.
#pragma once

// Makes standard output pass bytes unchanged, for archive data.
void set_binary_standard_output();

// Whether standard error is a terminal, where a progress line can rewrite itself.
bool standard_error_is_terminal();

// Whether two names that differ only in the case of ASCII letters name one file.
bool file_names_ignore_case();

// Whether names such as NUL or com1.txt name devices in every folder, not files.
bool device_names_reserved();
