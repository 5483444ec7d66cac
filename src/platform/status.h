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
    sharing_violation = 32, // also a file that must not be cut while it is read
    file_exists = 80,       // an exclusive create found the name taken
    invalid_parameter = 87,
    short_read = 100,  // fewer bytes arrived than asked for
    short_write = 101, // fewer bytes were taken than given
    disk_full = 112,
    position_out_of_range = 131, // outside 0 to 2^31 - 1, which a position cannot leave
    not_positionable = 132,      // a console or a pipe
    file_too_large = 223,
    no_data = 232, // a pipe without data now, or without a reader
    device_error = 1117,
};

// The second line of the failure report without its final dot: a text of
// its own for the commonest statuses, "I/O error N" for every other.
std::string status_text(Status status);
