// velarc: lists, checks, extracts and replaces the entries of ARC archives.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <vector>

#include "velarc/archive_reading.h"
#include "velarc/commands.h"

namespace {

int run(int argc, char** argv)
{
    CLI::App app("List, check, extract and replace the entries of ARC archives.", "velarc");
    app.set_version_flag("--version", "velarc " VELARC_VERSION);
    app.require_subcommand(1);
    // Options begin with "-" on every system: "/path" is an operand on Windows too.
    app.allow_windows_style_options(false);

    std::string archive;
    bool json = false;
    CLI::App* list =
        app.add_subcommand("list", "One line per entry: index, offset, size and name, tab-separated");
    list->add_flag("--json", json, "One JSON object with every entry and its 16-byte name field");
    list->add_option("ARCHIVE", archive, "The archive file")->type_name("")->required();

    CLI::App* check = app.add_subcommand("check", "Report whatever would make unpacking fail or lose a file");
    check->add_option("ARCHIVE", archive, "The archive file")->type_name("")->required();

    std::string folder = ".";
    bool to_standard_output = false;
    std::vector<std::string> patterns;
    CLI::App* extract =
        app.add_subcommand("extract", "Write the entries that match a PATTERN (all without one) into files");
    CLI::Option* folder_option =
        extract->add_option("-C", folder, "Write the files into DIR, not the current folder")
            ->type_name("DIR")
            ->check(CLI::ExistingDirectory.description(""));
    extract->add_flag("-O", to_standard_output, "Write the entries' data to standard output instead")
        ->excludes(folder_option);
    extract->add_option("ARCHIVE", archive, "The archive file")->type_name("")->required();
    extract->add_option("PATTERN", patterns, "* matches any run of characters, ? one; letters in any case")
        ->type_name("");

    std::string name;
    std::string file;
    CLI::App* replace = app.add_subcommand("replace", "Give the entry NAME the bytes of FILE");
    replace->add_option("ARCHIVE", archive, "The archive file")->type_name("")->required();
    replace->add_option("NAME", name, "The entry's name, letters in any case")->type_name("")->required();
    replace->add_option("FILE", file, "The file whose bytes the entry gets")->type_name("")->required();

    // Set last, so that the commands' own help leaves it out.
    app.footer("Run velarc COMMAND --help for the options of one command.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0)
            return app.exit(error);
        std::cerr << "velarc: " << error.what() << " (velarc --help shows how to use it)\n";
        return exit_unusable;
    }

    int exit_code = exit_ok;
    if (list->parsed())
        exit_code = list_command(archive, json);
    else if (check->parsed())
        exit_code = check_command(archive);
    else if (extract->parsed())
        exit_code = extract_command(archive, folder, to_standard_output, patterns);
    else
        exit_code = replace_command(archive, name, file);
    if (!std::cout.flush()) {
        report("standard output", "cannot write it");
        return exit_problems;
    }
    return exit_code;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        // Only what the system cannot give, such as memory, ends up here.
        std::cerr << "velarc: " << error.what() << '\n';
        return exit_problems;
    }
}
