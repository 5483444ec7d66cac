// velarc check: tells whatever would make unpacking fail or lose a file.
#include "engine/command_work.h"
#include "velarc/commands.h"
#include "velarc/printer.h"
#include <CLI/CLI.hpp>
#include <memory>
#include <string>

// Binds the archive operand and the JSON options to a shared Options, then leaves a callback that
// runs check_entries through run_printed after the parse; its result goes to exit_code, held by
// reference, which must outlive the parse.
void add_check_command(CLI::App& check, int& exit_code)
{
    struct Options {
        std::string archive;
        bool json = false;
    };
    const auto options = std::make_shared<Options>();
    add_json_options(check, options->json, "One JSON object with each problem found");
    check.add_option("ARCHIVE", options->archive, "The archive file")->type_name("")->required();
    check.callback([options, &exit_code] {
        exit_code = run_printed(options->archive, false, [&](Events& events) {
            return check_entries(events, {options->archive, options->json});
        });
    });
}
