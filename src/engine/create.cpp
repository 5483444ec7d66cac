// velarc create: a new archive of the files given, or of the lines of a
// list, in exactly that order, named and laid out as bindle names and lays
// out its files; a folder among them gives its files as bindle finds and
// orders them. Every refusal comes before anything is written.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/archive_writer.h"
#include "engine/change.h"
#include "engine/command_work.h"
#include "engine/entry_names.h"
#include "engine/path_list.h"
#include "engine/reporting.h"
#include "platform/byte_file.h"
#include "platform/file_search.h"
#include "platform/folder.h"

namespace {

// The paths of the list; false, reported, when it cannot be read or a line is refused.
bool read_list(Events& events, const std::string& list, std::vector<std::string>& paths)
{
    if (list != "-" && is_folder(list)) {
        // A folder opens as a stream that reads as empty: an empty list.
        report_wrong_kind(events, list, true);
        return false;
    }
    ByteFile file;
    file_bind(file, list == "-" ? "" : list); // an empty name stands for standard input
    std::string text;
    const bool read =
        file_open_for_reading_all(file) == Status::ok && file_read_to_end(file, text) == Status::ok;
    file_close(file);
    if (!read) {
        events.message(list, "cannot read it");
        return false;
    }
    return read_path_lines(events, text, list, paths);
}

bool listed(const std::vector<std::string>& sorted_names, const std::string& name)
{
    return std::binary_search(sorted_names.begin(), sorted_names.end(), name);
}

// Adds to `given` the files of the folder `folder` (as the user wrote it;
// `path` reaches it) that bindle packs with the pattern *.*, in bindle's
// order, and notes what it leaves out: subfolders, links and hidden files.
// ARCHIVE and its lock go without a note: an archive never holds itself.
// False, reported, when the folder cannot be listed.
bool add_folder_files(Events& events, const std::string& folder, const std::string& path,
                      const std::string& archive, unsigned threads, std::vector<std::string>& given)
{
    FolderListing listing;
    if (const Status status = list_folder(path, listing); status != Status::ok) {
        events.message(folder, "cannot list the folder: " + reason(status));
        return false;
    }
    const FoundFiles found = find_files(path_in(path, "*.*"), archive, threads);
    const std::string lock = resolved_path(archive) + ".lock";
    const bool locked = is_plain_file(lock);
    const auto is_lock = [&](const std::string& name) {
        return locked && same_file(path_in(path, name), lock);
    };
    std::vector<std::string> found_names;
    for (const FoundFile& file : found.files) {
        found_names.push_back(file.name);
        if (!listed(listing.links, file.name) && !is_lock(file.name))
            given.push_back(path_in(folder, file.name));
    }
    std::sort(found_names.begin(), found_names.end());
    std::vector<std::pair<std::string, std::string_view>> left_out;
    for (const std::string& name : listing.folders)
        if (!listed(listing.links, name))
            left_out.emplace_back(name, "a folder");
    for (const std::string& name : listing.links)
        left_out.emplace_back(name, "a symbolic link");
    for (const std::string& name : listing.files)
        if (!listed(listing.links, name) && !listed(found_names, name) && !is_lock(name) &&
            !same_file(path_in(path, name), archive))
            left_out.emplace_back(name, "a hidden file");
    std::sort(left_out.begin(), left_out.end());
    for (const auto& [name, what] : left_out)
        events.message(path_in(folder, name), std::string(what) + "; left out");
    return true;
}

} // namespace

Outcome create_archive(Events& events, const CreateOptions& options)
{
    if (options.files.empty() && options.list.empty()) {
        events.message("create", "missing FILE (velarc create --help shows how to use it)");
        return Outcome::refused;
    }
    if (!options.folder.empty() && !folder_given(events, options.folder))
        return Outcome::refused;
    std::vector<std::string> paths = options.files;
    if (!options.list.empty() && !read_list(events, options.list, paths))
        return Outcome::refused;
    bool allowed = true;
    std::vector<std::string> given; // each entry's path as the user wrote it
    for (std::size_t line = 0; line < paths.size(); ++line) {
        const std::string& path = paths[line];
        if (path.empty()) {
            events.message(options.list, "line " + std::to_string(line + 1) + " is empty");
            allowed = false;
        } else if (const std::string folder = path_in(options.folder, path); is_folder(folder)) {
            allowed = add_folder_files(events, path, folder, options.archive, options.writing.jobs, given) &&
                      allowed;
        } else {
            given.push_back(path);
        }
    }
    // Refused by name, so that no look-alike of the code page's stands for the file.
    std::erase_if(given, [&events, &allowed](const std::string& path) {
        const bool held = name_held(events, path, path_name(path));
        allowed = held && allowed;
        return !held;
    });
    // As bindle makes no archive when no file matches: no files is more often
    // a mistake (a list that a failed command left empty) than a wish.
    if (allowed && given.empty()) {
        events.message(options.archive, is_plain_file(options.archive)
                                            ? "no files to pack; the archive is left as it is"
                                            : "no files to pack; no archive is made");
        return Outcome::refused;
    }
    std::vector<NewEntry> entries;
    std::vector<std::string> names;
    for (const std::string& path : given) {
        const NameField field = encode_name_field(path_name(path));
        names.push_back(decode_name_field(field));
        allowed = name_allowed(events, path, "new entry " + in_quotes(names.back()), field) && allowed;
        entries.push_back(file_entry(field, path_in(options.folder, path)));
    }
    for (const auto& [later, earlier] : same_files(names)) {
        events.message(given[later], "new entry " + in_quotes(names[later]) +
                                         ": gives the same file as new entry " + in_quotes(names[earlier]) +
                                         " (from " + shown_path(given[earlier]) + ")");
        allowed = false;
    }
    if (!allowed) {
        sources_readable(events, entries);
        return Outcome::problems;
    }
    Change change;
    change.over_mods = options.writing.force;
    if (const Outcome refused = change_begin(events, change, options.archive); refused != Outcome::ok)
        return refused;
    if (const Outcome written = write_change(events, change, {}, entries, options.writing);
        written != Outcome::ok)
        return written;
    for (std::size_t k = 0; k < names.size(); ++k)
        note_stored_name(events, given[k], std::string(path_name(given[k])), names[k]);
    return Outcome::ok;
}
