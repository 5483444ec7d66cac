/*
 * Turns a finished overlay plan into text or JSON without changing it. Both forms walk plan.shared
 * in its order and take the last supplier as the winner. Mods are held in the plan as indexes into
 * `mod_names`, so the names must be those the plan was made with, in the same order.
 */
#include "engine/conflict_report.h"

#include <nlohmann/json.hpp>

#include "engine/reporting.h"

namespace {

std::string entry_name(const OverlayPlan& plan, std::size_t entry)
{
    return decode_name_field(plan.directory[entry].field);
}

// "A", "A and B", "A, B and C".
std::string listed(const SharedEntry& shared, std::span<const std::string> mod_names)
{
    std::string text;
    for (std::size_t k = 0; k < shared.suppliers.size(); ++k) {
        // With three suppliers, k = 1 puts ", " before its name and k = 2, the last, puts " and ".
        if (k > 0)
            text += k + 1 == shared.suppliers.size() ? " and " : ", ";
        text += shown_name(mod_names[shared.suppliers[k]]);
    }
    return text;
}

} // namespace

std::string conflict_lines(const OverlayPlan& plan, std::span<const std::string> mod_names,
                           bool same_bytes_too)
{
    std::string lines;
    for (const SharedEntry& shared : plan.shared) {
        const std::string entry = shown_name(entry_name(plan, shared.entry));
        if (shared.same_bytes) {
            if (same_bytes_too)
                lines += entry + ": same bytes in " + listed(shared, mod_names) + "\n";
            continue;
        }
        // back() needs at least one supplier in each shared entry.
        const std::string winner = shown_name(mod_names[shared.suppliers.back()]);
        lines += entry + ": ";
        // Each loser brings its own comma, and the winner closes the list: losers A and B with
        // winner C give "A, B, C -> C wins".
        for (const std::size_t m : shared.losers)
            lines += shown_name(mod_names[m]) + ", ";
        lines.append(winner).append(" -> ").append(winner).append(" wins\n");
    }
    return lines;
}

nlohmann::ordered_json conflict_json(const OverlayPlan& plan, std::span<const std::string> mod_names)
{
    using nlohmann::ordered_json;
    ordered_json mods = ordered_json::array();
    for (std::size_t m = 0; m < mod_names.size(); ++m) {
        // Needs one element in plan.counts for each mod name, at the same index.
        const ModCounts& counts = plan.counts[m];
        mods.push_back({{"name", mod_names[m]},
                        {"supplies", counts.supplies},
                        {"wins", counts.wins},
                        {"replaces", counts.replaces},
                        {"adds", counts.adds},
                        {"same_as_game", counts.same_as_base}});
    }
    // Made as arrays from the start, since a default ordered_json is null: with no conflicts the
    // list is [], not null.
    ordered_json conflicts = ordered_json::array();
    ordered_json same_bytes = ordered_json::array();
    for (const SharedEntry& shared : plan.shared) {
        ordered_json suppliers = ordered_json::array();
        for (const std::size_t m : shared.suppliers)
            suppliers.push_back(mod_names[m]);
        const std::string entry = json_text(entry_name(plan, shared.entry));
        if (shared.same_bytes)
            same_bytes.push_back({{"entry", entry}, {"suppliers", suppliers}});
        else
            conflicts.push_back(
                {{"entry", entry}, {"suppliers", suppliers}, {"winner", mod_names[shared.suppliers.back()]}});
    }
    ordered_json added = ordered_json::array();
    // Added entries are the tail of the directory: with first_added 8 and 10 entries, 8 and 9 are
    // listed; with first_added 10, none.
    for (std::size_t k = plan.first_added; k < plan.directory.size(); ++k)
        added.push_back(
            {{"entry", json_text(entry_name(plan, k))}, {"mod", mod_names[plan.directory[k].bytes.mod]}});
    return {{"mods", mods}, {"conflicts", conflicts}, {"same_bytes", same_bytes}, {"added", added}};
}
