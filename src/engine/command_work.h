// The work of the commands, apart from their command lines
// (src/velarc/), so that a change to a command's work compiles without the
// command-line parser and a library can call it. Each runs the command,
// tells what it finds through `events` and gives its outcome; call it
// through guarded (outcome.h), since it may run out of memory.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/change.h"
#include "engine/outcome.h"

enum class ListForm { lines, json, names };

struct ListOptions {
    std::string archive;
    ListForm form = ListForm::lines;
    // names: each decoded name as it is, so that the lines feed create
    // --from; false shows each as list shows it (for a terminal, which no
    // name's bytes reach raw).
    bool raw_names = true;
};

Outcome list_archive(Events& events, const ListOptions& options);

struct CheckOptions {
    std::string archive;
    bool json = false;
};

Outcome check_entries(Events& events, const CheckOptions& options);

struct ReplaceOptions {
    std::string archive;
    std::string name; // letters in any case
    std::string file;
    WriteOptions writing;
};

Outcome replace_entry(Events& events, const ReplaceOptions& options);

struct RemoveOptions {
    std::string archive;
    std::vector<std::string> names;
    WriteOptions writing;
};

Outcome remove_entries(Events& events, const RemoveOptions& options);

struct RenameOptions {
    std::string archive;
    std::string old_name;
    std::string new_name;
    WriteOptions writing;
};

Outcome rename_entry(Events& events, const RenameOptions& options);

struct CreateOptions {
    std::string folder; // -C: the paths are taken relative to it
    std::string list;   // --from: "-" for standard input
    std::string archive;
    std::vector<std::string> files;
    WriteOptions writing;
};

Outcome create_archive(Events& events, const CreateOptions& options);

struct AddOptions {
    std::string archive;
    std::vector<std::string> files;
    std::optional<std::string> as_name; // the name of the one FILE
    WriteOptions writing;
};

Outcome add_entries(Events& events, const AddOptions& options);

struct UpdateOptions {
    std::string archive;
    std::string folder;
    bool dry_run = false;
    WriteOptions writing;
};

Outcome update_archive(Events& events, const UpdateOptions& options);

struct ExtractOptions {
    std::string archive;
    std::string folder; // empty: the current folder
    bool to_standard_output = false;
    bool keep_old = false; // a file that has an entry's name before the run is left as it is
    std::vector<std::string> patterns;
    bool quiet = false;
    unsigned jobs = 1; // the threads that write the files
};

Outcome extract_archive(Events& events, const ExtractOptions& options);

struct DiffOptions {
    std::string first;
    std::string second;
    std::string changes_to; // the mod of what the second adds or changes
    bool json = false;
    bool quiet = false;
};

Outcome diff_archives(Events& events, const DiffOptions& options);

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

Outcome overlay(Events& events, const OverlayOptions& options);
