// velarc create: a new archive of the files given, or of the lines of a
// list, in exactly that order, named and laid out as bindle names and lays
// out its files. Every refusal comes before anything is written.
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/folder.h"
#include "velarc/archive_writer.h"
#include "velarc/change.h"
#include "velarc/command_work.h"
#include "velarc/entry_names.h"
#include "velarc/path_list.h"
#include "velarc/reporting.h"

namespace {

// The paths of the list; false, reported, when it cannot be read or a line is refused.
bool read_list(const std::string& list, std::vector<std::string>& paths)
{
    std::ostringstream text;
    if (list == "-") {
        text << std::cin.rdbuf();
    } else if (is_folder(list)) {
        // A folder opens as a stream that reads as empty: an empty list.
        report_wrong_kind(list, true);
        return false;
    } else {
        std::ifstream in(list, std::ios::binary);
        if (!in) {
            report(list, "cannot read it");
            return false;
        }
        text << in.rdbuf();
    }
    return read_path_lines(text.str(), list, paths);
}

} // namespace

int create_archive(const CreateOptions& options)
{
    if (!options.folder.empty() && !folder_given(options.folder))
        return exit_unusable;
    std::vector<std::string> paths = options.files;
    if (!options.list.empty() && !read_list(options.list, paths))
        return exit_unusable;
    bool allowed = true;
    std::vector<NewEntry> entries;
    std::vector<std::string> names;
    std::vector<std::string> given; // each entry's path as the user wrote it
    for (std::size_t line = 0; line < paths.size(); ++line) {
        const std::string& path = paths[line];
        if (path.empty()) {
            report(options.list, "line " + std::to_string(line + 1) + " is empty");
            allowed = false;
            continue;
        }
        if (!name_held(path, path_name(path))) {
            allowed = false;
            continue;
        }
        const NameField field = encode_name_field(path_name(path));
        names.push_back(decode_name_field(field));
        given.push_back(path);
        allowed = name_allowed(path, "new entry " + in_quotes(names.back()), field) && allowed;
        entries.push_back(file_entry(field, path_in(options.folder, path)));
    }
    for (const auto& [later, earlier] : same_files(names)) {
        report(given[later], "new entry " + in_quotes(names[later]) + ": gives the same file as new entry " +
                                 in_quotes(names[earlier]) + " (from " + shown_path(given[earlier]) + ")");
        allowed = false;
    }
    if (!allowed) {
        sources_readable(entries);
        return exit_problems;
    }
    Change change;
    change.over_mods = options.writing.force;
    if (const int refused = change_begin(change, options.archive); refused != exit_ok)
        return refused;
    // As bindle leaves an archive alone when no file matches: an empty list
    // is more often a mistake (a list that a failed command left empty) than a wish.
    if (entries.empty() && change_existed(change)) {
        report(options.archive, "no files given; the archive is left as it is");
        return exit_unusable;
    }
    if (!write_change(change, {}, entries, options.writing))
        return exit_problems;
    for (std::size_t k = 0; k < names.size(); ++k)
        note_stored_name(given[k], std::string(path_name(given[k])), names[k]);
    return exit_ok;
}
