#include <CLI/CLI.hpp>

#include "velarc/change.h"
#include "velarc/commands.h"

void add_write_options(CLI::App& command, WriteOptions& options)
{
    command.add_flag("--backup", options.backup, "Keep the archive as it was in ARCHIVE.bak");
    command.add_flag("--quiet", options.quiet, "No progress line on a terminal");
}
