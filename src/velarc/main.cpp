// velarc: looks into ARC archives and changes them. Each command is set up in
// a file of its own (commands.h lists them); this file parses the command line.
#include <CLI/CLI.hpp>
#include <cctype>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/reporting.h"
#include "platform/command_line.h"
#include "platform/run.h"
#include "velarc/commands.h"
#include "velarc/printer.h"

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

// The option of `command` named `argument` that takes a value, if any.
const CLI::Option* option_with_value(const CLI::App& command, const std::string& argument)
{
    const CLI::Option* option = command.get_option_no_throw(argument);
    return option != nullptr && option->get_items_expected_min() > 0 ? option : nullptr;
}

// The parser's complaint in velarc's own words, told by the kind of error
// and what the command took, not by the parser's English.
std::string usage_problem(const CLI::App& command, const CLI::ParseError& error, int argc, char** argv)
{
    // The extras, with the "--" that the parser keeps among them.
    std::vector<std::string> extras = command.remaining();
    std::erase(extras, "--");
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr && !extras.empty()) {
        const std::string& argument = extras.front();
        const bool option = argument.starts_with("-") && !after_double_dash(argument, argc, argv);
        return (option ? "unknown option " : "unexpected operand ") + in_quotes(argument);
    }
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr)
        for (const CLI::Option* option : command.get_options())
            if (option->get_required() && option->count() == 0)
                return "missing " + option->get_name();
    // Only the last argument can lack its value: any other has the next one.
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr && argc > 1)
        if (const CLI::Option* option = option_with_value(command, argv[argc - 1]); option != nullptr)
            return option->get_name() + " needs a value";
    if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr)
        for (const CLI::Option* option : command.get_options())
            for (const CLI::Option* other : option->get_excludes())
                if (option->count() > 0 && other->count() > 0)
                    return option->get_name() + " and " + other->get_name() + " cannot go together";
    std::string lower = error.what();
    if (lower.empty())
        return "invalid command line";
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
        std::cerr << "velarc: " << name << ": " << usage_problem(*commands.front(), error, argc, argv)
                  << " (velarc " << name << " --help shows how to use it)\n";
        return exit_code(Outcome::refused);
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
    return exit_code(Outcome::refused);
}

// Each command's usage line, for the messages that see a mistake: its
// operands, and the options that name where it reads or writes.
constexpr std::pair<std::string_view, std::string_view> usage_lines[] = {
    {"list", "velarc list ARCHIVE"},
    {"check", "velarc check ARCHIVE"},
    {"extract", "velarc extract [-C DIR | -O] ARCHIVE [PATTERN...]"},
    {"replace", "velarc replace ARCHIVE NAME FILE"},
    {"create", "velarc create [-C DIR] [--from LIST] ARCHIVE [FILE|DIR...]"},
    {"add", "velarc add [--as NAME] ARCHIVE FILE..."},
    {"remove", "velarc remove ARCHIVE NAME..."},
    {"rename", "velarc rename ARCHIVE OLD NEW"},
    {"update", "velarc update ARCHIVE DIR"},
    {"diff", "velarc diff ARCHIVE1 ARCHIVE2"},
    {"overlay", "velarc overlay -o OUT BASE MOD..."},
};

std::string usage_line(const std::string& command)
{
    for (const auto& [name, line] : usage_lines)
        if (name == command)
            return std::string(line);
    return "velarc " + command + " --help shows how to use it";
}

// "velarc help" as "velarc --help", "velarc help CMD ..." as "velarc CMD ... --help".
std::vector<char*> help_as_option(int argc, char** argv)
{
    static char help[] = "--help";
    std::vector<char*> arguments(argv, argv + argc);
    if (argc > 1 && std::string_view(argv[1]) == "help") {
        arguments.erase(arguments.begin() + 1);
        arguments.push_back(help);
    }
    arguments.push_back(nullptr);
    return arguments;
}

int run(int given_argc, char** given_argv)
{
    std::vector<char*> arguments = help_as_option(given_argc, given_argv);
    const int argc = static_cast<int>(arguments.size()) - 1;
    char** argv = arguments.data();
    CLI::App app("List, check, extract and edit the entries of ARC archives, and make new ones.", "velarc");
    app.set_version_flag("--version", "velarc " VELARC_VERSION);
    app.require_subcommand(1);
    // Options begin with "-" on every system: "/path" is an operand on Windows too.
    app.allow_windows_style_options(false);

    int exit_code = 0;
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
    for (CLI::App* command : app.get_subcommands({}))
        command->preparse_callback([command](std::size_t) { set_usage(usage_line(command->get_name())); });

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
        Printer(true).message("standard output", "cannot write it");
        return ::exit_code(Outcome::problems);
    }
    return exit_code;
}

} // namespace

int main(int argc, char** argv)
{
    start_program();
    try {
        // On Windows the command line's own text, never the look-alikes of
        // the code page that argv holds for what it lacks.
        std::vector<std::string> words = command_line_arguments(argc, argv);
        std::vector<char*> pointers;
        pointers.reserve(words.size() + 1);
        for (std::string& word : words)
            pointers.push_back(word.data());
        pointers.push_back(nullptr);
        return run(static_cast<int>(words.size()), pointers.data());
    } catch (const std::bad_alloc&) {
        std::cerr << "velarc: out of memory\n";
        return exit_code(Outcome::refused);
    } catch (const std::exception& error) {
        std::cerr << "velarc: " << error.what() << '\n';
        return exit_code(Outcome::refused);
    }
}
