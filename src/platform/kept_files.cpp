/*
 * Passes each request on to the system layer: links, renames and removals by name, flushes and
 * stamps by the open file's handle. Creating a temporary file also ties the new handle to the
 * ByteFile.
 */
#include "platform/kept_files.h"

#include "adopted_file.h"
#include "system.h"

Status file_create_temporary(ByteFile& file)
{
    sys::Handle handle = -1;
    const std::string name = file_name(file);
    if (const Status status = sys::create_temporary(name, handle); status != Status::ok)
        return status;
    // A failed creation returns before this, so `file` does not adopt the initial handle of -1.
    file_adopt(file, name, handle);
    return Status::ok;
}

Status file_hard_link(const std::string& existing, const std::string& name)
{
    return sys::link(existing, name);
}

Status file_rename(const std::string& from, const std::string& to)
{
    return sys::rename(from, to);
}

Status file_remove(const std::string& name)
{
    return sys::remove(name);
}

Status folder_remove(const std::string& name)
{
    return sys::remove_folder(name);
}

Status file_flush(ByteFile& file)
{
    return sys::flush(file_handle(file));
}

void file_start_flush(ByteFile& file)
{
    sys::start_flush(file_handle(file));
}

void folder_flush_of(const std::string& name)
{
    sys::flush_folder_of(name);
}

std::optional<FileStamp> file_stamp(ByteFile& file)
{
    return sys::stamp(file_handle(file));
}
