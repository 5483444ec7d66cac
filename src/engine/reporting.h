// How velarc tells what it found: exit codes, names as messages show them,
// one message per problem that an entry can have (the same in every
// command), and the reasons of failed file operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "archive/directory_entry.h"
#include "archive/verdict.h"
#include "platform/status.h"

inline constexpr int exit_ok = 0;
inline constexpr int exit_problems = 1; // problems found, or some entries failed
inline constexpr int exit_unusable = 2; // a usage error, or an archive that cannot be read at all

// A decoded name as a line of text shows it: "\" as "\\", every byte outside
// 0x20-0x7E as "\xhh", a character that the code page lacks (in a name given
// or found on Windows) as itself in UTF-8, since no byte of the code page is it.
std::string shown_name(std::string_view name);
// A path as messages show it: as shown_name shows a name, but "\" as it is,
// the separator of Windows' paths.
std::string shown_path(std::string_view path);
// The shown name in double quotes, a '"' in it shown as "\"".
std::string in_quotes(std::string_view name);
// `entry K "NAME"`, K counted from 1 as people count: `index` counts from 0.
std::string entry_label(std::uint32_t index, const DirectoryEntry& entry);

// The problems of a verdict that messages tell, in the order they tell them:
// the data first, then the name. written_again is not among them: it needs
// the entry that writes the file later (lost_message).
std::span<const Problem> told_problems();
// What `problem` means for `entry` of an archive of `archive_length` bytes,
// e.g. `name holds "/", which unpacking refuses`.
std::string problem_message(Problem problem, const DirectoryEntry& entry, std::uint64_t archive_length);
// For an entry whose file entry `winner` (counted from 0) writes again later.
std::string lost_message(std::uint32_t winner_index, const DirectoryEntry& winner);

// The name as UTF-8 text for JSON: its well-formed sequences as they are,
// every other byte as the code point of its value.
std::string json_text(std::string_view name);

// "velarc: SUBJECT: WHAT" on standard error, SUBJECT (a path) shown as
// shown_path shows it, so that no byte of it reaches a terminal raw.
void report(std::string_view subject, std::string_view what);
// The running command's usage line, e.g. "velarc update ARCHIVE DIR", for
// the messages that see a mistake in the command line; set once the command
// is known.
void set_usage(std::string usage);
// Reports a path that names the other kind from the one the command takes,
// with the command's usage line: "a folder, not a file (velarc ...)" when
// `folder` is true, "a file, not a folder (velarc ...)" when it is false.
void report_wrong_kind(std::string_view path, bool folder);
// Whether `path` names a folder; when it does not, reports it as a file, not
// a folder (report_wrong_kind), or as "no such folder".
bool folder_given(const std::string& path);
// Reports that the file `name` could not be opened and positioned for
// reading: "no such file", a folder as report_wrong_kind says it, "a device,
// not a file", "not a file" (a pipe), or "cannot read it: REASON".
void report_unreadable(std::string_view name, Status status);
// Why a file operation failed, short and in lower case: "no such file",
// "permission denied", "disk full", ...: the platform's status_reason, one
// table for every system.
std::string reason(Status status);

// Runs a command and gives its exit code, or reports running out of memory
// while working on `subject`.
int run_guarded(std::string_view subject, const std::function<int()>& command);
