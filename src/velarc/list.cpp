// velarc list: one line per entry, its names alone, or one JSON object.
#include "engine/command_work.h"
#include "platform/terminal.h"
#include "velarc/commands.h"
#include "velarc/printer.h"
#include <CLI/CLI.hpp>
#include <memory>
#include <string>

void add_list_command(CLI::App& list, int& exit_code)
{
    struct Options {
        std::string archive;
        bool json = false;
        bool names = false;
    };
    // The callback runs during parsing, when this function has long returned. The parser also
    // writes the values through references into this object, so the callback's copy of the pointer
    // keeps it alive until then.
    const auto options = std::make_shared<Options>();
    CLI::Option* json =
        add_json_options(list, options->json, "One JSON object with every entry and its 16-byte name field");
    list.add_flag("--names", options->names,
                  "Only each entry's name, one a line, as create --from reads them")
        ->excludes(json);
    list.add_option("ARCHIVE", options->archive, "The archive file")->type_name("")->required();
    list.callback([options, &exit_code] {
        // --json is asked first, then --names, and without either the form is lines; the parser
        // refuses both together, so the order decides nothing. The last member is true when the
        // output goes to a file or a pipe.
        const ListOptions listing{options->archive,
                                  options->json    ? ListForm::json
                                  : options->names ? ListForm::names
                                                   : ListForm::lines,
                                  !standard_output_is_terminal()};
        exit_code = run_printed(options->archive, false,
                                [&](Events& events) { return list_archive(events, listing); });
    });
}
