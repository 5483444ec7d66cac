// What went wrong on a handle of the C API, as text: the message of each
// thread's last failed call, so that threads that share a handle each read
// their own. A thread's text stays where it is until that thread's next
// failure on the handle, whatever other threads do.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/thread_lock.h"

class Messages {
  public:
    // The calling thread's message becomes `text`.
    void tell(std::string text);
    // The calling thread's last message; "" when it has none.
    const char* last() const;

  private:
    mutable ThreadLock lock_;
    std::map<std::uint64_t, std::string> texts_; // by this_thread(); a map's elements stay where they are
};
