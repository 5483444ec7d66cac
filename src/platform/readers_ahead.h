// Readers ahead of a tool's thread: worker threads open the files that the
// tool will copy and read them whole, in its order, into one ring of bytes,
// from which the tool's thread writes them, strictly in order, while it
// tells everything that the user sees. The ring holds what the files of one
// window hold, at most ring_bytes: each file offered takes its size there
// (a file given no size is measured a window before, by a reader). A file
// that a reader does not take (a larger one, no plain file, or one that the
// tool keeps to itself) or cannot read whole ends the readers: the tool's
// thread then opens and copies it and the rest itself, and meets whatever
// fails in its own turn, as on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/byte_file.h"
#include "platform/file_jobs.h"
#include "platform/work_ahead.h"

struct FileAhead {
    std::string path;
    // As the tool found it: a reader reads exactly these bytes, from a file
    // opened as file_open_existing opens it, and none of standard output's
    // file. None: a reader opens the file for reading alone, measures it
    // and reads it whole (WholeFileReading).
    std::optional<std::uint64_t> size;
    bool own = false; // the tool's to copy itself
};

class ReadersAhead {
  public:
    // How far readers may be ahead, in files and in bytes, and the largest
    // file that they read: the game's own limit.
    static constexpr std::size_t window = 64;
    static constexpr std::size_t ring_bytes = std::size_t{1} << 20;
    static constexpr std::uint64_t largest = 276004;

    // Reads `files` ahead on `workers` threads. `joined`: files that follow
    // one another in the ring come as one run. `written`, open, wherever a
    // file's size is not given: the file that the tool writes, which a file
    // measured as it is read never is.
    ReadersAhead(std::vector<FileAhead> files, unsigned workers, bool joined, ByteFile* written = nullptr);
    ~ReadersAhead();
    ReadersAhead(const ReadersAhead&) = delete;
    ReadersAhead& operator=(const ReadersAhead&) = delete;
    bool ready() const { return crew_.workers() > 0; }

    // Files read whole that follow one another in the ring.
    struct Run {
        std::span<const std::byte> bytes;
        std::size_t files = 0;
    };
    // Offers the files after `index`, the current one, while they fit; then
    // file `index`, read whole, with the files after it that readers have
    // read whole already and that follow it in the ring, where files are
    // joined. None when the readers have ended, and the file is the tool's.
    std::optional<Run> run_from(std::size_t index);

    // The tool has written file `index`: its bytes are free again.
    void written(std::size_t index);

    // For a tool that copies one file at a time: the bytes of the next file,
    // `path`, when a reader has read it whole; the file before is written.
    // None when the file is the tool's; one out of the order given ends the
    // readers.
    std::optional<std::span<const std::byte>> next(const std::string& path);

  private:
    // A file in the ring.
    struct Reading {
        std::size_t begin = 0; // in the ring
        std::size_t size = 0;  // the room taken, then the bytes read
        std::size_t held = 0;  // of the ring, with what was left at its end before the file
        Status status = Status::ok;
    };
    void offer_ahead(std::size_t index);
    void read(std::size_t job);
    void end();
    // How many files before its read a reader measures a file given no size.
    static constexpr std::size_t measured_before = window - 1;
    static std::vector<std::optional<std::size_t>> rooms_of(const std::vector<FileAhead>& files);
    std::size_t ring_size() const;

    std::vector<FileAhead> files_;
    // By file, the room that it takes in the ring; none for a file that no
    // reader takes, and for one that is still to be measured.
    std::vector<std::optional<std::size_t>> rooms_;
    bool joined_;
    // A file that takes the progress lines is read in the tool's turn.
    StandardOutputFile output_;
    std::optional<WholeFileReading> measured_;
    std::size_t ring_size_;
    std::unique_ptr<std::byte[]> ring_;
    std::vector<Reading> slots_;
    std::vector<std::intptr_t> opened_; // by file, in turn: the files opened ahead, -1 for none
    std::size_t offered_ = 0;           // the files below it are offered
    std::size_t next_byte_ = 0;         // where the next file's bytes go in the ring
    std::size_t held_ = 0;              // the ring's bytes that offered files hold
    std::size_t taken_ = 0;             // next(): the files below it are the tool's
    bool ended_ = false;
    WorkAhead crew_; // last: its threads end before what they use goes
};
