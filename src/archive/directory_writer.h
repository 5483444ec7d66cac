// A new archive's count and directory, written through its byte file in
// pieces as they fill, so that memory stays the same however many entries
// it has, with the entries' data laid out end to end in directory order
// (lay_out): the writer tells where each entry's data begin, its caller
// writes them. The file is any ByteWriter: the system's byte file, or bytes
// in memory; with the data after the directory, a file that only writes
// forward will do. Every new archive is written through it:
//
//     if (!archive_fits(count, data_size)) refuse with too_large_message;
//     DirectoryWriter directory(archive, count);
//     directory.begin(order);
//     for (each entry) {
//         (data first: write its data at directory.data_end())
//         directory.add(name, size);
//     }
//     directory.finish();
//     (directory first: write the data, in order, where the directory ends)
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "archive/byte_reader.h"
#include "archive/directory_codec.h"
#include "archive/directory_entry.h"
#include "archive/layout.h"

enum class DataOrder : std::uint8_t {
    // Every size is known first: the directory goes out whole, and the data
    // follow it; the writer never seeks.
    after_directory,
    // A size is known once its entry's data are written: zero bytes hold the
    // directory's place, and each piece goes to its place once it is full.
    before_directory,
};

template <ByteWriter File> class DirectoryWriter {
  public:
    // An archive of `count` entries into `archive`, which stands at position
    // 0; archive_fits(count) must hold.
    DirectoryWriter(File& archive, std::uint32_t count)
        : archive_(archive), count_(count), data_end_(first_data_offset(count))
    {
        piece_.reserve(std::min(count, piece_entries));
    }

    // Writes the count, and for data written before the directory the zero
    // bytes that hold its place.
    WriteStatus<File> begin(DataOrder order)
    {
        order_ = order;
        WriteStatus<File> status = write_count(archive_, count_);
        if (order == DataOrder::after_directory)
            return status;
        piece_.resize(std::min(count_, piece_entries));
        for (std::uint32_t left = count_; status == WriteStatus<File>{} && left > 0;) {
            const auto some = std::min<std::size_t>(left, piece_.size());
            status = write_entries(archive_, std::span(piece_).first(some));
            left -= static_cast<std::uint32_t>(some);
        }
        piece_.clear();
        return status;
    }

    // The next entry, of `size` bytes at data_end(): at most room() of them.
    // A piece that it fills goes to its place in the directory.
    WriteStatus<File> add(const NameField& name, std::uint32_t size)
    {
        piece_.push_back({name, 0, size});
        data_end_ = lay_out(std::span(piece_).last(1), data_end_);
        ++added_;
        return piece_.size() < piece_entries ? WriteStatus<File>{} : write_piece();
    }

    // Writes the last piece: the directory is whole once `count` entries
    // are added.
    WriteStatus<File> finish() { return piece_.empty() ? WriteStatus<File>{} : write_piece(); }

    // Where the data of the next entry begin: after the directory and the
    // data of the entries before.
    std::uint64_t data_end() const { return data_end_; }
    // The most bytes that the next entry may have.
    std::uint64_t room() const { return archive_length_limit - 1 - data_end_; }

  private:
    // A few writes for a large directory, and under 100 KB of memory.
    static constexpr std::uint32_t piece_entries = 4096;

    // With the directory first, its pieces follow each other from the count
    // on; with the data first, each goes back to its place.
    WriteStatus<File> write_piece()
    {
        WriteStatus<File> status{};
        if (order_ == DataOrder::before_directory)
            status =
                file_seek(archive_, static_cast<std::int64_t>(first_data_offset(added_ - piece_.size())));
        if (status == WriteStatus<File>{})
            status = write_entries(archive_, piece_);
        piece_.clear();
        return status;
    }

    File& archive_;
    std::uint32_t count_;
    DataOrder order_ = DataOrder::after_directory;
    std::uint32_t added_ = 0;
    std::uint64_t data_end_;
    std::vector<DirectoryEntry> piece_; // the entries added since the last piece went out
};
