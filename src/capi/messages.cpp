/*
 * Keeps one text per thread in a map behind one lock, so a thread replaces and reads only its own.
 */
#include "capi/messages.h"

void Messages::tell(std::string text)
{
    const HeldLock held(lock_);
    texts_[this_thread()] = std::move(text);
}

const char* Messages::last() const
{
    const HeldLock held(lock_);
    const auto found = texts_.find(this_thread());
    return found == texts_.end() ? "" : found->second.c_str();
}
