// An archive's directory, read through its byte file in pieces as their turn
// comes, so that memory stays the same whatever count the archive claims.
// The file is any ByteReader: the system's byte file, or bytes in memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "archive/byte_reader.h"
#include "archive/directory_codec.h"
#include "archive/directory_entry.h"
#include "archive/verdict.h"

template <ByteReader File> class DirectoryWalker {
  public:
    // `archive` is open; `archive_length` is its length and `count` what its
    // first four bytes claim.
    DirectoryWalker(File& archive, std::uint64_t archive_length, std::uint32_t count)
        : archive_(archive), archive_length_(archive_length), count_(count),
          held_(static_cast<std::uint32_t>(std::min<std::uint64_t>(
              count, archive_length < entry_count_size
                         ? 0
                         : (archive_length - entry_count_size) / sizeof(DirectoryEntry)))),
          piece_(std::min(held_, piece_entries))
    {
    }

    std::uint32_t count() const { return count_; }
    // The entries that the archive has room for: the count, or fewer when
    // the directory runs past the archive's end.
    std::uint32_t held() const { return held_; }
    bool whole() const { return held_ == count_; }

    // Moves to the next held entry, reading its piece when it begins one.
    // False after the last, or when a read fails: status() tells which.
    bool advance()
    {
        if (status_ != ReadStatus<File>{} || next_ == held_)
            return false;
        if (next_ % piece_entries == 0) {
            const auto entries = std::span(piece_).first(std::min<std::size_t>(piece_.size(), held_ - next_));
            status_ = file_seek(archive_, static_cast<std::int64_t>(first_data_offset(next_)));
            if (status_ == ReadStatus<File>{})
                status_ = read_entries(archive_, entries);
            if (status_ != ReadStatus<File>{})
                return false;
        }
        ++next_;
        return true;
    }
    ReadStatus<File> status() const { return status_; }

    // The entry that advance() moved to, counted from 0, and what its name,
    // offset and size tell.
    std::uint32_t index() const { return next_ - 1; }
    const DirectoryEntry& entry() const { return piece_[(next_ - 1) % piece_.size()]; }
    Verdict verdict() const { return verdict_of(entry()); }

    // The entries after the current one that the piece in memory holds: those
    // that advance() moves to next without reading.
    std::span<const DirectoryEntry> ahead() const
    {
        const std::uint32_t current = next_ - 1;
        const std::uint32_t piece_start = current - current % piece_entries;
        const auto piece_end = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(held_, std::uint64_t{piece_start} + piece_entries));
        return std::span(piece_).subspan(current % piece_entries + 1, piece_end - current - 1);
    }
    Verdict verdict_of(const DirectoryEntry& entry) const { return entry_verdict(entry, archive_length_); }

  private:
    // A few reads for a large directory, and under 100 KB of memory.
    static constexpr std::uint32_t piece_entries = 4096;

    File& archive_;
    std::uint64_t archive_length_;
    std::uint32_t count_;
    std::uint32_t held_;
    std::uint32_t next_ = 0;
    ReadStatus<File> status_{};
    std::vector<DirectoryEntry> piece_;
};
