// Everything in an archive that would make unpacking it fail or lose a file,
// found entry by entry in directory order: what velarc's check reports, by
// the rules that unbindle follows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "archive/byte_reader.h"
#include "archive/directory_entry.h"
#include "archive/directory_walker.h"
#include "archive/verdict.h"

// Whether the verdict's name gives a file: not empty, of no other folder,
// no folder, no Windows device.
bool names_a_file(const Verdict& verdict);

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
// The walker's status: success unless a read failed.

template <ByteReader File>
ReadStatus<File> check_archive(File& archive, std::uint64_t length, std::uint32_t count,
                               const std::function<void(const DirectoryEntry&, const Finding&)>& found)
{
    // The last entry that writes each file, so that the second walk knows
    // which entries a later one overwrites.
    struct LastWriter {
        std::uint32_t index = 0;
        DirectoryEntry entry;
    };
    std::unordered_map<std::string, LastWriter> last_writer;
    DirectoryWalker first(archive, length, count);
    while (first.advance())
        if (names_a_file(first.verdict()))
            last_writer[file_key(decode_name_field(first.entry().name))] = {first.index(), first.entry()};
    if (first.status() != ReadStatus<File>{})
        return first.status();

    DirectoryWalker second(archive, length, count);
    while (second.advance()) {
        Finding finding;
        finding.index = second.index();
        finding.verdict = second.verdict();
        if (names_a_file(finding.verdict)) {
            const LastWriter& last = last_writer.at(file_key(decode_name_field(second.entry().name)));
            if (last.index != finding.index) {
                finding.verdict.add(Problem::written_again);
                finding.kept_from = last.index;
                finding.kept_from_entry = last.entry;
            }
        }
        if (!finding.verdict.sound())
            found(second.entry(), finding);
    }
    return second.status();
}
