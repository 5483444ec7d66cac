// An archive's directory, read through its byte file in pieces as their turn
// comes, so that memory stays the same whatever count the archive claims.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "archive/directory_entry.h"
#include "archive/verdict.h"
#include "platform/byte_file.h"

class DirectoryWalker {
  public:
    // `archive` is open; `archive_length` is its length and `count` what its
    // first four bytes claim.
    DirectoryWalker(ByteFile& archive, std::uint64_t archive_length, std::uint32_t count);

    std::uint32_t count() const { return count_; }
    // The entries that the archive has room for: the count, or fewer when
    // the directory runs past the archive's end.
    std::uint32_t held() const { return held_; }
    bool whole() const { return held_ == count_; }

    // Moves to the next held entry, reading its piece when it begins one.
    // False after the last, or when a read fails: status() tells which.
    bool advance();
    Status status() const { return status_; }

    // The entry that advance() moved to, counted from 0, and what its name,
    // offset and size tell.
    std::uint32_t index() const { return next_ - 1; }
    const DirectoryEntry& entry() const { return piece_[(next_ - 1) % piece_.size()]; }
    Verdict verdict() const { return entry_verdict(entry(), archive_length_); }

    // The entries after the current one that the piece in memory holds: those
    // that advance() moves to next without reading.
    std::span<const DirectoryEntry> ahead() const;
    Verdict verdict_of(const DirectoryEntry& entry) const { return entry_verdict(entry, archive_length_); }

  private:
    ByteFile& archive_;
    std::uint64_t archive_length_;
    std::uint32_t count_;
    std::uint32_t held_;
    std::uint32_t next_ = 0;
    Status status_ = Status::ok;
    std::vector<DirectoryEntry> piece_;
};
