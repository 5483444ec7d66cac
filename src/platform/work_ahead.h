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
#include <vector>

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
