// The one table of velarc's commands. A new command is its own file, whose
// add function is declared and given its row here.
#include "velarc/commands.h"

// Ties each command's name and help texts to the function that sets up its parser, and hands the
// rows out as a read-only span. A caller walks commands() and can call a row's add function on
// that command's App; usage_line() turns a row into the hint for a mistaken command line. The add
// functions are declared outside the unnamed namespace because they need external linkage.
void add_list_command(CLI::App& command, int& exit_code);
void add_check_command(CLI::App& command, int& exit_code);
void add_extract_command(CLI::App& command, int& exit_code);
void add_replace_command(CLI::App& command, int& exit_code);
void add_create_command(CLI::App& command, int& exit_code);
void add_add_command(CLI::App& command, int& exit_code);
void add_remove_command(CLI::App& command, int& exit_code);
void add_rename_command(CLI::App& command, int& exit_code);
void add_update_command(CLI::App& command, int& exit_code);
void add_diff_command(CLI::App& command, int& exit_code);
void add_overlay_command(CLI::App& command, int& exit_code);
void add_mod_command(CLI::App& command, int& exit_code);

namespace {

// A row fills Command's members in order: name, summary, usage, add. The usage is null for mod
// alone, so code that reads it has to allow for that.
constexpr Command command_table[] = {
    {"list", "One line per entry: index, offset, size and name, tab-separated", "velarc list ARCHIVE",
     add_list_command},
    {"check", "Report whatever would make unpacking fail or lose a file", "velarc check ARCHIVE",
     add_check_command},
    {"extract", "Write the entries that match a PATTERN (all without one) into files",
     "velarc extract [-C DIR | -O] ARCHIVE [PATTERN...]", add_extract_command},
    {"replace", "Give the entry NAME the bytes of FILE", "velarc replace ARCHIVE NAME FILE",
     add_replace_command},
    {"create", "Make an archive of the FILEs, or of LIST's files, in that order",
     "velarc create [-C DIR] [--from LIST] ARCHIVE [FILE|DIR...]", add_create_command},
    {"add", "Add the FILEs as new entries at the end", "velarc add [--as NAME] ARCHIVE FILE...",
     add_add_command},
    {"remove", "Remove every entry named NAME, letters in any case", "velarc remove ARCHIVE NAME...",
     add_remove_command},
    {"rename", "Give the first entry named OLD the name NEW; no data move", "velarc rename ARCHIVE OLD NEW",
     add_rename_command},
    {"update", "Give each entry the bytes of its file in DIR, where they differ", "velarc update ARCHIVE DIR",
     add_update_command},
    {"diff", "Compare two archives by entry name, order and bytes",
     "velarc diff [--changes-to MOD.arc] ARCHIVE1 ARCHIVE2", add_diff_command},
    {"overlay", "Write BASE with the MODs laid over it, the later winning, into OUT",
     "velarc overlay -o OUT BASE MOD...", add_overlay_command},
    {"mod", "Install mods into a game's archive in a load order, and undo them", nullptr, add_mod_command},
};

} // namespace

// The length comes from the array itself, and the span stays valid for the whole run because the
// table has static storage.
std::span<const Command> commands()
{
    return command_table;
}

std::string usage_line(const Command& command)
{
    // Tested first because building a std::string from a null pointer is undefined.
    if (command.usage != nullptr)
        return command.usage;
    // For mod this gives "velarc mod --help shows how to use it".
    return std::string("velarc ") + command.name + " --help shows how to use it";
}
