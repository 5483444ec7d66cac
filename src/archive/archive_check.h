// Everything in an archive that would make unpacking it fail or lose a file,
// found entry by entry in directory order: what velarc's check reports, by
// the rules that unbindle follows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "archive/directory_entry.h"
#include "archive/verdict.h"
#include "platform/byte_file.h"

struct Finding {
    std::uint32_t index = 0; // counted from 0
    Verdict verdict;
    // With Problem::written_again: the later entry whose bytes the file keeps.
    std::uint32_t kept_from = 0;
    DirectoryEntry kept_from_entry;
};

// Walks the directory of `archive` (its length and claimed count known) and
// calls `found` for each entry with a problem. Two names write one file when
// Windows makes one file of them (file_key), as it does for the game, and on
// every system when they are equal; names that give no file (empty, of
// another folder, a folder, a Windows device) write none. Of the names seen,
// each file's last writer is kept, and no more.
// The walker's status: Status::ok unless a read failed.
Status check_archive(ByteFile& archive, std::uint64_t length, std::uint32_t count,
                     const std::function<void(const DirectoryEntry&, const Finding&)>& found);
