/*
 * Carries an overlay from the base's directory to the list that a writer copies from. read_base()
 * collects the base's entries and feeds their names to the planner; finish_plan() gives the
 * planner its test for equal bytes, reading the base only where sizes agree; overlay_write() turns
 * the finished plan into sources and entries. The origins in a plan are positions in
 * `base_entries` and `mods`, so the same spans in the same order must be passed throughout.
 */
#include "engine/overlay_build.h"

#include <nlohmann/json.hpp>
#include <unordered_map>

#include "engine/conflict_report.h"
#include "engine/json_output.h"
#include "engine/reporting.h"

bool read_base(Events& events, ArchiveFile& base, std::vector<DirectoryEntry>& entries,
               OverlayPlanner* planner)
{
    bool sound = true;
    entries.reserve(base.count);
    if (planner != nullptr)
        planner->reserve(base.count);
    return walk_entries(events, base,
                        [&](std::uint32_t index, const DirectoryEntry& entry) {
                            // data_sound() stands first so that it still runs after an earlier
                            // entry has failed; the walk goes on and each bad entry is met.
                            sound = data_sound(events, base, index, entry) && sound;
                            entries.push_back(entry);
                            if (planner != nullptr)
                                planner->add_base(entry.name);
                            return true;
                        }) &&
           sound;
}

bool finish_plan(Events& events, OverlayPlanner& planner, ArchiveFile& base,
                 std::span<const DirectoryEntry> base_entries, std::span<ModSource* const> mods,
                 OverlayPlan& plan)
{
    std::unordered_map<std::uint32_t, EntryHash> hashed; // the base's entries, once each
    bool readable = true;
    plan = planner.finish([&](EntryOrigin a, EntryOrigin b) {
        // `b` is a mod's entry in each call that the planner makes; only `a` can come from the
        // base.
        const ModEntry& supplied = mods[b.mod]->entries[b.entry];
        if (a.mod != from_base)
            return same_bytes(mods[a.mod]->entries[a.entry], supplied);
        const DirectoryEntry& entry = base_entries[a.entry];
        // After a failed read the remaining comparisons with the base answer false without
        // touching the file; the plan is then worthless, which the return value tells.
        if (!readable || entry.size != supplied.size)
            return false;
        auto found = hashed.find(a.entry);
        // Several mods may supply the same base entry at its size; the kept hash spares reading it
        // again for each.
        if (found == hashed.end()) {
            Sha256 hash;
            if (Status status = Status::ok; !hash_piece(base.file, entry.offset, entry.size, hash, status)) {
                report_unreadable(events, base.name, status);
                readable = false;
                return false;
            }
            found = hashed.emplace(a.entry, entry_hash(hash.finish())).first;
        }
        return found->second == supplied.hash;
    });
    return readable;
}

NewEntry mod_entry(const ModSource& mod, std::uint32_t entry, const NameField& name, std::uint32_t archive)
{
    if (mod.folder)
        return file_entry(name, mod.files[entry]);
    const ModEntry& bytes = mod.entries[entry];
    return {name, {EntrySource::Kind::archive, archive, bytes.offset, bytes.size, {}, {}}};
}

bool overlay_write(Events& events, ArchiveFile& base, std::span<const DirectoryEntry> base_entries,
                   std::span<ModSource* const> mods, const OverlayPlan& plan, OverlayWrite& write)
{
    write.sources.push_back(&base);
    std::vector<std::uint32_t> source_of; // each mod's index in the sources, for an archive mod
    for (const ModSource* mod : mods) {
        // A folder gets a number too, to keep this list in step with `mods`, but mod_entry()
        // ignores it. For an archive, a folder and an archive the numbers are 1, 2 and 2, the base
        // being 0.
        source_of.push_back(static_cast<std::uint32_t>(write.sources.size()));
        if (mod->folder)
            continue;
        write.opened.push_back(std::make_unique<ArchiveFile>());
        if (!open_archive(events, mod->path, *write.opened.back()))
            return false;
        write.sources.push_back(write.opened.back().get());
    }
    write.entries.reserve(plan.directory.size());
    for (const PlannedEntry& planned : plan.directory) {
        if (planned.bytes.mod == from_base) {
            write.entries.push_back(kept_entry(base_entries[planned.bytes.entry]));
            write.entries.back().name = planned.field;
            continue;
        }
        write.entries.push_back(mod_entry(*mods[planned.bytes.mod], planned.bytes.entry, planned.field,
                                          source_of[planned.bytes.mod]));
    }
    return true;
}

void print_conflicts(Events& events, const OverlayPlan& plan, std::span<const std::string> names, bool json)
{
    events.output(json ? json_output(conflict_json(plan, names)) + '\n' : conflict_lines(plan, names, false));
}

std::vector<std::string> mod_names(std::span<ModSource* const> mods)
{
    std::vector<std::string> names;
    for (const ModSource* mod : mods)
        names.push_back(mod->name);
    return names;
}
