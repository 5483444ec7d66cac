// Files that a program keeps beside its work, named and renamed by it: a
// temporary file that an interrupt removes until it is renamed into place,
// a hard link where the file system allows one, an atomic rename over an
// existing name, removal of a file or an empty folder, and flushing a file
// and its folder to disk, so that a rename outlasts a power cut.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/byte_file.h"
#include "platform/status.h"

// Creates the file that `file` is bound to as file_create_new does, on the
// process's list of temporary files: an interrupt (SIGINT, SIGTERM, SIGHUP;
// Ctrl-C, Ctrl-Break, a console's close) removes it before the process ends,
// until file_rename gives it another name or file_remove removes it. Not
// recorded in the run's status.
Status file_create_temporary(ByteFile& file);

// A second name `name` for the file `existing`; file_exists when `name` is
// taken, not_supported (or the system's own status) where the file system
// has no hard links.
Status file_hard_link(const std::string& existing, const std::string& name);
// `from` takes `to`'s place in one step, replacing a file there; a temporary
// file of either name is then none.
Status file_rename(const std::string& from, const std::string& to);
// Removes the file `name`, a temporary file too; ok when nothing is there.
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

// What tells a kept file unchanged without reading it: which file it is
// (device and inode; volume and file index on Windows) and when its bytes
// last changed, in nanoseconds since 1970. A rename keeps both.
struct FileStamp {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    std::int64_t modified = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// The open file's stamp; nothing where the system cannot tell it.
std::optional<FileStamp> file_stamp(ByteFile& file);
