// Work ahead of a tool's one thread: worker threads do the jobs 0, 1, 2, ...
// in that order while the tool's thread takes their results in the same
// order and does everything that the user sees itself, so that the output
// stays that of one thread. What a job reads and writes in memory the tool
// keeps in a ring of as many slots as the window, job j's in slot j % window:
// the tool fills a slot before it offers the job, a worker fills it in the
// job, and the tool reads it once await() has returned.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/byte_file.h"
#include "platform/status.h"

namespace sys {
struct Lock;
struct Condition;
} // namespace sys

// The most threads that a tool is told to run on.
constexpr unsigned most_threads = 64;

// The threads that a tool runs on unless told: the processors available to
// the process, at most 8.
unsigned default_threads();

// The threads that bindle and unbindle run on: BINDLE_THREADS when it holds a
// whole number from 1 (the tool's own thread alone) to most_threads, else
// default_threads().
unsigned tool_threads();

class WorkAhead {
  public:
    // job(j, worker) runs on worker thread number `worker`, or on the tool's
    // thread as number workers() (see await). Starts up to `workers` threads,
    // fewer where the system starts no more.
    using Job = std::function<void(std::size_t job, unsigned worker)>;
    WorkAhead(unsigned workers, std::size_t window, Job job);
    ~WorkAhead(); // stop()
    WorkAhead(const WorkAhead&) = delete;
    WorkAhead& operator=(const WorkAhead&) = delete;

    unsigned workers() const { return static_cast<unsigned>(threads_.size()); }

    // The jobs below `end` may start; `end` is at most the window past the
    // job last awaited.
    void offer(std::size_t end);

    // Returns once job `job` is done, which is offered and follows the one
    // last awaited; meanwhile the tool's thread does jobs that no worker has
    // begun itself, this one first. The jobs before it are done with, and
    // their slots free again from the next offer on. Needs a worker.
    void await(std::size_t job);

    // Whether job `job`, offered, is done already, so that awaiting it
    // returns at once.
    bool done(std::size_t job) const { return done_[job % window_].load() == job + 1; }

    // No job starts any more; returns once the running ones are done. Then
    // the jobs below started() are done, and no other was begun.
    void stop();
    std::size_t started() const { return next_.load(); }

  private:
    static void work(void* worker);
    void run(unsigned worker);

    struct Worker {
        WorkAhead* crew;
        unsigned index;
    };
    // The jobs that may start now.
    std::size_t startable() const
    {
        const std::size_t next = next_.load();
        const std::size_t limit = limit_.load();
        return limit > next ? limit - next : 0;
    }
    void set_limit(); // under the lock

    Job job_;
    std::size_t window_;
    std::unique_ptr<sys::Lock, void (*)(sys::Lock*)> lock_;
    // Workers wait on the first for a job to start, the tool's thread on the
    // second for the job it awaits.
    std::unique_ptr<sys::Condition, void (*)(sys::Condition*)> job_ready_;
    std::unique_ptr<sys::Condition, void (*)(sys::Condition*)> job_done_;
    std::vector<Worker> workers_;
    std::vector<std::intptr_t> threads_;
    // By slot: 1 + the job last done in it. The tool's thread finds a job
    // done without the lock, and a worker wakes it only when it waits.
    std::vector<std::atomic<std::size_t>> done_;
    // The tool's thread waits to be woken by the worker that finishes a job
    // below this one, the job it awaits or a later one; 0: it does not wait.
    std::atomic<std::size_t> awaiting_{0};
    // Workers take jobs without the lock, below the limit: the offered ones,
    // at most the window past the job last awaited.
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> limit_{0};
    std::atomic<bool> stopping_{false};
    std::size_t offered_ = 0;
    std::size_t awaited_ = 0;      // the job last awaited, as the workers know it
    std::size_t last_awaited_ = 0; // the tool's thread's own, told the workers at each offer
    unsigned idle_ = 0;            // workers waiting for a job
};

// Jobs' work on files, beside a tool's own thread: none records a status in
// the run or moves a byte file that the tool's thread uses.

// The files that jobs make ahead of the tool's turn are held in slots, one
// for each job of a window: an interrupt removes the files held before the
// process ends, so that none is left of an entry after the tool's own.
inline constexpr std::size_t made_file_slots = 64;

// Standard output's file, as the tool's thread finds it before the jobs
// start, when it is a plain file: no job reads it ahead, since it holds the
// lines that the tool's thread has written so far and is still to write.
class StandardOutputFile {
  public:
    StandardOutputFile();
    // Whether the open file `handle` is it.
    bool is(std::intptr_t handle) const;

  private:
    std::uint64_t volume_ = 0;
    std::uint64_t index_ = 0;
    bool plain_ = false;
    bool unidentified_ = false; // a file that may be any: none is read ahead
};

// Reads the file `name` whole into `bytes`, opened for reading and writing as
// file_open_existing opens it, and closes it; short_read when it holds fewer,
// sharing_violation, unread, when it is `output`.
Status read_file_ahead(const std::string& name, std::span<std::byte> bytes, const StandardOutputFile& output);

// Opens `name` as read_file_ahead does, some files before its read, and asks
// the system to begin reading it into its cache, so that its read from the
// disk runs beside the reads of the files before it, in none of the tool's
// memory. Returns the open file, or -1 when it does not open (its read then
// opens it once more, and meets why).
std::intptr_t open_file_ahead(const std::string& name);
// Reads the file that open_file_ahead opened, as read_file_ahead does.
Status read_file_ahead(std::intptr_t opened, std::span<std::byte> bytes, const StandardOutputFile& output);
// Closes a file that open_file_ahead opened and that is not read.
void close_file_ahead(std::intptr_t opened);

// Files read whole on jobs while the tool's thread writes a file of its own,
// which none of them may be: its bytes are the tool's to tell as they stand
// when it comes to the file.
class WholeFileReading {
  public:
    // Identifies `written`, open, on the tool's thread.
    explicit WholeFileReading(ByteFile& written);

    // Where the file's `length` bytes go, with room for one byte more; false
    // when they have no room.
    using Room = std::function<bool(std::uint64_t length, std::span<std::byte>& bytes)>;

    // Opens `name` for reading alone, as file_open_for_reading opens it,
    // measures it, reads it whole into what `room` gives and closes it. Ok
    // only for a plain file that is not the written file under any name,
    // that `room` takes, and that ends at its length; what is no plain file
    // is not even opened.
    Status read(const std::string& name, const Room& room) const;

  private:
    Status read_open(std::intptr_t handle, const Room& room) const;

    std::uint64_t written_volume_ = 0;
    std::uint64_t written_index_ = 0;
    bool written_known_ = false;
};

// A thread's buffer for the bytes of a shared file, with the piece of the file
// that it holds: read whole, so that the next small entries that lie in it
// need no read of their own.
struct HeldPiece {
    std::span<std::byte> buffer;
    std::uint64_t offset = 0; // where the bytes held begin in the file
    std::size_t size = 0;     // the bytes held
};

// An open byte file that several threads read at offsets at once, through a
// handle of their own.
class SharedReading {
  public:
    explicit SharedReading(ByteFile& file);
    ~SharedReading();
    SharedReading(const SharedReading&) = delete;
    SharedReading& operator=(const SharedReading&) = delete;
    bool open() const { return open_; }

    // Creates `name` only where no file has the name (file_exists when one
    // has; a symbolic link there too), held in `slot` (below made_file_slots)
    // until keep_made_file or remove_made_file, and fills it with `size`
    // bytes from `offset` on, then closes it. `name` stays as it is while
    // held. Bytes that `piece` holds go through it, more go inside the kernel
    // where the system can. `made` tells whether the file was made, also
    // when a later step failed.
    Status write_new_file(std::size_t slot, const std::string& name, std::uint64_t offset, std::uint64_t size,
                          HeldPiece& piece, bool& made) const;

  private:
    std::intptr_t handle_ = -1;
    bool open_ = false;
    // Until the system refuses a copy inside the kernel between these files.
    mutable std::atomic<bool> kernel_copies_{true};
};

// The file that write_new_file made and holds in `slot` stays, or goes; the
// slot is free again.
void keep_made_file(std::size_t slot);
void remove_made_file(std::size_t slot);
