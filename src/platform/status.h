// The I/O statuses that the tools report. A status is a Windows error code on
// every system, so that a report means the same wherever it was made; the
// backends translate their own codes into these, and a Windows backend passes
// the system's own code through, which may be any number.
#pragma once

#include <string>

enum class Status : int {
    ok = 0,
    file_not_found = 2,
    invalid_filename = 3, // also a path whose folder does not exist
    too_many_open_files = 4,
    access_denied = 5,
    invalid_handle = 6,
    not_enough_memory = 8,
    write_protected = 19,
    not_ready = 21,         // a drive without its disk, or gone
    sharing_violation = 32, // also a file that must not be cut while it is read
    lock_violation = 33,    // a part of the file that another program has locked
    not_supported = 50,
    network_path_not_found = 53,
    network_error = 59,
    file_exists = 80, // an exclusive create found the name taken
    invalid_parameter = 87,
    short_read = 100,  // fewer bytes arrived than asked for
    short_write = 101, // fewer bytes were taken than given
    disk_full = 112,
    bad_name = 123,              // a character or a form that file names cannot have
    position_out_of_range = 131, // outside 0 to 2^31 - 1, which a position cannot leave
    not_positionable = 132,      // a console or a pipe
    path_too_long = 206,         // a path or a name longer than the system takes
    file_too_large = 223,
    no_data = 232, // a pipe without data now, or without a reader
    not_a_folder = 267,
    device_error = 1117,
};

// The second line of the failure report without its final dot: a text of
// its own for the commonest statuses, "I/O error N" for every other.
std::string status_text(Status status);

// Why an operation failed, short and in lower case, for messages to people:
// "permission denied", "the disk is write-protected". Each named status above
// has its text, and the backend maps every code of the system that means the
// same onto it (a full disk and a full quota both read "disk full"); any
// other status reads as the system's own message for it, or as status_text
// where the system has none.
std::string status_reason(Status status);
