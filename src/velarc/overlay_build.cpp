/*
 * Turns a base archive and mods in load order into the list of entries to write. read_base gathers
 * the base's directory, plan_mods settles which source gives each entry its bytes, and
 * overlay_write resolves that plan into sources and entries. The plan refers to entries and mods
 * by index, so plan_mods and overlay_write must get the same base entries and the same mods in the
 * same order.
 */
#include "velarc/overlay_build.h"

#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "archive/verdict.h"
#include "velarc/conflict_report.h"
#include "velarc/json_output.h"
#include "velarc/reporting.h"

bool read_base(ArchiveFile& base, std::vector<DirectoryEntry>& entries)
{
    bool sound = true;
    entries.reserve(base.count);
    return walk_entries(base,
                        [&](std::uint32_t index, const DirectoryEntry& entry) {
                            // data_sound stands left of && so that it runs for each entry walked,
                            // even after one has failed.
                            sound = data_sound(base, index, entry) && sound;
                            entries.push_back(entry);
                            return true;
                        }) &&
           sound;
}

bool plan_mods(ArchiveFile& base, std::span<const DirectoryEntry> base_entries,
               std::span<ModSource* const> mods, OverlayPlan& plan)
{
    std::unordered_map<std::string, std::vector<std::uint32_t>> sizes; // of the mods' entries, by file key
    std::vector<std::vector<SourceEntry>> mod_entries;
    for (const ModSource* mod : mods) {
        mod_entries.push_back(mod->entries);
        for (const SourceEntry& entry : mod->entries)
            sizes[file_key(decode_name_field(entry.field))].push_back(entry.size);
    }
    std::vector<SourceEntry> base_sources;
    base_sources.reserve(base_entries.size());
    for (const DirectoryEntry& entry : base_entries) {
        base_sources.push_back({entry.name, entry.size, std::nullopt});
        const auto found = sizes.find(file_key(decode_name_field(entry.name)));
        // Only a base entry that shares both file key and size with some mod's entry goes on to be
        // hashed: if mods supply sizes 100 and 250, a base entry of 100 is hashed and one of 90 is
        // not.
        if (found == sizes.end() ||
            std::find(found->second.begin(), found->second.end(), entry.size) == found->second.end())
            continue;
        Sha256 hash;
        // A failed read returns before plan is assigned, so the caller's plan stays as it was.
        if (Status status = Status::ok; !hash_piece(base.file, entry.offset, entry.size, hash, status)) {
            report_unreadable(base.name, status);
            return false;
        }
        base_sources.back().sha256 = hash.finish();
    }
    plan = plan_overlay(base_sources, mod_entries);
    return true;
}

OverlayWrite overlay_write(ArchiveFile& base, std::span<const DirectoryEntry> base_entries,
                           std::span<ModSource* const> mods, const OverlayPlan& plan)
{
    OverlayWrite write;
    write.sources.push_back(&base);
    std::vector<std::uint32_t> source_of; // each mod's index in the sources, for an archive mod
    for (ModSource* mod : mods) {
        // A folder adds no source, so its number is merely the next free one: folder, archive,
        // archive give {1, 1, 2}, with the base at 0.
        source_of.push_back(static_cast<std::uint32_t>(write.sources.size()));
        if (!mod->folder)
            write.sources.push_back(&mod->archive);
    }
    write.entries.reserve(plan.directory.size());
    for (const PlannedEntry& planned : plan.directory) {
        if (planned.bytes.mod == from_base) {
            write.entries.push_back(kept_entry(base_entries[planned.bytes.entry]));
            write.entries.back().name = planned.field;
            continue;
        }
        // This is a copy, so the mod's own entry keeps its name. The new one takes the planned
        // field: the base's, or the first supplier's for an added name.
        NewEntry entry = mods[planned.bytes.mod]->bytes[planned.bytes.entry];
        entry.name = planned.field;
        entry.source.archive = source_of[planned.bytes.mod];
        write.entries.push_back(entry);
    }
    return write;
}

void print_conflicts(const OverlayPlan& plan, std::span<const std::string> names, bool json)
{
    if (json)
        std::cout << json_output(conflict_json(plan, names)) << '\n';
    else
        std::cout << conflict_lines(plan, names, false);
}

std::vector<std::string> mod_names(std::span<ModSource* const> mods)
{
    std::vector<std::string> names;
    // names[k] is the name of mod k in a plan made from the same mods.
    for (const ModSource* mod : mods)
        names.push_back(mod->name);
    return names;
}
