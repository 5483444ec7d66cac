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
    std::string name;                 // its file's or folder's name without a final ".arc"
    bool folder = false;              // otherwise an archive, open in `archive`
    ArchiveFile archive;              // for an archive mod
    std::vector<SourceEntry> entries; // in the mod's order, each hashed
    std::vector<NewEntry> bytes;      // each entry's bytes: of `archive` (source 0) or of a file
};

// Reads the mod at `path` into `mod`, every problem reported under the
// mod's path: exit_ok, exit_unusable for an archive that cannot be read at
// all (as every command tells it), exit_problems for a file that cannot be
// read or an entry refused.
int read_mod(const std::string& path, ModSource& mod);

// The SHA-256 of `size` bytes from `offset` of `file`; false, with the
// status, when they cannot be read.
bool hash_piece(ByteFile& file, std::uint64_t offset, std::uint64_t size, Sha256& hash, Status& status);
