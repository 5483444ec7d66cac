// Readers ahead of a new archive's writer: worker threads open the file
// sources that the writer will copy and read them whole, in its order, into
// memory bounded in files and bytes, while the writer's thread writes the
// archive and tells everything that the user sees. A file that a reader
// cannot read whole, and a large one, are left to the writer's thread,
// which opens and copies it itself in its turn and so meets and reports
// whatever fails exactly as on one thread.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/byte_file.h"
#include "platform/file_jobs.h"
#include "platform/work_ahead.h"

class FileReaders {
  public:
    // Reads `files` ahead on `workers` threads while the writer writes `out`.
    FileReaders(std::vector<std::string> files, unsigned workers, ByteFile& out);
    FileReaders(const FileReaders&) = delete;
    FileReaders& operator=(const FileReaders&) = delete;

    bool ready() const { return crew_.workers() > 0; }

    // The bytes of `file`, the next file source that the writer copies, when
    // a reader has read it whole: they stay until the next call. None when
    // the file is the writer's to open; one out of the order given ends the
    // readers.
    std::optional<std::span<const std::byte>> next(const std::string& file);

  private:
    struct Slot {
        std::unique_ptr<std::byte[]> bytes;
        std::size_t size = 0;
        Status status = Status::ok;
    };
    void read(std::size_t job);
    // Offers the files after the next one while the readers' bytes stay bounded.
    void offer_ahead();

    std::vector<std::string> files_;
    WholeFileReading reading_;
    std::vector<Slot> slots_;
    std::size_t next_ = 0;    // the file that the writer copies next
    std::size_t offered_ = 0; // the files below it are offered
    bool ended_ = false;
    WorkAhead crew_; // last: its threads end before what they use goes
};
