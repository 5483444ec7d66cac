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

Outcome overlay(Events& events, const OverlayOptions& options)
{
    // OUT may be BASE itself: locked before anything is read.
    Change change;
    change.over_mods = options.force;
    if (const Outcome refused = change_begin(events, change, options.out); refused != Outcome::ok)
        return refused;
    ArchiveFile base;
    std::vector<DirectoryEntry> base_entries;
    OverlayPlanner planner;
    if (!open_archive(events, options.base, base))
        return Outcome::refused;
    if (!read_base(events, base, base_entries, &planner))
        return Outcome::problems;
    std::vector<std::unique_ptr<ModSource>> read;
    std::vector<ModSource*> mods;
    // Every mod is read, so that each problem is told; the gravest decides.
    Outcome unread = Outcome::ok;
    for (const std::string& path : options.mods) {
        read.push_back(std::make_unique<ModSource>());
        unread = std::max(unread, read_mod(events, path, *read.back(), planner));
        mods.push_back(read.back().get());
    }
    if (unread != Outcome::ok)
        return unread;
    OverlayPlan plan;
    if (!finish_plan(events, planner, base, base_entries, mods, plan))
        return Outcome::problems;
    print_conflicts(events, plan, mod_names(mods), options.json);
    if (options.strict && has_conflict(plan)) {
        events.message(options.out,
                       "mods supply different bytes for one entry (--strict); nothing was written");
        return Outcome::problems;
    }
    OverlayWrite write;
    if (!overlay_write(events, base, base_entries, mods, plan, write))
        return Outcome::refused;
    const WriteOptions writing{.backup = false, .quiet = options.quiet, .jobs = options.jobs};
    if (const Outcome written = write_change(events, change, write.sources, write.entries, writing);
        written != Outcome::ok)
        return written;
    for (const ModSource* mod : mods)
        note_cut_names(events, *mod);
    return Outcome::ok;
}
