/*
 * Builds up a change of an archive in memory and writes it at the end. edit_begin takes the lock
 * and fills the plan's entries from the directory, each edit runs its checks before it alters
 * those entries, and edit_commit writes the result. Two flags link the edits to the commit:
 * without changed, an edited archive is not written, and laid_out chooses a full write of the
 * entries over a rewrite of the names alone. Names are compared by their file_key, so two names
 * with one key count as the same file.
 */
#include "engine/edit_plan.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "archive/layout.h"
#include "archive/verdict.h"
#include "engine/entry_names.h"
#include "engine/renamed_copy.h"
#include "engine/reporting.h"
#include "engine/update_decision.h"
#include "platform/folder.h"

namespace {

// The stored field is decoded first, so a name that the field cut is compared by what was kept of
// it.
std::string key_of(const EditEntry& edited)
{
    return file_key(decode_name_field(edited.entry.name));
}

// The entry's label as the archive written so far would show it: `entry K "NAME"`.
std::string label_of(const EditPlan& plan, std::size_t k)
{
    return entry_label(static_cast<std::uint32_t>(k), {plan.entries[k].entry.name, 0, 0});
}

// The key must be a file_key already, not a plain name. Of several entries with that key the
// lowest position wins, which makes replace act on the first.
std::optional<std::size_t> first_named(const EditPlan& plan, const std::string& key)
{
    for (std::size_t k = 0; k < plan.entries.size(); ++k)
        if (key_of(plan.entries[k]) == key)
            return k;
    return std::nullopt;
}

// Reports each entry kept from the locked archive, but those that `skipped`
// picks, whose data lie outside it, as the commands that lay the data out
// anew report them; `first_only` stops at the first, as replace does. True
// when there is none.
template <typename Skipped>
bool kept_data_sound(Events& events, EditPlan& plan, Skipped skipped, bool first_only)
{
    bool sound = true;
    for (std::size_t k = 0; k < plan.entries.size(); ++k) {
        const EditEntry& edited = plan.entries[k];
        // Files and bytes in memory have no data in the locked archive to check. Here k is the
        // position in the plan, while data_sound takes edited.index, the position in the locked
        // archive: once entry 0 is removed, the entry at k = 0 has index 1.
        if (edited.entry.source.kind != EntrySource::Kind::archive || skipped(k))
            continue;
        const DirectoryEntry entry{edited.entry.name, edited.entry.source.offset, edited.entry.source.size};
        if (!data_sound(events, plan.archive, edited.index, entry)) {
            sound = false;
            if (first_only)
                return false;
        }
    }
    return sound;
}

Outcome no_entry(Events& events, const EditPlan& plan, const std::string& name)
{
    events.refusal(Refusal::not_found);
    events.message(plan.change.archive, "no entry named " + in_quotes(name));
    return Outcome::problems;
}

// The checks of add for a new entry of the name field `field`, about `subject`.
Outcome check_new_entry(Events& events, EditPlan& plan, const std::string& subject, const NameField& field)
{
    const std::string label = "new entry " + in_quotes(decode_name_field(field));
    // A refused name ends the checks here, so neither the kept data nor a clash is reported with
    // it.
    if (!name_allowed(events, subject, label, field))
        return Outcome::problems;
    // Adding lays the data out anew, so every kept entry has to be copied from the locked archive.
    // None is skipped, and all the bad ones are reported before the refusal.
    if (!kept_data_sound(
            events, plan, [](std::size_t) { return false; }, false))
        return Outcome::problems;
    // The clash is looked for with the name as stored: two long names that differ only beyond the
    // cut would give one file.
    if (const auto old = first_named(plan, file_key(decode_name_field(field)))) {
        events.refusal(Refusal::name_refused);
        events.message(subject, label + ": gives the same file as " + label_of(plan, *old) +
                                    "; velarc replace gives an entry new bytes");
        return Outcome::problems;
    }
    if (plan.entries.size() + 1 >= archive_length_limit) {
        events.message(plan.change.archive,
                       "the new archive would reach 2 GiB, more than a 32-bit position can reach");
        return Outcome::problems;
    }
    return Outcome::ok;
}

// To be called once every check has passed. The index 0 means nothing for a new entry, since only
// kept entries are looked up by it. Setting laid_out also ends the use of old_names, which gets no
// element for this entry.
void add_entry(EditPlan& plan, NewEntry entry, StoredNameNote note)
{
    plan.entries.push_back({std::move(entry), 0});
    plan.notes.push_back(std::move(note));
    plan.laid_out = plan.changed = true;
}

// The checks of replace: the first entry named `name`, every other kept
// entry's data sound.
Outcome replaced_entry(Events& events, EditPlan& plan, const std::string& name, std::size_t& replaced)
{
    if (!name_held(events, name, name))
        return Outcome::problems;
    const auto found = first_named(plan, file_key(name));
    // The entry to be replaced is left out, as its old data will not be copied. When nothing was
    // found, k == found is false for every k, so all kept entries are checked before the missing
    // name is told.
    if (!kept_data_sound(
            events, plan, [&](std::size_t k) { return k == found; }, true))
        return Outcome::problems;
    if (!found)
        return no_entry(events, plan, name);
    replaced = *found;
    return Outcome::ok;
}

// Swaps the source alone, so the entry keeps its name and its place in the order. With a source of
// another kind than archive, later edits no longer check the old data.
void replace_source(EditPlan& plan, std::size_t replaced, EntrySource source)
{
    plan.entries[replaced].entry.source = std::move(source);
    plan.laid_out = plan.changed = true;
}

bool readable(Events& events, const NewEntry& entry)
{
    return sources_readable(events, std::span(&entry, 1));
}

} // namespace

// Expects a fresh plan, since entries are appended and not cleared, with its options set already,
// since force is read here. After change_begin succeeds, each refusal gives up the lock through
// change_abandon.
Outcome edit_begin(Events& events, EditPlan& plan, const std::string& archive, EditMode mode)
{
    plan.change.over_mods = plan.options.force;
    if (const Outcome refused = change_begin(events, plan.change, archive); refused != Outcome::ok)
        return refused;
    if (mode == EditMode::create && change_existed(plan.change)) {
        change_abandon(events, plan.change, false);
        events.message(archive, "exists already; nothing was changed");
        return Outcome::refused;
    }
    // A new archive has laid_out set but not editing, so edit_commit writes it even when no entry
    // was added.
    if (mode != EditMode::edit) {
        plan.laid_out = true;
        return Outcome::ok;
    }
    const bool read =
        open_archive(events, archive, plan.archive, change_target(plan.change)) &&
        walk_entries(events, plan.archive, [&](std::uint32_t index, const DirectoryEntry& entry) {
            // The two lists grow in step, so old_names[k] is the original name of entries[k]. The
            // commit of renames alone depends on that.
            plan.entries.push_back({kept_entry(entry), index});
            plan.old_names.push_back(entry.name);
            return true;
        });
    if (!read) {
        change_abandon(events, plan.change, false);
        return Outcome::refused;
    }
    plan.editing = true;
    return Outcome::ok;
}

Outcome edit_add_file(Events& events, EditPlan& plan, const std::string& file,
                      const std::optional<std::string>& name)
{
    const std::string wanted = name.value_or(std::string(path_name(file)));
    // A name that was given is reported under itself, one taken from the path under the whole
    // path. This test comes before encode_name_field, which should get only names that the code
    // page holds.
    if (!name_held(events, name ? wanted : file, wanted))
        return Outcome::problems;
    const NameField field = encode_name_field(wanted);
    if (const Outcome refused = check_new_entry(events, plan, file, field); refused != Outcome::ok)
        return refused;
    NewEntry entry = file_entry(field, file);
    // Tested before add_entry, so that a file that cannot be read does not enter the plan.
    if (!readable(events, entry))
        return Outcome::problems;
    add_entry(plan, std::move(entry), {name.value_or(file), wanted, decode_name_field(field)});
    return Outcome::ok;
}

Outcome edit_add_bytes(Events& events, EditPlan& plan, const std::string& name, std::vector<std::byte> bytes)
{
    if (!name_held(events, name, name))
        return Outcome::problems;
    const NameField field = encode_name_field(name);
    if (const Outcome refused = check_new_entry(events, plan, name, field); refused != Outcome::ok)
        return refused;
    // The bytes move into plan.held first and the entry is built from that element, so they have
    // to stay there until the commit. Growing a deque at its end leaves references to earlier
    // elements valid.
    add_entry(plan, bytes_entry(field, plan.held.emplace_back(std::move(bytes))),
              {name, name, decode_name_field(field)});
    return Outcome::ok;
}

Outcome edit_replace_file(Events& events, EditPlan& plan, const std::string& name, const std::string& file)
{
    std::size_t replaced = 0;
    if (const Outcome refused = replaced_entry(events, plan, name, replaced); refused != Outcome::ok)
        return refused;
    // Only the source of this entry is used below, so the replaced entry keeps its name whatever
    // the file is called.
    NewEntry entry = file_entry(plan.entries[replaced].entry.name, file);
    if (!readable(events, entry))
        return Outcome::problems;
    replace_source(plan, replaced, std::move(entry.source));
    return Outcome::ok;
}

Outcome edit_replace_bytes(Events& events, EditPlan& plan, const std::string& name,
                           std::vector<std::byte> bytes)
{
    std::size_t replaced = 0;
    if (const Outcome refused = replaced_entry(events, plan, name, replaced); refused != Outcome::ok)
        return refused;
    const NameField field = plan.entries[replaced].entry.name;
    replace_source(plan, replaced, bytes_entry(field, plan.held.emplace_back(std::move(bytes))).source);
    return Outcome::ok;
}

Outcome edit_remove(Events& events, EditPlan& plan, const std::string& name)
{
    if (!name_held(events, name, name))
        return Outcome::problems;
    // Every entry of the name goes, as velarc remove removes them.
    const std::string key = file_key(name);
    const auto removed = [&](std::size_t k) { return key_of(plan.entries[k]) == key; };
    // Entries about to go are spared the check, so one whose data lie outside the archive can
    // still be removed. The result waits until the name is looked up, so that a missing name is
    // told even when kept data are bad too.
    const bool sound = kept_data_sound(events, plan, removed, false);
    if (!first_named(plan, key))
        return no_entry(events, plan, name);
    if (!sound)
        return Outcome::problems;
    // Later entries move down and no longer line up with old_names; laid_out keeps the commit from
    // comparing the two.
    std::erase_if(plan.entries, [&](const EditEntry& edited) { return key_of(edited) == key; });
    plan.laid_out = plan.changed = true;
    return Outcome::ok;
}

// Does not check the kept data, because a rename by itself copies none. Refusals of the new name
// are gathered in allowed, so that a missing old name is still told after them.
Outcome edit_rename(Events& events, EditPlan& plan, const std::string& old_name, const std::string& new_name)
{
    if (!names_held(events, std::array{old_name, new_name}))
        return Outcome::problems;
    const NameField field = encode_name_field(new_name);
    const std::string stored = decode_name_field(field);
    const std::string label = "new name " + in_quotes(stored);
    bool allowed = name_allowed(events, plan.change.archive, label, field);
    const std::string old_key = file_key(old_name);
    const std::string new_key = file_key(stored);
    std::optional<std::size_t> renamed;
    for (std::size_t k = 0; k < plan.entries.size(); ++k) {
        const std::string key = key_of(plan.entries[k]);
        // The first entry with the old key is the one renamed and is not held against the new
        // name. With keys x, y, x, renaming x to a name of key y picks entry 0 and is refused for
        // entry 1; a new name that again has key x is refused for entry 2.
        if (!renamed && key == old_key) {
            renamed = k;
        } else if (key == new_key) {
            events.refusal(Refusal::name_refused);
            events.message(plan.change.archive, label + ": gives the same file as " + label_of(plan, k));
            allowed = false;
        }
    }
    if (!renamed)
        return no_entry(events, plan, old_name);
    if (!allowed)
        return Outcome::problems;
    // laid_out stays as it was: a new name moves no data.
    plan.entries[*renamed].entry.name = field;
    plan.notes.push_back({new_name, new_name, stored});
    plan.changed = true;
    return Outcome::ok;
}

Outcome edit_update(Events& events, EditPlan& plan, const std::string& folder)
{
    std::optional<UpdateFolder> found =
        search_update_folder(events, folder, change_target(plan.change), file_name(change_file(plan.change)));
    if (!found)
        return Outcome::refused;
    if (!kept_data_sound(
            events, plan, [](std::size_t) { return false; }, false))
        return Outcome::problems;
    // A file's size is known only once it is opened: the progress leaves it out.
    std::uint64_t to_compare = 0;
    for (const EditEntry& edited : plan.entries)
        if (found->match.count_entry(decode_name_field(edited.entry.name)))
            to_compare += edited.entry.source.size + edited.entry.source.bytes.size();
    UpdateDecision decision;
    // The visitor walks the plan and not the archive's directory, so earlier edits take part in
    // the comparison. It hands out plan positions, which is why changed_indexes can go straight to
    // replace_source.
    const Outcome outcome = decide_update(
        events, *found, plan.archive, plan.options.quiet ? 0 : to_compare,
        [&](const UpdateVisit& visit) {
            for (std::size_t k = 0; k < plan.entries.size(); ++k)
                if (!visit(static_cast<std::uint32_t>(k), plan.entries[k].entry))
                    return false;
            return true;
        },
        plan.change.archive, decision);
    if (outcome == Outcome::cancelled || outcome == Outcome::refused)
        return outcome;
    // changed[c] belongs to the plan entry at changed_indexes[c]. When nothing differs the loop
    // does not run, and plan.changed keeps its value, so an update alone may leave the commit
    // nothing to write.
    if (outcome == Outcome::ok)
        for (std::size_t c = 0; c < decision.changed.size(); ++c)
            replace_source(plan, decision.changed_indexes[c], std::move(decision.changed[c].source));
    tell_update(events, decision, outcome == Outcome::ok);
    return outcome;
}

Outcome edit_commit(Events& events, EditPlan& plan)
{
    if (plan.editing && !plan.changed) {
        change_abandon(events, plan.change, false);
        return Outcome::ok;
    }
    ArchiveFile* const archive[] = {&plan.archive};
    // A new archive has no open archive to copy from, so its list of sources is empty.
    const std::span<ArchiveFile* const> sources = plan.editing ? archive : std::span<ArchiveFile* const>();
    Outcome written = Outcome::ok;
    if (plan.laid_out) {
        std::vector<NewEntry> entries;
        entries.reserve(plan.entries.size());
        for (const EditEntry& edited : plan.entries)
            entries.push_back(edited.entry);
        written = write_change(events, plan.change, sources, entries, plan.options);
    } else {
        std::vector<RenamedEntry> renamed;
        // No entry was added, removed or given new data here, so both lists have the same length
        // and order. Comparing names lists only real changes: an entry renamed from a to b and
        // back to a is left out.
        for (std::size_t k = 0; k < plan.entries.size(); ++k)
            if (plan.entries[k].entry.name != plan.old_names[k])
                renamed.push_back({static_cast<std::uint32_t>(k), plan.entries[k].entry.name});
        written = write_renamed(events, plan.change, plan.archive, renamed, plan.options);
    }
    if (written == Outcome::ok)
        for (const StoredNameNote& note : plan.notes)
            note_stored_name(events, note.subject, note.wanted, note.stored);
    return written;
}
