// The new archive of an overlay: the base's entries in place, each with the
// bytes of the last mod that supplies its name, then the names that the
// base lacks; the sources that the writer copies from, and the report of
// who won what.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/archive_writer.h"
#include "engine/mods/source.h"
#include "engine/overlay_plan.h"

// The base's directory, each entry's data inside it, into `entries` and the
// plan where one is given; false, reported, otherwise.
bool read_base(Events& events, ArchiveFile& base, std::vector<DirectoryEntry>& entries,
               OverlayPlanner* planner = nullptr);

// The plan once every mod is read into it. The base's entries that a mod's
// entry of their name could equal (its size is theirs) are hashed, to tell
// the entries that keep the base's bytes; false, reported, when one cannot
// be read.
bool finish_plan(Events& events, OverlayPlanner& planner, ArchiveFile& base,
                 std::span<const DirectoryEntry> base_entries, std::span<ModSource* const> mods,
                 OverlayPlan& plan);

// Where the bytes of entry `entry` of `mod` lie, for a writer whose source
// archive `archive` is the mod.
NewEntry mod_entry(const ModSource& mod, std::uint32_t entry, const NameField& name, std::uint32_t archive);

struct OverlayWrite {
    std::vector<std::unique_ptr<ArchiveFile>> opened; // each mod that is an archive, open
    std::vector<ArchiveFile*> sources;                // the base first, then those
    std::vector<NewEntry> entries;                    // in the new archive's order
};
// False, reported, when a mod cannot be opened again.
bool overlay_write(Events& events, ArchiveFile& base, std::span<const DirectoryEntry> base_entries,
                   std::span<ModSource* const> mods, const OverlayPlan& plan, OverlayWrite& write);

// The conflict report as output: its lines, or with `json` the one object.
void print_conflicts(Events& events, const OverlayPlan& plan, std::span<const std::string> names, bool json);

// The mods' names in load order.
std::vector<std::string> mod_names(std::span<ModSource* const> mods);
