// The work of the commands, apart from their command lines
// (command_options.cpp), so that a change to a command's work compiles
// without the command-line parser. Each runs the
// command and gives its exit code.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/change.h"

enum class ListForm { lines, json, names };
int list_archive(const std::string& name, ListForm form);

int check_entries(const std::string& name, bool json);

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

struct CreateOptions {
    std::string folder; // -C: the paths are taken relative to it
    std::string list;   // --from: "-" for standard input
    std::string archive;
    std::vector<std::string> files;
    WriteOptions writing;
};

int create_archive(const CreateOptions& options);

struct AddOptions {
    std::string archive;
    std::vector<std::string> files;
    std::optional<std::string> as_name; // the name of the one FILE
    WriteOptions writing;
};

int add_entries(const AddOptions& options);

struct UpdateOptions {
    std::string archive;
    std::string folder;
    bool dry_run = false;
    WriteOptions writing;
};

int update_archive(const UpdateOptions& options);

struct ExtractOptions {
    std::string archive;
    std::string folder; // empty: the current folder
    bool to_standard_output = false;
    bool keep_old = false; // a file that has an entry's name before the run is left as it is
    std::vector<std::string> patterns;
    bool quiet = false;
    unsigned jobs = 1; // the threads that write the files
};

int extract_archive(const ExtractOptions& options);

struct DiffOptions {
    std::string first;
    std::string second;
    std::string changes_to; // the mod of what the second adds or changes
    bool json = false;
    bool quiet = false;
};

int diff_archives(const DiffOptions& options);

struct OverlayOptions {
    std::string out;
    std::string base;
    std::vector<std::string> mods;
    bool json = false;
    bool strict = false;
    bool quiet = false;
    bool force = false; // OUT may be a game whose mods velarc mod manages
    unsigned jobs = 1;  // the threads that read the mods' files
};

int overlay(const OverlayOptions& options);
