/*
 * Adds the command-line options that write, threading and JSON commands share, binding them to the
 * caller's variables.
 */
#include <CLI/CLI.hpp>

#include "engine/change.h"
#include "engine/json_output.h"
#include "platform/work_ahead.h"
#include "velarc/commands.h"

void add_write_options(CLI::App& command, WriteOptions& options)
{
    command.add_flag("--backup", options.backup, "Keep the archive as it was in ARCHIVE.bak");
    command.add_flag("--quiet", options.quiet, "No progress line on a terminal");
    command.add_flag("--force", options.force, "Change it even when velarc mod manages its mods");
}

void add_jobs_option(CLI::App& command, unsigned& jobs)
{
    // Set before parsing, since the variable keeps this value when --jobs is not given.
    jobs = default_threads();
    command
        .add_option("--jobs", jobs,
                    "Threads to work on; 1 is one thread (default: the processors, at most 8)")
        ->type_name("N")
        ->check(CLI::Range(1U, most_threads));
}

CLI::Option* add_json_options(CLI::App& command, bool& json, const char* help)
{
    CLI::Option* json_flag = command.add_flag("--json", json, help);
    // This flag has no variable of the caller's: the callback switches the setting itself, and
    // `needs` makes the parser refuse --pretty without --json.
    command
        .add_flag_callback(
            "--pretty", [] { set_pretty_json(true); }, "Indent the JSON, two blanks a level")
        ->needs(json_flag);
    return json_flag;
}
