/*
 * Words a status in two ways. The report text looks at the status as it stands, while the reason
 * first folds it onto a named status and asks the system only about one that no case covers. The
 * system's message is trimmed to fit into a sentence, and if nothing is left of it the report text
 * serves instead.
 */
#include "platform/status.h"

#include <cctype>

#include "system.h"

std::string status_text(Status status)
{
    switch (status) {
    case Status::file_not_found: return "File not found";
    case Status::invalid_filename: return "Invalid filename";
    case Status::too_many_open_files: return "Too many open files";
    case Status::access_denied: return "File access denied";
    case Status::short_read: return "Read beyond end of file";
    case Status::short_write: return "Disk full";
    // Named statuses land here too: disk_full gives "I/O error 112", though its reason reads "disk
    // full".
    default: return "I/O error " + std::to_string(static_cast<int>(status));
    }
}

namespace {

// The system's message as a reason: without its final dot and line end, and
// begun in lower case unless its first word is an abbreviation.
std::string as_reason(std::string message)
{
    // With nothing but dots and blanks, the search gives npos, which plus one wraps to 0, so the
    // whole message goes.
    message.erase(message.find_last_not_of(". \r\n") + 1);
    const auto is_lower = [](char c) { return std::islower(static_cast<unsigned char>(c)) != 0; };
    // The second letter decides: "The disk" becomes "the disk", while "CRC error" stays. The size
    // test also keeps an emptied message from being indexed.
    if (message.size() > 1 && is_lower(message[1]))
        message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
    return message;
}

} // namespace

std::string status_reason(Status status)
{
    // Folding first lets several system codes share one text: on Windows, ERROR_HANDLE_DISK_FULL
    // and ERROR_DISK_FULL both arrive as disk_full.
    switch (sys::named_status(status)) {
    case Status::file_not_found: return "no such file";
    case Status::invalid_filename: return "no such folder, or a name the system refuses";
    case Status::too_many_open_files: return "too many open files";
    case Status::access_denied: return "permission denied";
    case Status::invalid_handle: return "the file is not open";
    case Status::not_enough_memory: return "out of memory";
    case Status::write_protected: return "the disk is write-protected";
    case Status::not_ready: return "the drive is not ready";
    case Status::sharing_violation: return "in use by another program";
    case Status::lock_violation: return "locked by another program";
    case Status::not_supported: return "not supported there";
    case Status::network_path_not_found: return "no such network path";
    case Status::network_error: return "a network error";
    case Status::file_exists: return "the name is taken";
    case Status::invalid_parameter: return "invalid argument";
    case Status::short_read: return "it ends sooner than its length said";
    case Status::short_write:
    case Status::disk_full: return "disk full";
    case Status::bad_name: return "a name the system refuses";
    case Status::position_out_of_range: return "a position of 2 GiB or more";
    case Status::not_positionable: return "not a plain file";
    case Status::path_too_long: return "the path is too long";
    case Status::file_too_large: return "file too large";
    case Status::no_data: return "nothing reads the pipe";
    case Status::not_a_folder: return "not a folder";
    case Status::device_error: return "input/output error";
    default: break;
    }
    const std::string message = as_reason(sys::system_message(status));
    return message.empty() ? status_text(status) : message;
}
