// The command lines of the commands that read an archive or edit it in
// place: their operands and options, and the call of their work.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "velarc/command_work.h"
#include "velarc/commands.h"
#include "velarc/reporting.h"

void add_list_command(CLI::App& app, int& exit_code)
{
    struct Options {
        std::string archive;
        bool json = false;
        bool names = false;
    };
    const auto options = std::make_shared<Options>();
    CLI::App* list =
        app.add_subcommand("list", "One line per entry: index, offset, size and name, tab-separated");
    CLI::Option* json = list->add_flag("--json", options->json,
                                       "One JSON object with every entry and its 16-byte name field");
    list->add_flag("--names", options->names,
                   "Only each entry's name, one a line, as create --from reads them")
        ->excludes(json);
    list->add_option("ARCHIVE", options->archive, "The archive file")->type_name("")->required();
    list->callback([options, &exit_code] {
        exit_code = run_guarded(options->archive, [&] {
            return list_archive(options->archive, options->json    ? ListForm::json
                                                  : options->names ? ListForm::names
                                                                   : ListForm::lines);
        });
    });
}

void add_check_command(CLI::App& app, int& exit_code)
{
    const auto archive = std::make_shared<std::string>();
    CLI::App* check = app.add_subcommand("check", "Report whatever would make unpacking fail or lose a file");
    check->add_option("ARCHIVE", *archive, "The archive file")->type_name("")->required();
    check->callback([archive, &exit_code] {
        exit_code = run_guarded(*archive, [&] { return check_entries(*archive); });
    });
}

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

void add_rename_command(CLI::App& app, int& exit_code)
{
    const auto options = std::make_shared<RenameOptions>();
    CLI::App* rename =
        app.add_subcommand("rename", "Give the first entry named OLD the name NEW; no data move");
    add_write_options(*rename, options->writing);
    rename->add_option("ARCHIVE", options->archive, "The archive file")->type_name("")->required();
    rename->add_option("OLD", options->old_name, "The entry's name, letters in any case")
        ->type_name("")
        ->required();
    rename->add_option("NEW", options->new_name, "Its new name")->type_name("")->required();
    rename->callback([options, &exit_code] {
        exit_code = run_guarded(options->archive, [&] { return rename_entry(*options); });
    });
}
