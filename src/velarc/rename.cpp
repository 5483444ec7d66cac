// velarc rename: gives an entry a new name in its name field; no data moves.
#include <CLI/CLI.hpp>
#include <memory>

#include "engine/command_work.h"
#include "velarc/commands.h"
#include "velarc/printer.h"

// The three positionals are told apart only by the order of these calls: swapping OLD and NEW here
// would swap what the user's words mean. The options live on in the callback's shared pointer;
// exit_code must outlive the parse.
void add_rename_command(CLI::App& rename, int& exit_code)
{
    const auto options = std::make_shared<RenameOptions>();
    add_write_options(rename, options->writing);
    rename.add_option("ARCHIVE", options->archive, "The archive file")->type_name("")->required();
    rename.add_option("OLD", options->old_name, "The entry's name, letters in any case")
        ->type_name("")
        ->required();
    rename.add_option("NEW", options->new_name, "Its new name")->type_name("")->required();
    rename.callback([options, &exit_code] {
        exit_code = run_printed(options->archive, options->writing.quiet,
                                [&](Events& events) { return rename_entry(events, *options); });
    });
}
