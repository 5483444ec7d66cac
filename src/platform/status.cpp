#include "platform/status.h"

std::string status_text(Status status)
{
    switch (status) {
    case Status::file_not_found: return "File not found";
    case Status::invalid_filename: return "Invalid filename";
    case Status::too_many_open_files: return "Too many open files";
    case Status::access_denied: return "File access denied";
    case Status::short_read: return "Read beyond end of file";
    case Status::short_write: return "Disk full";
    default: return "I/O error " + std::to_string(static_cast<int>(status));
    }
}
