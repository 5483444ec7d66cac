// The new archive of an overlay: the base's entries in place, each with the
// bytes of the last mod that supplies its name, then the names that the
// base lacks; the sources that the writer copies from, and the report of
// who won what.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "velarc/archive_writer.h"
#include "velarc/mod_source.h"
#include "velarc/overlay_plan.h"

// The base's directory, each entry's data inside it; false, reported, otherwise.
bool read_base(ArchiveFile& base, std::vector<DirectoryEntry>& entries);

// The plan of the mods over the base. The base's entries that a mod's entry
// of their name could equal (its size is theirs) are hashed, to tell the
// entries that keep the base's bytes; false, reported, when one cannot be read.
bool plan_mods(ArchiveFile& base, std::span<const DirectoryEntry> base_entries,
               std::span<ModSource* const> mods, OverlayPlan& plan);

struct OverlayWrite {
    std::vector<ArchiveFile*> sources; // the base first, then each mod that is an archive
    std::vector<NewEntry> entries;     // in the new archive's order
};
OverlayWrite overlay_write(ArchiveFile& base, std::span<const DirectoryEntry> base_entries,
                           std::span<ModSource* const> mods, const OverlayPlan& plan);

// The conflict report on standard output: its lines, or with `json` the one
// object.
void print_conflicts(const OverlayPlan& plan, std::span<const std::string> names, bool json);

// The mods' names in load order.
std::vector<std::string> mod_names(std::span<ModSource* const> mods);
