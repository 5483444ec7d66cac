// Work beside the caller's on Windows: run at once, in the caller's thread.
// The 32-bit programs' threads begin on a stack aligned to 4 bytes only,
// where the SHA extensions' 16-byte values would fault.
#include "platform/work_beside.h"

WorkBeside::WorkBeside(std::function<void()> work) : work_(std::move(work))
{
    work_();
}

WorkBeside::~WorkBeside() = default;

void WorkBeside::wait() {}
