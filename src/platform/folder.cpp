/*
 * Answers portable questions about folders and paths through the system backend, and adds the
 * rules for joining paths, making missing parents and ordering a listing. Many functions only pass
 * the question on or compare one path kind. make_folder calls itself upwards, using path_name to
 * find the parent and is_folder to settle a name already taken. Nothing is remembered between
 * calls.
 */
#include "platform/folder.h"
#include "platform/name_text.h"

#include <algorithm>
#include <optional>

#include "system.h"

namespace {

// Whether `name` begins at a root or, where a colon ends a path's part, names a drive.
bool stands_alone(std::string_view name)
{
    // A colon counts only as the second character, and only where the system ends a path's part
    // there: elsewhere "a:b" is an ordinary relative name.
    return (!name.empty() && name.front() != ':' && sys::ends_path_part(name.front())) ||
           (name.size() > 1 && name[1] == ':' && sys::ends_path_part(':'));
}

} // namespace

std::string path_in(std::string_view folder, std::string_view name)
{
    if (stands_alone(name))
        return std::string(name);
    std::string path(folder);
    if (!folder.empty() && !sys::ends_path_part(folder.back()))
        path += sys::path_separator();
    // A \\?\ path takes no other separator than the system's own.
    for (const char c : name)
        path += c != ':' && sys::ends_path_part(c) ? sys::path_separator() : c;
    return path;
}

std::string_view path_name(std::string_view path)
{
    // The reverse search stops at the last separator, so the distance from rend() counts
    // everything up to and including it: 2 for "a/b.txt", which leaves "b.txt". Without a
    // separator it is 0 and the whole path remains.
    const auto last = std::find_if(path.rbegin(), path.rend(), sys::ends_path_part);
    return path.substr(static_cast<std::size_t>(path.rend() - last));
}

bool is_folder(const std::string& path)
{
    return sys::path_kind(path) == sys::PathKind::folder;
}

bool is_plain_file(const std::string& path)
{
    return sys::path_kind(path) == sys::PathKind::plain_file;
}

bool path_taken(const std::string& path)
{
    // The link is asked about first because path_kind follows links and would report none for one
    // that reaches nothing.
    return sys::is_link(path) || sys::path_kind(path) != sys::PathKind::none;
}

bool is_device(const std::string& path)
{
    return sys::path_kind(path) == sys::PathKind::device;
}

bool is_link(const std::string& path)
{
    return sys::is_link(path);
}

bool same_file(const std::string& a, const std::string& b)
{
    const std::optional<FileIdentity> identity = sys::identify(a);
    // Two names that reach nothing both give an empty identity and would compare equal, hence the
    // check that the first exists.
    return identity && identity == sys::identify(b);
}

std::string resolved_path(const std::string& path)
{
    std::string file;
    return sys::resolve_links(path, file) == Status::ok ? file : path;
}

bool owned_here(const std::string& path, const std::string& file)
{
    return sys::owned_here(path, file);
}

std::string full_path(const std::string& path)
{
    return sys::full_path(path);
}

Status make_folder(const std::string& path)
{
    Status status = sys::make_one_folder(path);
    const Status named = sys::named_status(status);
    // A folder above is missing: made first, then this one again. Neither a
    // root nor a drive ("/", "C:\", "C:") is made, nor anything above them.
    if (named == Status::file_not_found || named == Status::invalid_filename) {
        // A colon stays, so that a drive is still recognised below. "a/b/" becomes "a/b", loses
        // its last part to give "a/", and ends as "a"; "/x" ends empty, which stops the climb.
        const auto without_separators = [](std::string_view part) {
            while (!part.empty() && part.back() != ':' && sys::ends_path_part(part.back()))
                part.remove_suffix(1);
            return part;
        };
        std::string_view above = without_separators(path);
        above = without_separators(above.substr(0, above.size() - path_name(above).size()));
        if (above.empty() || sys::ends_path_part(above.back()))
            return status;
        if (const Status made = make_folder(std::string(above)); made != Status::ok)
            return made;
        status = sys::make_one_folder(path);
    }
    // Either attempt may end here, also when another process made the folder in between.
    if (sys::named_status(status) == Status::file_exists)
        return is_folder(path) ? Status::ok : Status::not_a_folder;
    return status;
}

Status list_folder(const std::string& folder, FolderListing& listing)
{
    listing = {};
    const Status status = sys::list_folder(folder, listing);
    if (status != Status::ok) {
        // Names gathered before the failure are dropped.
        listing = {};
        // Each system words the listing of a file its own way.
        const sys::PathKind kind = sys::path_kind(folder);
        return kind == sys::PathKind::none || kind == sys::PathKind::folder ? status : Status::not_a_folder;
    }
    std::sort(listing.files.begin(), listing.files.end());
    std::sort(listing.folders.begin(), listing.folders.end());
    std::sort(listing.links.begin(), listing.links.end());
    return Status::ok;
}

std::string name_in_utf8(std::string_view name)
{
    return sys::name_in_utf8(name);
}

bool code_page_holds(std::string_view name)
{
    return sys::code_page_holds(name);
}

std::size_t carried_character(std::string_view text, char32_t& character)
{
    return sys::carried_character(text, character);
}

std::string code_page_name(std::string_view name)
{
    std::string bytes;
    char32_t character = 0;
    // Each carried character becomes one "?", however many bytes it takes up; any other byte is
    // copied unchanged.
    while (!name.empty()) {
        const std::size_t carried = sys::carried_character(name, character);
        bytes += carried == 0 ? name.front() : '?';
        name.remove_prefix(carried == 0 ? 1 : carried);
    }
    return bytes;
}
