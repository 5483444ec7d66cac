// velarc: looks into ARC archives and changes them: list, check, extract, diff,
// replace, create, add, remove, rename and update, one file per command.
#include <CLI/CLI.hpp>
#include <cctype>
#include <iostream>
#include <new>
#include <string>
#include <string_view>

#include "velarc/commands.h"
#include "velarc/reporting.h"

namespace {

// Whether `argument` stands after "--", where nothing is an option.
bool after_double_dash(std::string_view argument, int argc, char** argv)
{
    for (int k = 1; k < argc; ++k) {
        if (argv[k] == argument)
            return false;
        if (std::string_view(argv[k]) == "--")
            return true;
    }
    return false;
}

// The parser's complaint in velarc's own words.
std::string usage_problem(const CLI::ParseError& error, int argc, char** argv)
{
    const std::string what = error.what();
    const auto before = [&](std::string_view text) { return what.substr(0, what.find(text)); };
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        // "The following argument(s) was/were not expected: A B"
        std::string argument = what.substr(what.find(": ") + 2);
        argument = argument.substr(0, argument.find(' '));
        const bool option = argument.starts_with("-") && !after_double_dash(argument, argc, argv);
        return (option ? "unknown option " : "unexpected operand ") + in_quotes(argument);
    }
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr && what.ends_with(" is required"))
        return "missing " + before(" is required");
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr && what.find(": ") != std::string::npos)
        return before(": ") + " needs a value";
    if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr)
        return before(" excludes ") + " and " + what.substr(what.find(" excludes ") + 10) +
               " cannot go together";
    std::string lower = what.empty() ? "invalid command line" : what;
    lower[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[0])));
    return lower;
}

// The first argument that is no option, where velarc expects a command.
std::string first_operand(int argc, char** argv)
{
    for (int k = 1; k < argc; ++k)
        if (!std::string_view(argv[k]).starts_with("-"))
            return argv[k];
    return {};
}

// The one line of a usage error, pointing to the help that shows the right use.
int usage_error(const CLI::App& app, const CLI::ParseError& error, int argc, char** argv)
{
    const auto commands = app.get_subcommands();
    if (!commands.empty()) {
        const std::string name = commands.front()->get_name();
        std::cerr << "velarc: " << name << ": " << usage_problem(error, argc, argv) << " (velarc " << name
                  << " --help shows how to use it)\n";
        return exit_unusable;
    }
    const std::string command = first_operand(argc, argv);
    if (!command.empty())
        std::cerr << "velarc: unknown command " << in_quotes(command)
                  << " (velarc --help lists the commands)\n";
    else if (argc > 1)
        std::cerr << "velarc: unknown option " << in_quotes(argv[1])
                  << " (velarc --help lists the commands)\n";
    else
        std::cerr << "velarc: no command given (velarc --help lists the commands)\n";
    return exit_unusable;
}

int run(int argc, char** argv)
{
    CLI::App app("List, check, extract and edit the entries of ARC archives, and make new ones.", "velarc");
    app.set_version_flag("--version", "velarc " VELARC_VERSION);
    app.require_subcommand(1);
    // Options begin with "-" on every system: "/path" is an operand on Windows too.
    app.allow_windows_style_options(false);

    int exit_code = exit_ok;
    add_list_command(app, exit_code);
    add_check_command(app, exit_code);
    add_extract_command(app, exit_code);
    add_replace_command(app, exit_code);
    add_create_command(app, exit_code);
    add_add_command(app, exit_code);
    add_remove_command(app, exit_code);
    add_rename_command(app, exit_code);
    add_update_command(app, exit_code);
    add_diff_command(app, exit_code);
    add_overlay_command(app, exit_code);
    add_mod_command(app, exit_code);

    // Set last, so that the commands' own help leaves it out.
    app.footer("Run velarc COMMAND --help for the options of one command.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0)
            return app.exit(error);
        return usage_error(app, error, argc, argv);
    }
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
    } catch (const std::bad_alloc&) {
        std::cerr << "velarc: out of memory\n";
        return exit_unusable;
    } catch (const std::exception& error) {
        std::cerr << "velarc: " << error.what() << '\n';
        return exit_unusable;
    }
}
