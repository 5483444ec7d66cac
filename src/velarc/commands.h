// The velarc commands. Each adds its subcommand, operands and options to the
// app; its callback runs the command and sets `exit_code` to the process's
// exit code.
#pragma once

namespace CLI {
class App;
class Option;
} // namespace CLI
struct WriteOptions;

// The options of every command that changes an archive: --backup and --quiet.
void add_write_options(CLI::App& command, WriteOptions& options);
// --jobs N, the threads that the command reads or writes files on; `jobs`
// starts as the default.
void add_jobs_option(CLI::App& command, unsigned& jobs);
// --json, with the help given, and --pretty, which needs it and indents the
// JSON for people; gives --json.
CLI::Option* add_json_options(CLI::App& command, bool& json, const char* help);

void add_list_command(CLI::App& app, int& exit_code);
void add_check_command(CLI::App& app, int& exit_code);
void add_extract_command(CLI::App& app, int& exit_code);
void add_replace_command(CLI::App& app, int& exit_code);
void add_create_command(CLI::App& app, int& exit_code);
void add_add_command(CLI::App& app, int& exit_code);
void add_remove_command(CLI::App& app, int& exit_code);
void add_rename_command(CLI::App& app, int& exit_code);
void add_update_command(CLI::App& app, int& exit_code);
void add_diff_command(CLI::App& app, int& exit_code);
void add_overlay_command(CLI::App& app, int& exit_code);
void add_mod_command(CLI::App& app, int& exit_code);
