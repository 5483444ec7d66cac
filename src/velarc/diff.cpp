// velarc diff: compares two archives by entry name, order and bytes, and writes what the second adds or
// changes as a mod.
#include <CLI/CLI.hpp>
#include <memory>

#include "engine/command_work.h"
#include "velarc/commands.h"
#include "velarc/printer.h"

void add_diff_command(CLI::App& diff, int& exit_code)
{
    const auto options = std::make_shared<DiffOptions>();
    add_json_options(diff, options->json, "One JSON object with the same facts");
    diff.add_option("--changes-to", options->changes_to, "Write what ARCHIVE2 adds or changes as a mod")
        ->type_name("MOD.arc");
    diff.add_flag("--quiet", options->quiet, "No progress line on a terminal");
    diff.add_option("ARCHIVE1", options->first, "The first archive")->type_name("")->required();
    diff.add_option("ARCHIVE2", options->second, "The second archive")->type_name("")->required();
    diff.callback([options, &exit_code] {
        exit_code = run_printed(options->first, options->quiet,
                                [&](Events& events) { return diff_archives(events, *options); });
    });
}
