/*
 * Repeats partial writes until all bytes are taken; on failure `written` tells how many were.
 */
#include "write_all.h"

Status write_all(sys::Handle handle, std::span<const std::byte> bytes, std::size_t& written)
{
    written = 0;
    while (written < bytes.size()) {
        std::size_t taken = 0;
        if (const Status status = sys::write(handle, bytes.subspan(written), taken); status != Status::ok)
            return status;
        // Taking nothing would otherwise loop forever.
        if (taken == 0)
            return Status::short_write;
        written += taken;
    }
    return Status::ok;
}
