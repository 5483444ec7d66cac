// velarc replace: one entry gets the bytes of a file; the archive is written
// anew, data end to end in directory order, and takes the old one's place
// only when it is complete.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/name_pattern.h"
#include "velarc/archive_reading.h"
#include "velarc/archive_writer.h"
#include "velarc/change.h"
#include "velarc/commands.h"
#include "velarc/reporting.h"

namespace {

struct ReplaceOptions {
    std::string archive;
    std::string name; // letters in any case
    std::string file;
    WriteOptions writing;
};

bool same_letters(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return folded(x) == folded(y); });
}

int replace_entry(const ReplaceOptions& options)
{
    Change change;
    if (const int refused = change_begin(change, options.archive); refused != exit_ok)
        return refused;
    ArchiveFile archive;
    if (!open_archive(options.archive, archive, change_target(change)))
        return exit_unusable;
    ArchiveFile* const sources[] = {&archive};
    DirectoryWalker directory = directory_of(archive);
    if (!directory.whole()) {
        report(archive.name, cut_directory(archive));
        return exit_problems;
    }
    // The whole directory, which the archive holds: as many entries as it really has.
    std::vector<NewEntry> entries;
    bool found = false;
    while (directory.advance()) {
        const DirectoryEntry& entry = directory.entry();
        if (!found && same_letters(decode_name_field(entry.name), options.name)) {
            entries.push_back(file_entry(entry.name, options.file));
            found = true;
            continue;
        }
        if (!data_sound(archive, directory.index(), entry))
            return exit_problems;
        entries.push_back(kept_entry(entry));
    }
    if (directory.status() != Status::ok) {
        report_unread_directory(archive, directory.status());
        return exit_unusable;
    }
    if (!found) {
        report(archive.name, "no entry named " + in_quotes(options.name));
        return exit_problems;
    }
    return write_change(change, sources, entries, options.writing) ? exit_ok : exit_problems;
}

} // namespace

void add_replace_command(CLI::App& app, int& exit_code)
{
    const auto options = std::make_shared<ReplaceOptions>();
    CLI::App* replace = app.add_subcommand("replace", "Give the entry NAME the bytes of FILE");
    replace->add_option("ARCHIVE", options->archive, "The archive file")->type_name("")->required();
    replace->add_option("NAME", options->name, "The entry's name, letters in any case")
        ->type_name("")
        ->required();
    replace->add_option("FILE", options->file, "The file whose bytes the entry gets")
        ->type_name("")
        ->required();
    add_write_options(*replace, options->writing);
    replace->callback([options, &exit_code] {
        exit_code = run_guarded(options->archive, [&] { return replace_entry(*options); });
    });
}
