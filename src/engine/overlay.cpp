// velarc overlay: OUT is BASE with the MODs laid over it in the order given,
// the later winning each name that several supply; the conflict report
// tells who won what. Every refusal comes before anything is written.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/change.h"
#include "engine/command_work.h"
#include "engine/mods/report.h"
#include "engine/overlay_build.h"
#include "engine/reporting.h"

int overlay(const OverlayOptions& options)
{
    // OUT may be BASE itself: locked before anything is read.
    Change change;
    change.over_mods = options.force;
    if (const int refused = change_begin(change, options.out); refused != exit_ok)
        return refused;
    ArchiveFile base;
    std::vector<DirectoryEntry> base_entries;
    OverlayPlanner planner;
    if (!open_archive(options.base, base))
        return exit_unusable;
    if (!read_base(base, base_entries, &planner))
        return exit_problems;
    std::vector<std::unique_ptr<ModSource>> read;
    std::vector<ModSource*> mods;
    // Every mod is read, so that each problem is told; the gravest decides.
    int unread = exit_ok;
    for (const std::string& path : options.mods) {
        read.push_back(std::make_unique<ModSource>());
        unread = std::max(unread, read_mod(path, *read.back(), planner));
        mods.push_back(read.back().get());
    }
    if (unread != exit_ok)
        return unread;
    OverlayPlan plan;
    if (!finish_plan(planner, base, base_entries, mods, plan))
        return exit_problems;
    print_conflicts(plan, mod_names(mods), options.json);
    if (options.strict && has_conflict(plan)) {
        report(options.out, "mods supply different bytes for one entry (--strict); nothing was written");
        return exit_problems;
    }
    OverlayWrite write;
    if (!overlay_write(base, base_entries, mods, plan, write))
        return exit_unusable;
    const WriteOptions writing{.backup = false, .quiet = options.quiet, .jobs = options.jobs};
    if (!write_change(change, write.sources, write.entries, writing))
        return exit_problems;
    for (const ModSource* mod : mods)
        note_cut_names(*mod);
    return exit_ok;
}
