// The rules for a new entry's name in create, add and rename: a name that
// unpacking writes into one file of its folder, on Linux and on Windows,
// and that gives no file that another entry's name gives.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/directory_entry.h"
#include "engine/outcome.h"

// Reports, under `subject`, each problem of `field`'s name after `label`
// (e.g. `new entry "NAME"`); true when it has none.
bool name_allowed(Events& events, std::string_view subject, std::string_view label, const NameField& field);

// Reports `subject` when `name` holds a character that the code page lacks
// (a name given or found on Windows, where an entry's name is the code
// page's bytes): "velarc: SUBJECT: a name that the code page cannot hold";
// true when it holds none.
bool name_held(Events& events, std::string_view subject, std::string_view name);
// The same for each of `names`, each its own subject.
bool names_held(Events& events, std::span<const std::string> names);

// Notes, once the entry is written or renamed, that the name `wanted` is
// stored as `stored`, when the name field cut it: a message about "note",
// `SUBJECT is stored as "STORED"` (shown as `velarc: note: ...`), SUBJECT
// the path of the file as given or the name given for it, shown.
void note_stored_name(Events& events, std::string_view subject, std::string_view wanted,
                      std::string_view stored);

// Each name that gives the same file as an earlier one, with the first of
// those earlier ones: (later, earlier), in the order of the later.
std::vector<std::pair<std::size_t, std::size_t>> same_files(std::span<const std::string> names);
