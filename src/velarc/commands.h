// velarc's commands as its command line knows them: the table of every
// command (command_table.cpp), and the options that several share
// (write_options.cpp). Each command's callback sets `exit_code` to the
// process's exit code.
#pragma once

#include <span>
#include <string>

namespace CLI {
class App;
class Option;
} // namespace CLI
struct WriteOptions;

struct Command {
    const char* name;
    const char* summary; // its line in velarc --help
    // Its operands and the options that name where it reads or writes, for
    // the messages that see a mistake; null for a command of commands.
    const char* usage;
    // Adds its operands, its options and the callback that runs its work.
    void (*add)(CLI::App& command, int& exit_code);
};

// Every command, in the order that velarc --help lists them.
std::span<const Command> commands();
// What the messages that see a mistake in `command`'s command line point to:
// its usage line, or for a command without one, its help.
std::string usage_line(const Command& command);

// The options of every command that changes an archive: --backup, --quiet and --force.
void add_write_options(CLI::App& command, WriteOptions& options);
// --jobs N, the threads that the command reads or writes files on; `jobs`
// starts as the default.
void add_jobs_option(CLI::App& command, unsigned& jobs);
// --json, with the help given, and --pretty, which needs it and indents the
// JSON for people; gives --json.
CLI::Option* add_json_options(CLI::App& command, bool& json, const char* help);
