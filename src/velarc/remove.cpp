// velarc remove: the entries of the names given go; every other entry keeps
// its name field, its place in the directory and its bytes.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <vector>

#include "archive/verdict.h"
#include "velarc/archive_reading.h"
#include "velarc/archive_writer.h"
#include "velarc/change.h"
#include "velarc/commands.h"
#include "velarc/reporting.h"

namespace {

struct RemoveOptions {
    std::string archive;
    std::vector<std::string> names;
    WriteOptions writing;
};

int remove_entries(const RemoveOptions& options)
{
    Change change;
    if (const int refused = change_begin(change, options.archive); refused != exit_ok)
        return refused;
    ArchiveFile archive;
    if (!open_archive(options.archive, archive, change_target(change)))
        return exit_unusable;
    ArchiveFile* const sources[] = {&archive};
    std::vector<std::string> keys;
    for (const std::string& name : options.names)
        keys.push_back(file_key(name));
    std::vector<bool> matched(keys.size(), false);
    std::vector<NewEntry> kept;
    bool sound = true; // every kept entry's data inside the archive
    DirectoryWalker walker = directory_of(archive);
    if (!walker.whole()) {
        report(archive.name, cut_directory(archive));
        return exit_problems;
    }
    while (walker.advance()) {
        const std::string key = file_key(decode_name_field(walker.entry().name));
        bool removed = false;
        for (std::size_t k = 0; k < keys.size(); ++k)
            if (keys[k] == key)
                removed = matched[k] = true;
        if (!removed)
            kept.push_back(kept_entry(walker.entry()));
        sound = removed || (data_sound(archive, walker.index(), walker.entry()) && sound);
    }
    if (walker.status() != Status::ok) {
        report_unread_directory(archive, walker.status());
        return exit_unusable;
    }
    bool all_matched = true;
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (!matched[k]) {
            report(archive.name, "no entry named " + in_quotes(options.names[k]));
            all_matched = false;
        }
    if (!all_matched || !sound)
        return exit_problems;
    return write_change(change, sources, kept, options.writing) ? exit_ok : exit_problems;
}

} // namespace

void add_remove_command(CLI::App& app, int& exit_code)
{
    const auto options = std::make_shared<RemoveOptions>();
    CLI::App* remove = app.add_subcommand("remove", "Remove every entry named NAME, letters in any case");
    add_write_options(*remove, options->writing);
    remove->add_option("ARCHIVE", options->archive, "The archive file")->type_name("")->required();
    remove->add_option("NAME", options->names, "The entries' names")->type_name("")->required();
    remove->callback([options, &exit_code] {
        exit_code = run_guarded(options->archive, [&] { return remove_entries(*options); });
    });
}
