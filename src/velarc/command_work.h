// The work of the commands that read an archive or edit it in place, apart
// from their command lines (command_options.cpp), so that a change to a
// command's work compiles without the command-line parser. Each runs the
// command and gives its exit code.
#pragma once

#include <string>
#include <vector>

#include "velarc/change.h"

enum class ListForm { lines, json, names };
int list_archive(const std::string& name, ListForm form);

int check_entries(const std::string& name);

struct ReplaceOptions {
    std::string archive;
    std::string name; // letters in any case
    std::string file;
    WriteOptions writing;
};

int replace_entry(const ReplaceOptions& options);

struct RemoveOptions {
    std::string archive;
    std::vector<std::string> names;
    WriteOptions writing;
};

int remove_entries(const RemoveOptions& options);

struct RenameOptions {
    std::string archive;
    std::string old_name;
    std::string new_name;
    WriteOptions writing;
};

int rename_entry(const RenameOptions& options);
