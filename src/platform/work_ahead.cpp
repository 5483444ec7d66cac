#include "platform/work_ahead.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "system.h"

unsigned default_threads()
{
    constexpr unsigned most_by_default = 8;
    return std::min(sys::processors_available(), most_by_default);
}

unsigned tool_threads()
{
    if (const char* setting = std::getenv("BINDLE_THREADS")) {
        const std::string_view text = setting;
        unsigned threads = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), threads);
        if (error == std::errc() && end == text.data() + text.size() && threads >= 1 &&
            threads <= most_threads)
            return threads;
    }
    return default_threads();
}

WorkAhead::WorkAhead(unsigned workers, std::size_t window, Job job)
    : job_(std::move(job)), window_(window), lock_(sys::new_lock(), sys::delete_lock),
      job_ready_(sys::new_condition(), sys::delete_condition),
      job_done_(sys::new_condition(), sys::delete_condition), done_(window)
{
    workers_.reserve(workers);
    for (unsigned k = 0; k < workers; ++k) {
        workers_.push_back({this, k});
        std::intptr_t thread = -1;
        if (!sys::start_thread(work, &workers_.back(), thread))
            break;
        threads_.push_back(thread);
    }
}

WorkAhead::~WorkAhead()
{
    stop();
}

void WorkAhead::work(void* worker)
{
    const auto* self = static_cast<Worker*>(worker);
    self->crew->run(self->index);
}

void WorkAhead::run(unsigned worker)
{
    while (!stopping_.load()) {
        std::size_t job = next_.load();
        if (job < limit_.load()) {
            if (!next_.compare_exchange_weak(job, job + 1))
                continue;
            job_(job, worker);
            done_[job % window_].store(job + 1);
            if (const std::size_t awaiting = awaiting_.load(); awaiting != 0 && job + 1 >= awaiting) {
                sys::acquire(lock_.get());
                sys::wake_one(job_done_.get());
                sys::release(lock_.get());
            }
            continue;
        }
        sys::acquire(lock_.get());
        ++idle_;
        while (startable() == 0 && !stopping_.load())
            sys::wait(job_ready_.get(), lock_.get());
        --idle_;
        // Jobs more for an idle worker: each wakes the next.
        if (idle_ > 0 && startable() > 1)
            sys::wake_one(job_ready_.get());
        sys::release(lock_.get());
    }
}

void WorkAhead::set_limit()
{
    limit_.store(std::min(offered_, awaited_ + window_));
}

void WorkAhead::offer(std::size_t end)
{
    sys::acquire(lock_.get());
    awaited_ = last_awaited_;
    offered_ = std::max(offered_, end);
    set_limit();
    // Idle workers wake for a batch of jobs, not for each: a wake-up takes
    // longer than many a small job. The batch is a quarter of what the tool
    // has offered and not yet awaited, which a tool that holds back large
    // jobs keeps small.
    const std::size_t ahead = offered_ - std::min(awaited_, offered_);
    if (idle_ > 0 && startable() >= std::max<std::size_t>(1, ahead / 4))
        sys::wake_one(job_ready_.get());
    sys::release(lock_.get());
}

void WorkAhead::await(std::size_t job)
{
    last_awaited_ = job;
    // Until a worker has done it, the tool's thread does the jobs that no
    // worker has begun, this one first: a worker's wake-up may take longer
    // than a job.
    while (done_[job % window_].load() != job + 1) {
        std::size_t next = next_.load();
        if (next >= limit_.load())
            break;
        if (next_.compare_exchange_weak(next, next + 1)) {
            job_(next, workers());
            done_[next % window_].store(next + 1);
        }
    }
    if (done_[job % window_].load() == job + 1)
        return;
    sys::acquire(lock_.get());
    awaited_ = job;
    set_limit();
    // Waiting: every job that may start is wanted now.
    if (idle_ > 0 && startable() > 0)
        sys::wake_one(job_ready_.get());
    // Woken once a batch more is done, not for each job: the wake-ups would
    // cost more than the jobs. The batch is a quarter of the jobs offered from
    // this one on, so that a tool that offers few at a time (as many as its
    // buffer holds) is woken for the job it needs.
    const std::size_t batch_end = job + std::max<std::size_t>(1, (offered_ - job) / 4);
    awaiting_.store(batch_end);
    // Done already, it wakes no one: then the job itself is waited for.
    if (done_[(batch_end - 1) % window_].load() == batch_end)
        awaiting_.store(job + 1);
    while (done_[job % window_].load() != job + 1) {
        sys::wait(job_done_.get(), lock_.get());
        awaiting_.store(job + 1);
    }
    awaiting_.store(0);
    sys::release(lock_.get());
}

void WorkAhead::stop()
{
    sys::acquire(lock_.get());
    stopping_.store(true);
    for (unsigned k = 0; k < idle_; ++k)
        sys::wake_one(job_ready_.get());
    sys::release(lock_.get());
    for (const std::intptr_t thread : threads_)
        sys::join_thread(thread);
    threads_.clear();
}
