// A system call that a signal interrupted is made again.
#pragma once

#include <cerrno>

namespace sys {

template <typename Call> auto retry_interrupted(Call call)
{
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}

} // namespace sys
