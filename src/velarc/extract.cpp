// velarc extract: writes the entries that match the patterns into files, or to standard output.
#include <CLI/CLI.hpp>
#include <memory>

#include "engine/command_work.h"
#include "velarc/commands.h"
#include "velarc/printer.h"

// Binds the arguments of the App it is given to a shared ExtractOptions; after the parse the
// callback runs extract_archive on them through run_printed and stores the result in exit_code.
void add_extract_command(CLI::App& extract, int& exit_code)
{
    const auto options = std::make_shared<ExtractOptions>();
    CLI::Option* folder_option =
        extract
            .add_option("-C", options->folder,
                        "Write the files into DIR (made when missing), not the current folder")
            ->type_name("DIR");
    CLI::Option* standard_output =
        extract
            .add_flag("-O", options->to_standard_output, "Write the entries' data to standard output instead")
            ->excludes(folder_option);
    // The exclusions form a chain, not a full set: -O cannot go with -C or with -k, but -C out -k
    // is accepted.
    extract
        .add_flag("-k,--keep-old-files", options->keep_old,
                  "Leave every file that exists as it is, each told, instead of overwriting it")
        ->excludes(standard_output);
    extract.add_flag("--quiet", options->quiet, "No progress line on a terminal");
    add_jobs_option(extract, options->jobs);
    extract.add_option("ARCHIVE", options->archive, "The archive file")->type_name("")->required();
    // Comes after ARCHIVE, which takes the first operand; with no further operands the patterns
    // stay empty and the parse still succeeds.
    extract
        .add_option("PATTERN", options->patterns,
                    "* matches any run of characters, ? one; letters in any case")
        ->type_name("");
    extract.callback([options, &exit_code] {
        exit_code = run_printed(options->archive, options->quiet,
                                [&](Events& events) { return extract_archive(events, *options); });
    });
}
