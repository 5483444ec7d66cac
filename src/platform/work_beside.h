// Work that runs beside the caller's on a thread of its own, such as
// hashing one file while another is written; the caller waits for it before
// it uses what the work gives. Where no thread can be started (and on
// Windows), the work runs at once, in the caller's thread.
#pragma once

#include <cstdint>
#include <functional>

class WorkBeside {
  public:
    explicit WorkBeside(std::function<void()> work);
    WorkBeside(const WorkBeside&) = delete;
    WorkBeside& operator=(const WorkBeside&) = delete;
    ~WorkBeside(); // waits for the work

    // Returns once the work is done.
    void wait();

  private:
    static void run(void* beside);

    std::function<void()> work_;
    std::intptr_t thread_ = 0;
    bool running_ = false;
};
