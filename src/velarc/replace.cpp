// velarc replace: gives one entry the bytes of a file.
#include <CLI/CLI.hpp>
#include <memory>

#include "engine/command_work.h"
#include "velarc/commands.h"
#include "velarc/printer.h"

// Parsing fills the options, and the callback then runs replace_entry with the archive as the
// subject of its messages. ARCHIVE, NAME and FILE are read in the order added here. The callback
// holds exit_code by reference, so the caller's variable must still exist then.
void add_replace_command(CLI::App& replace, int& exit_code)
{
    const auto options = std::make_shared<ReplaceOptions>();
    replace.add_option("ARCHIVE", options->archive, "The archive file")->type_name("")->required();
    replace.add_option("NAME", options->name, "The entry's name, letters in any case")
        ->type_name("")
        ->required();
    replace.add_option("FILE", options->file, "The file whose bytes the entry gets")
        ->type_name("")
        ->required();
    add_write_options(replace, options->writing);
    replace.callback([options, &exit_code] {
        exit_code = run_printed(options->archive, options->writing.quiet,
                                [&](Events& events) { return replace_entry(events, *options); });
    });
}
