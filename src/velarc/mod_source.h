// A mod as velarc overlay and velarc mod read it: a folder, whose plain
// files give the entries of their names in the order bindle packs them, or
// an ARC archive, whose entries count in their order. Its entries are
// checked by the rules of create (names that unpacking writes into one file
// each, and no two of them the same file) and hashed, so that two mods with
// the same bytes are no conflict.
#pragma once

#include <string>
#include <vector>

#include "velarc/archive_reading.h"
#include "velarc/archive_writer.h"
#include "velarc/overlay_plan.h"

struct ModSource {
    std::string path;                 // as given
    std::string name;                 // mod_name_of(path)
    bool folder = false;              // otherwise an archive, open in `archive`
    ArchiveFile archive;              // for an archive mod
    std::vector<SourceEntry> entries; // in the mod's order, each hashed
    std::vector<NewEntry> bytes;      // each entry's bytes: of `archive` (source 0) or of a file
};

// The name of the mod at `path`: its last part's mod_name, a separator at
// its end left out; for "." and "..", the name of the folder they reach.
std::string mod_name_of(const std::string& path);

// Reads the mod at `path` into `mod`, every problem reported under the
// mod's path: exit_ok, exit_unusable for an archive that cannot be read at
// all (as every command tells it, a zip or 7z archive with a hint to unpack
// it), exit_problems for a file that cannot be read or an entry refused. A
// folder's symbolic links are left out, each noted.
int read_mod(const std::string& path, ModSource& mod);

// The SHA-256 of `size` bytes from `offset` of `file`; false, with the
// status, when they cannot be read.
bool hash_piece(ByteFile& file, std::uint64_t offset, std::uint64_t size, Sha256& hash, Status& status);
