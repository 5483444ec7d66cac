// How velarc tells what it found: names as messages show them,
// one message per problem that an entry can have (the same in every
// command), and the reasons of failed file operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "archive/directory_entry.h"
#include "archive/verdict.h"
#include "engine/outcome.h"
#include "platform/status.h"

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

// The running command's usage line, e.g. "velarc update ARCHIVE DIR", for
// the messages that see a mistake in the command line; set once the command
// is known.
void set_usage(std::string usage);
// Reports a path that names the other kind from the one the command takes,
// with the command's usage line: "a folder, not a file (velarc ...)" when
// `folder` is true, "a file, not a folder (velarc ...)" when it is false.
void report_wrong_kind(Events& events, std::string_view path, bool folder);
// Whether `path` names a folder; when it does not, reports it as a file, not
// a folder (report_wrong_kind), or as "no such folder".
bool folder_given(Events& events, const std::string& path);
// Reports that the file `name` could not be opened and positioned for
// reading: "no such file", a folder as report_wrong_kind says it, "a device,
// not a file", "not a file" (a pipe), or "cannot read it: REASON".
void report_unreadable(Events& events, std::string_view name, Status status);
// Why a file operation failed, short and in lower case: "no such file",
// "permission denied", "disk full", ...: the platform's status_reason, one
// table for every system.
std::string reason(Status status);
