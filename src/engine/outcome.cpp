#include "engine/outcome.h"

#include <new>

Outcome guarded(Events& events, std::string_view subject, const std::function<Outcome()>& work)
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        // No work ends in an abort, not even for memory.
        events.message(subject, "out of memory");
        return Outcome::no_memory;
    }
}
