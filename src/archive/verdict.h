// What can be wrong with an archive's entry, for unpacking it into a file of
// the current folder, on Linux or on Windows. Each tool decides what each
// problem means to it: a status and place code, or a message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "archive/directory_entry.h"

enum class Problem : std::uint8_t {
    empty_name,          // no file: unpacking writes the data to standard output
    names_other_folder,  // holds "/", "\" or ":"
    names_folder,        // "." or ".."
    control_bytes,       // a byte below 0x20, or 0x7F
    windows_device,      // CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-COM9 or LPT1-LPT9, the digit also a
                         // superscript 1, 2 or 3 (B9, B2, B3 in the code page), with any extension
    windows_character,   // holds one of < > " | ? *
    windows_trailing,    // ends with a dot or a blank, which Windows drops
    offset_out_of_reach, // the data begin at 2^31 or later, where no position reaches
    data_past_end,       // the data run past the end of the archive
    reaches_archive,     // its file would be the archive itself
    written_again,       // a later entry writes the same file
};

// A set of problems; none for a sound entry.
class Verdict {
  public:
    bool has(Problem problem) const { return (bits_ & bit(problem)) != 0; }
    bool sound() const { return bits_ == 0; }
    void add(Problem problem) { bits_ |= bit(problem); }
    Verdict& operator|=(const Verdict& other)
    {
        bits_ |= other.bits_;
        return *this;
    }
    friend bool operator==(const Verdict&, const Verdict&) = default;

  private:
    static std::uint32_t bit(Problem problem) { return std::uint32_t{1} << static_cast<unsigned>(problem); }
    std::uint32_t bits_ = 0;
};

// The bytes that put a name in another folder, on Linux or on Windows
// (Problem::names_other_folder), and those that Windows refuses in a file
// name (Problem::windows_character).
inline constexpr std::string_view folder_separators = "/\\:";
inline constexpr std::string_view windows_refused_bytes = "<>\"|?*";

// The first byte of `name` that is one of `bytes`; empty when none is.
std::string_view first_byte_of(std::string_view name, std::string_view bytes);

// What the name alone tells, as decode_name_field gives it.
Verdict name_verdict(std::string_view name);

// What the entry's offset and size tell in an archive of `archive_length` bytes.
// No bytes are read for an empty entry, wherever its offset points.
Verdict data_verdict(const DirectoryEntry& entry, std::uint64_t archive_length);

// Both of the above.
Verdict entry_verdict(const DirectoryEntry& entry, std::uint64_t archive_length);

// The file that a name gives on Windows, where the game reads its archives:
// names that differ only in the case of letters (ASCII and the Western code
// page's) or in trailing dots and blanks give one file. Two names with the
// same key write one file there.
std::string file_key(std::string_view name);

// A letter as Windows' Western code page (1252) upper-cases it, as the NT
// search and file_key see it: a-z, à-þ but ÷, š, œ, ž and ÿ; every other
// byte as it is.
char code_page_upper(char c);
