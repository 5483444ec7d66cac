// velarc update: gives each entry the bytes of its file in a folder, where they differ.
#include <CLI/CLI.hpp>
#include <memory>

#include "engine/command_work.h"
#include "velarc/commands.h"
#include "velarc/printer.h"

// Binds the flags and the two positionals, ARCHIVE first, to one options object that the callback
// keeps alive. The number of jobs is stored among the writing options, yet add_write_options does
// not stand in for add_jobs_option: both are called.
void add_update_command(CLI::App& update, int& exit_code)
{
    const auto options = std::make_shared<UpdateOptions>();
    update.add_flag("--dry-run", options->dry_run, "Tell what would change, and write nothing");
    add_write_options(update, options->writing);
    add_jobs_option(update, options->writing.jobs);
    update.add_option("ARCHIVE", options->archive, "The archive file")->type_name("")->required();
    update.add_option("DIR", options->folder, "The folder of the files, as extract writes them")
        ->type_name("")
        ->required();
    // Runs once the command is parsed, so dry_run and the rest are set before update_archive reads
    // them.
    update.callback([options, &exit_code] {
        exit_code = run_printed(options->archive, options->writing.quiet,
                                [&](Events& events) { return update_archive(events, *options); });
    });
}
