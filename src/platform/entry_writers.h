// Writers beside a tool's own thread: they create and fill the files of the
// entries ahead of it, each only where no file has the name yet, while the
// tool's thread prints what the user sees and does every check in its turn.
// The tool offers its entries' files as jobs 0, 1, 2, ... in its own order,
// then takes each job in its turn: a file that a writer made whole is done;
// any other is the tool's own to do.
//
// Nothing the tool's thread does with files runs beside the writers unless
// the writers leave the file alone: a name that exists already, or a job
// offered as the tool's own. Nor do two jobs of one file on Windows (names
// of one file_key, such as r.txt and R.TXT) run at once, as the later's
// file would then be made beside the earlier's where the system does not
// stop it (Wine's exclusive creations of both may succeed): the tool offers
// the later as its own, or not at all. Ending the writers removes every file that they
// made for a job that the tool has not taken, so the folder then holds what
// one thread leaves there; so does an interrupt that ends the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/game_piece.h"
#include "platform/byte_file.h"
#include "platform/file_jobs.h"
#include "platform/work_ahead.h"

class EntryWriters {
  public:
    // How far writers may be ahead, in jobs, and the largest entry that a
    // writer copies: the game's own limit, so that their buffers stay small.
    static constexpr std::size_t window = made_file_slots;
    static constexpr std::uint32_t largest = game_piece_size;

    // `threads` writers reading from `archive`, open.
    EntryWriters(ByteFile& archive, unsigned threads);
    ~EntryWriters(); // end()
    EntryWriters(const EntryWriters&) = delete;
    EntryWriters& operator=(const EntryWriters&) = delete;

    bool ready() const { return archive_.open() && crew_.workers() > 0; }

    // The jobs offered so far, and whether another fits in the window while
    // the tool's thread is at job `current`.
    std::size_t offered() const { return offered_; }
    bool room(std::size_t current) const { return offered_ + 1 < current + window; }

    // Whether a job offered and not taken yet is of the file `key`, the
    // file_key of its name.
    bool holds(const std::string& key) const;

    // Offers the next job: the file `path`, of the name whose file_key is
    // `key`, with the `size` bytes (at most `largest`) at `offset` of the
    // archive. `path` empty: a job that no writer does, the tool's own.
    void offer(std::string path, std::string key, std::uint32_t offset, std::uint32_t size);
    // The jobs offered may start.
    void start() { crew_.offer(offered_); }

    enum class Turn : std::uint8_t {
        made,  // a writer made the file whole
        left,  // the tool's to do: a file had the name, or the job was its own
        ended, // a writer failed: the writers have ended, and the job is the tool's
    };
    // Job `job`, the one after the last taken, offered or not (then ended).
    Turn take(std::size_t job);

    // Stops the writers and removes the files that they made for the jobs
    // not taken yet. Whether it removed any.
    bool end();

  private:
    struct Writing {
        std::string path;
        std::string key;
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
        Status status = Status::ok; // of the writer's work; file_exists: none made
        bool made = false;          // the file exists, also when the writer failed later
    };
    void write(std::size_t job, unsigned worker);

    SharedReading archive_;
    std::vector<Writing> slots_;
    std::vector<std::unique_ptr<std::byte[]>> buffers_; // one per writer, and the tool's thread's
    std::vector<HeldPiece> pieces_;                     // of the archive, in each writer's buffer
    WorkAhead crew_;
    std::size_t offered_ = 0; // the jobs below it are offered
    std::size_t taken_ = 0;   // the jobs below it are the tool's thread's
};
