/*
 * Splits and joins paths by searching their bytes for the separators that the system backend
 * supplies, so one code serves every system.
 */
#include "platform/path_parts.h"

#include "system.h"

std::string file_name_part(std::string_view path)
{
    const std::size_t last = path.find_last_of(sys::path_separators());
    return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

std::string path_in_folder(std::string_view folder, std::string_view path)
{
    const std::string_view separators = sys::path_separators();
    // "c:x" stands alone only where ":" is a separator; elsewhere it goes under `folder`.
    const bool standalone =
        (!path.empty() && separators.find(path.front()) != std::string_view::npos) ||
        (path.size() > 1 && path[1] == ':' && separators.find(':') != std::string_view::npos);
    if (folder.empty() || standalone)
        return std::string(path);
    return std::string(folder) + "/" + std::string(path);
}
