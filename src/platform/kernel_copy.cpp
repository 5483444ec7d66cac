/*
 * Tries copies inside the kernel until the system first refuses one; from then on both copy
 * functions answer declined without asking it.
 */
#include "kernel_copy.h"

#include <atomic>

namespace {

using Outcome = sys::KernelCopy::Outcome;

std::uint64_t threshold = kernel_copy_threshold;
// Set by the system's first refusal, for the rest of the process.
std::atomic<bool> refused{false};

sys::KernelCopy latched(sys::KernelCopy copied)
{
    // Callers see a refusal as declined; other outcomes pass unchanged and leave later copies to
    // be tried.
    if (copied.outcome == Outcome::refused) {
        refused.store(true);
        copied.outcome = Outcome::declined;
    }
    return copied;
}

} // namespace

void set_kernel_copy_threshold(std::uint64_t size)
{
    // Lifts an earlier refusal, so the next copy asks the system again.
    refused.store(false);
    threshold = size;
}

bool kernel_copy_wanted(std::uint64_t size)
{
    // Size alone decides, even after a refusal.
    return size >= threshold;
}

sys::KernelCopy kernel_copy(sys::Handle from, sys::Handle to, std::size_t size)
{
    return refused.load() ? sys::KernelCopy{Outcome::declined} : latched(sys::copy(from, to, size));
}

sys::KernelCopy kernel_copy_at(sys::Handle from, std::uint64_t offset, sys::Handle to, std::size_t size)
{
    return refused.load() ? sys::KernelCopy{Outcome::declined}
                          : latched(sys::copy_at(from, offset, to, size));
}
