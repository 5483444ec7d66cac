// velarc remove: removes the entries of the names given.
#include <CLI/CLI.hpp>
#include <memory>

#include "engine/command_work.h"
#include "velarc/commands.h"
#include "velarc/printer.h"

// CLI11 fills positionals in the order they are added, so ARCHIVE must come before NAME. The
// callback shares ownership of the options, which outlive this function, but exit_code is only
// referred to and must last until parsing is done.
void add_remove_command(CLI::App& remove, int& exit_code)
{
    const auto options = std::make_shared<RemoveOptions>();
    add_write_options(remove, options->writing);
    remove.add_option("ARCHIVE", options->archive, "The archive file")->type_name("")->required();
    remove.add_option("NAME", options->names, "The entries' names")->type_name("")->required();
    remove.callback([options, &exit_code] {
        exit_code = run_printed(options->archive, options->writing.quiet,
                                [&](Events& events) { return remove_entries(events, *options); });
    });
}
