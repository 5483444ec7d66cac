// velarc overlay: writes a base archive with mods laid over it into a new one.
#include <CLI/CLI.hpp>
#include <memory>

#include "engine/command_work.h"
#include "velarc/commands.h"
#include "velarc/printer.h"

// Binds the command line to one options object and passes it to overlay once CLI11 has parsed it.
// Positionals fill in the order they are added, so BASE must stay ahead of MOD.
void add_overlay_command(CLI::App& command, int& exit_code)
{
    const auto options = std::make_shared<OverlayOptions>();
    command.add_option("-o", options->out, "The archive to write")->type_name("OUT")->required();
    add_json_options(command, options->json, "The conflict report as one JSON object");
    command.add_flag("--strict", options->strict, "Any conflict is an error: nothing is written");
    command.add_flag("--quiet", options->quiet, "No progress line on a terminal");
    command.add_flag("--force", options->force, "Write OUT even when velarc mod manages its mods");
    add_jobs_option(command, options->jobs);
    command.add_option("BASE", options->base, "The archive the mods are laid over")
        ->type_name("")
        ->required();
    command.add_option("MOD", options->mods, "Folders of files or archives, the later winning")
        ->type_name("")
        ->required();
    // This runs after add_overlay_command has returned: the captured shared pointer keeps the
    // options alive, while exit_code is held by reference and must outlive the parse.
    command.callback([options, &exit_code] {
        exit_code = run_printed(options->out, options->quiet,
                                [&](Events& events) { return overlay(events, *options); });
    });
}
