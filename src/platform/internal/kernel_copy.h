// From which size file_copy moves a file inside the kernel, and in how large
// pieces; and the one latch of the system's refusal. Private to the layer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "system.h"

// One copy_file_range of a few hundred KB takes longer than a read and a
// write of the same bytes. scripts/bench measures where the two meet ("kernel
// copy threshold"), against read and write in pieces of the copy buffer's
// size: on ext4, on the machine the tools were tuned on, copy_file_range was
// slower at every size measured, 1.36x at 1 MiB, 1.22x at 64 MiB and 1.3x
// for one file of 1.5 GiB. So the threshold lies where no file that an
// archive holds reaches, and the tools copy through the buffer; a file system
// that shares the blocks (XFS, Btrfs) may bring it down. The writers beside a
// tool's thread are another matter: their pieces are far smaller than the
// buffer, and an entry larger than a piece goes inside the kernel whole
// (SharedReading::write_new_file).
inline constexpr std::uint64_t kernel_copy_threshold = std::uint64_t{1} << 31;

// A file that large goes in pieces of this size: one call for all but the
// largest files, and each piece well inside what one call of the system moves.
inline constexpr std::uint64_t kernel_copy_piece = std::uint64_t{1} << 30;

// The unit tests copy every size inside the kernel (0) or none (a size that
// no file reaches), to send the same faults through both ways; the tools keep
// kernel_copy_threshold. Copies inside the kernel are tried again.
void set_kernel_copy_threshold(std::uint64_t size);
// Whether file_copy offers a copy of `size` bytes to the kernel first.
bool kernel_copy_wanted(std::uint64_t size);

// sys::copy and sys::copy_at until the system first refuses one: from then
// on every copy, on any thread, declines at once. A refusal itself comes
// back declined, so that the caller has one way on: its own copy.
sys::KernelCopy kernel_copy(sys::Handle from, sys::Handle to, std::size_t size);
sys::KernelCopy kernel_copy_at(sys::Handle from, std::uint64_t offset, sys::Handle to, std::size_t size);
