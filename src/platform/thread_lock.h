// A lock for what several threads of a program share, over the backend's
// own (the Windows tool chain's C++ library has no std::mutex), and the
// calling thread's identity.
#pragma once

#include <cstdint>
#include <memory>

namespace sys {
struct Lock;
} // namespace sys

class ThreadLock {
  public:
    ThreadLock();
    ThreadLock(const ThreadLock&) = delete;
    ThreadLock& operator=(const ThreadLock&) = delete;

  private:
    friend class HeldLock;
    std::unique_ptr<sys::Lock, void (*)(sys::Lock*)> lock_;
};

// Holds the lock from its making to its end.
class HeldLock {
  public:
    explicit HeldLock(ThreadLock& lock);
    ~HeldLock();
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

  private:
    ThreadLock& lock_;
};

// The calling thread's number, unlike that of every other thread that the
// process ever ran.
std::uint64_t this_thread();
