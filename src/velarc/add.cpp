// velarc add: adds files as new entries at the end.
#include <CLI/CLI.hpp>
#include <memory>

#include "engine/command_work.h"
#include "velarc/commands.h"
#include "velarc/printer.h"

void add_add_command(CLI::App& add, int& exit_code)
{
    // The parser writes into these options and the callback reads them, both after this function
    // has returned; the callback's copy of the pointer keeps them alive until then.
    const auto options = std::make_shared<AddOptions>();
    add.add_option("--as", options->as_name, "The new entry's name, for one FILE")->type_name("NAME");
    add_write_options(add, options->writing);
    add_jobs_option(add, options->writing.jobs);
    add.add_option("ARCHIVE", options->archive, "The archive file")->type_name("")->required();
    add.add_option("FILE", options->files, "The files, each named by its own name")
        ->type_name("")
        ->required();
    // `exit_code` is held by reference, so the caller's variable must still exist when the command
    // line is parsed.
    add.callback([options, &exit_code] {
        exit_code = run_printed(options->archive, options->writing.quiet,
                                [&](Events& events) { return add_entries(events, *options); });
    });
}
