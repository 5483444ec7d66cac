// velarc create: makes an archive of files, a folder's or a list's.
#include <CLI/CLI.hpp>
#include <memory>

#include "engine/command_work.h"
#include "velarc/commands.h"
#include "velarc/printer.h"

// Fills a shared CreateOptions from the arguments of the App it is given; after the parse the
// callback runs create_archive on it through run_printed and stores the result in exit_code.
void add_create_command(CLI::App& create, int& exit_code)
{
    const auto options = std::make_shared<CreateOptions>();
    create.add_option("-C", options->folder, "Take the paths relative to DIR")->type_name("DIR");
    CLI::Option* from =
        create
            .add_option("--from", options->list, "The paths one a line, LF or CR LF; - reads standard input")
            ->type_name("LIST");
    add_write_options(create, options->writing);
    add_jobs_option(create, options->writing.jobs);
    create.add_option("ARCHIVE", options->archive, "The archive file to make")->type_name("")->required();
    // --from is added first because excludes() needs its Option. With neither given the parse
    // still succeeds, and create_archive gets no files and no list.
    create
        .add_option("FILE", options->files,
                    "The files, in the order of the entries; a folder gives its files as bindle orders them")
        ->type_name("")
        ->excludes(from);
    create.callback([options, &exit_code] {
        exit_code = run_printed(options->archive, options->writing.quiet,
                                [&](Events& events) { return create_archive(events, *options); });
    });
}
