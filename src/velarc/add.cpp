// velarc add: new entries at the end of the directory; every existing entry
// keeps its name field and its bytes.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velarc/archive_reading.h"
#include "velarc/archive_writer.h"
#include "velarc/change.h"
#include "velarc/commands.h"
#include "velarc/entry_names.h"
#include "velarc/reporting.h"

namespace fs = std::filesystem;

namespace {

struct AddOptions {
    std::string archive;
    std::vector<std::string> files;
    std::optional<std::string> as_name; // the name of the one FILE
    WriteOptions writing;
};

int add_entries(const AddOptions& options)
{
    if (options.as_name && options.files.size() != 1) {
        report("add", "--as names one FILE only (velarc add --help shows how to use it)");
        return exit_unusable;
    }
    Change change;
    if (const int refused = change_begin(change, options.archive); refused != exit_ok)
        return refused;
    ArchiveFile archive;
    if (!open_archive(options.archive, archive, change_target(change)))
        return exit_unusable;
    ArchiveFile* const sources[] = {&archive};
    DirectoryWalker walker = directory_of(archive);
    if (!walker.whole()) {
        report(archive.name, cut_directory(archive));
        return exit_problems;
    }
    std::vector<DirectoryEntry> old_entries;
    std::vector<NewEntry> entries;
    std::vector<std::string> names;
    bool allowed = true;
    while (walker.advance()) {
        allowed = data_sound(archive, walker.index(), walker.entry()) && allowed;
        old_entries.push_back(walker.entry());
        entries.push_back(kept_entry(walker.entry()));
        names.push_back(decode_name_field(walker.entry().name));
    }
    if (walker.status() != Status::ok) {
        report_unread_directory(archive, walker.status());
        return exit_unusable;
    }
    const std::size_t first_new = entries.size();
    for (const std::string& file : options.files) {
        const NameField field =
            encode_name_field(options.as_name.value_or(fs::path(file).filename().string()));
        names.push_back(decode_name_field(field));
        allowed = name_allowed(file, "new entry " + in_quotes(names.back()), field) && allowed;
        entries.push_back(file_entry(field, file));
    }
    for (const auto& [later, earlier] : same_files(names)) {
        if (later < first_new)
            continue; // the archive's own entries stay as they are
        const std::string& file = options.files[later - first_new];
        const std::string label = "new entry " + in_quotes(names[later]) + ": gives the same file as ";
        if (earlier < first_new)
            report(file, label + entry_label(static_cast<std::uint32_t>(earlier), old_entries[earlier]) +
                             "; velarc replace gives an entry new bytes");
        else
            report(file, label + "new entry " + in_quotes(names[earlier]) + " (from " +
                             options.files[earlier - first_new] + ")");
        allowed = false;
    }
    if (!allowed) {
        sources_readable(std::span(entries).subspan(first_new));
        return exit_problems;
    }
    return write_change(change, sources, entries, options.writing) ? exit_ok : exit_problems;
}

} // namespace

void add_add_command(CLI::App& app, int& exit_code)
{
    const auto options = std::make_shared<AddOptions>();
    CLI::App* add = app.add_subcommand("add", "Add the FILEs as new entries at the end");
    add->add_option("--as", options->as_name, "The new entry's name, for one FILE")->type_name("NAME");
    add_write_options(*add, options->writing);
    add->add_option("ARCHIVE", options->archive, "The archive file")->type_name("")->required();
    add->add_option("FILE", options->files, "The files, each named by its own name")
        ->type_name("")
        ->required();
    add->callback([options, &exit_code] {
        exit_code = run_guarded(options->archive, [&] { return add_entries(*options); });
    });
}
