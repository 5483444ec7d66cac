// The C API's own answers: the statuses' names, the version and the default threads.
#include "platform/work_ahead.h"
#include "velarc.h"

extern "C" {

// Takes an int rather than the enum, so that a caller may pass any number. The names are string
// literals: they last as long as the program and are not to be freed.
const char* velarc_status_name(int status)
{
    switch (status) {
    case VELARC_OK: return "VELARC_OK";
    case VELARC_PROBLEMS: return "VELARC_PROBLEMS";
    case VELARC_REFUSED: return "VELARC_REFUSED";
    case VELARC_CANCELLED: return "VELARC_CANCELLED";
    case VELARC_NO_MEMORY: return "VELARC_NO_MEMORY";
    case VELARC_NOT_FOUND: return "VELARC_NOT_FOUND";
    case VELARC_RANGE: return "VELARC_RANGE";
    case VELARC_LOCKED: return "VELARC_LOCKED";
    case VELARC_MISUSE: return "VELARC_MISUSE";
    case VELARC_SHORT_BUFFER: return "VELARC_SHORT_BUFFER";
    case VELARC_IO_ERROR: return "VELARC_IO_ERROR";
    case VELARC_NAME_REFUSED: return "VELARC_NAME_REFUSED";
    case VELARC_GAME_CHANGED: return "VELARC_GAME_CHANGED";
    case VELARC_NOT_AN_ARCHIVE: return "VELARC_NOT_AN_ARCHIVE";
    }
    // Reached by each number without a case above, so the result is not NULL.
    return "VELARC_UNKNOWN";
}

const char* velarc_version(void)
{
    return VELARC_VERSION;
}

// A caller has to ask for this number and pass it on: the commands take 0 jobs as 1, not as this
// default.
unsigned velarc_default_threads(void)
{
    return default_threads();
}

} // extern "C"
