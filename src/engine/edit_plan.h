// A change of an archive made of several edits, for a library's caller: the
// archive is locked and read once, each edit is checked as the velarc
// command of its name checks it and applied to a plan of the new archive's
// entries (kept entries of the locked archive, files, bytes in memory), and
// the commit writes the plan through the writer and the change that the
// commands use. The committed archive is byte for byte what those commands,
// run one after the other, would write: renames alone rewrite only the
// directory, and any other edit lays the data out anew.
//
// An edit that is refused reports and leaves the plan as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "engine/archive_reading.h"
#include "engine/archive_writer.h"
#include "engine/change.h"
#include "engine/outcome.h"

enum class EditMode {
    edit,              // an archive that exists
    create,            // a new archive; refused when the file exists
    create_or_replace, // a new archive in place of whatever the file holds
};

struct EditEntry {
    NewEntry entry;
    std::uint32_t index = 0; // in the locked archive, for an entry kept from it
};

// A note that an edit's name is stored cut, told once the archive is in place.
struct StoredNameNote {
    std::string subject;
    std::string wanted;
    std::string stored;
};

struct EditPlan {
    Change change;
    WriteOptions options;
    ArchiveFile archive; // open when the change edits an archive
    bool editing = false;
    std::vector<EditEntry> entries;          // the new archive's, in order
    std::vector<NameField> old_names;        // the locked archive's, while no edit lays the data out
    std::deque<std::vector<std::byte>> held; // the bytes of the bytes entries; a deque keeps them in place
    bool laid_out = false;                   // the data are laid out anew at the commit
    bool changed = false;
    std::vector<StoredNameNote> notes;
};

// Locks `archive` (before anything of it is read) and, to edit it, reads
// its directory into the plan. ok, or the command's outcome once reported.
Outcome edit_begin(Events& events, EditPlan& plan, const std::string& archive, EditMode mode);

// velarc add ARCHIVE FILE [--as NAME]: `name` empty for the file's own name.
Outcome edit_add_file(Events& events, EditPlan& plan, const std::string& file,
                      const std::optional<std::string>& name);
// A new entry `name` of `bytes`, checked as add checks a file's name.
Outcome edit_add_bytes(Events& events, EditPlan& plan, const std::string& name, std::vector<std::byte> bytes);
// velarc replace ARCHIVE NAME FILE.
Outcome edit_replace_file(Events& events, EditPlan& plan, const std::string& name, const std::string& file);
// The first entry named `name` gets `bytes`.
Outcome edit_replace_bytes(Events& events, EditPlan& plan, const std::string& name,
                           std::vector<std::byte> bytes);
// velarc remove ARCHIVE NAME.
Outcome edit_remove(Events& events, EditPlan& plan, const std::string& name);
// velarc rename ARCHIVE OLD NEW.
Outcome edit_rename(Events& events, EditPlan& plan, const std::string& old_name, const std::string& new_name);

// velarc update ARCHIVE FOLDER on the plan as it stands: each entry whose
// file in `folder` holds other bytes gets that file, and update's lines are
// told as output.
Outcome edit_update(Events& events, EditPlan& plan, const std::string& folder);

// Writes the plan into the lock and puts it in the archive's place; with no
// edit of an archive, nothing is written and the lock goes. Tells the notes
// of cut names once the archive is in place. As write_change: ok,
// problems, or cancelled (the archive as it was, the lock gone).
Outcome edit_commit(Events& events, EditPlan& plan);

// A plan given up, uncommitted, leaves the archive as it was: its change's
// lock goes with it.
