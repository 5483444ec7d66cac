// Every entry point of the C API runs its work through guarded(), so that no
// C++ exception crosses into C: running out of memory is VELARC_NO_MEMORY,
// and any other exception (a thread that the system would not start) is a
// failure told as VELARC_IO_ERROR.
#pragma once

#include <exception>
#include <new>
#include <string>

#include "capi/messages.h"
#include "velarc.h"

// Tells `text` on `messages` (none: NULL) when there is memory for it.
inline void tell_if_possible(Messages* messages, const std::string& subject, const char* text) noexcept
{
    if (messages == nullptr)
        return;
    try {
        messages->tell(subject + ": " + text);
    } catch (const std::bad_alloc&) {
        return; // the earlier message stays; the status tells the rest
    }
}

template <typename Work>
velarc_status guarded(Messages* messages, const std::string& subject, Work work) noexcept
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        tell_if_possible(messages, subject, "out of memory");
        return VELARC_NO_MEMORY;
    } catch (const std::exception& failure) {
        tell_if_possible(messages, subject, failure.what());
        return VELARC_IO_ERROR;
    } catch (...) {
        tell_if_possible(messages, subject, "failed");
        return VELARC_IO_ERROR;
    }
}
