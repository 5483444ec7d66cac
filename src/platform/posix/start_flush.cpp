// Starting a flush on POSIX: Linux's sync_file_range, alone in its file
// since <fcntl.h> with _GNU_SOURCE declares a struct file_handle.
#include <fcntl.h>

#include "system.h"

namespace sys {

void start_flush(Handle handle)
{
#ifdef __linux__
    ::sync_file_range(static_cast<int>(handle), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    static_cast<void>(handle);
#endif
}

} // namespace sys
