// What the velarc commands share: an archive's directory read from its file,
// entries and names shown in messages, reports on standard error, and the
// copying of data in pieces.
#pragma once

#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/directory_entry.h"

inline constexpr int exit_ok = 0;
inline constexpr int exit_problems = 1; // problems found, or some entries failed
inline constexpr int exit_unusable = 2; // a usage error, or an archive that cannot be read at all

struct ArchiveDirectory {
    std::uint64_t length = 0;            // of the whole archive, in bytes
    std::uint32_t count = 0;             // as the archive's first four bytes claim
    std::vector<DirectoryEntry> entries; // the first `count`, or as many as the archive holds
    bool whole() const { return entries.size() == count; }
};

// Opens `archive` into `in` and reads its count and directory, never more.
// Reports and gives nothing when the archive is no file, cannot be read, or
// is too short to hold a count.
std::optional<ArchiveDirectory> read_directory(const std::string& archive, std::ifstream& in);

// "directory: ..." for a directory that does not fit in the archive.
std::string cut_directory(const ArchiveDirectory& directory);

bool data_inside(const DirectoryEntry& entry, std::uint64_t archive_length);

// A decoded name as a line of text shows it: "\" as "\\", every byte outside
// 0x20-0x7E as "\xhh".
std::string shown_name(std::string_view name);
// The shown name in double quotes, a '"' in it shown as "\"".
std::string in_quotes(std::string_view name);
// `entry K "NAME"`, K counted from 1.
std::string entry_label(std::size_t index, const DirectoryEntry& entry);
// The name with ASCII letters upper-cased.
std::string folded(std::string_view name);

// "velarc: SUBJECT: WHAT" on standard error.
void report(std::string_view subject, std::string_view what);
// Why the last file operation failed, in the system's words.
std::string system_reason();

// Copies `size` bytes at the current positions, in pieces of bounded size.
// False when fewer could be read or written.
bool copy_bytes(std::istream& from, std::ostream& to, std::uint64_t size);
// Copies the entry's data from the archive `in`, whatever an earlier read left.
bool copy_entry(std::istream& in, const DirectoryEntry& entry, std::ostream& to);
