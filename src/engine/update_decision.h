// What velarc update decides, shared by the command and a change's edit:
// which entries the folder's files change, and the lines that tell it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/archive_reading.h"
#include "engine/archive_writer.h"
#include "engine/update_match.h"
#include "platform/file_search.h"

// The folder's files that update takes, matched by name.
struct UpdateFolder {
    std::string folder;
    FoundFiles found; // the files that `match` names, in its order
    UpdateMatch match;
};

// Searches `folder` (not its subfolders), leaving out the archive and, when
// one is given, the change's lock; nullopt once reported.
std::optional<UpdateFolder> search_update_folder(Events& events, const std::string& folder,
                                                 const std::string& archive, const std::string& lock = {});

struct UpdateLine {
    std::string text;
    bool change = false; // claims a change
};

struct UpdateDecision {
    std::vector<UpdateLine> told;
    std::vector<NewEntry> changed;              // the new entries of the entries that change, in order
    std::vector<std::uint32_t> changed_indexes; // and their indexes
};

// Calls `visit` on each entry in order (an entry of `archive` or a file or
// bytes of a plan), stopping when it gives false; false then, or once a
// failure is reported.
using UpdateVisit = std::function<bool(std::uint32_t index, const NewEntry& entry)>;
using UpdateWalk = std::function<bool(const UpdateVisit& visit)>;

// Compares each entry that `walk` meets, once every entry was counted
// (UpdateMatch::count_entry), with its file, counting `total` bytes for the
// progress, and tells the files that no entry takes and, when nothing
// changed, that `archive` is left as it is. ok; problems when a file could
// not be compared; refused when the walk failed, cancelled when the caller
// cancelled (the lines then untold).
Outcome decide_update(Events& events, UpdateFolder& folder, ArchiveFile& archive, std::uint64_t total,
                      const UpdateWalk& walk, const std::string& archive_name, UpdateDecision& decision);

// Tells the decision's lines, those of changes only with `changes_too`.
void tell_update(Events& events, const UpdateDecision& decision, bool changes_too);
