// Files that a program keeps beside its work, named and renamed by it: a
// hard link where the file system allows one, an atomic rename over an
// existing name, removal of a file or an empty folder, and flushing a file
// and its folder to disk, so that a rename outlasts a power cut.
#pragma once

#include <string>

#include "platform/byte_file.h"
#include "platform/status.h"

// A second name `name` for the file `existing`; file_exists when `name` is
// taken, not_supported (or the system's own status) where the file system
// has no hard links.
Status file_hard_link(const std::string& existing, const std::string& name);
// `from` takes `to`'s place in one step, replacing a file there.
Status file_rename(const std::string& from, const std::string& to);
// Removes the file `name`; ok when nothing is there.
Status file_remove(const std::string& name);
// Removes the empty folder `name`; ok when nothing is there.
Status folder_remove(const std::string& name);
// Flushes the open file's bytes to the disk.
Status file_flush(ByteFile& file);
// Starts writing the open file's bytes to the disk and returns at once,
// where the system can, so that a flush later waits less.
void file_start_flush(ByteFile& file);
// Flushes the folder that holds `name`, where the system can.
void folder_flush_of(const std::string& name);
