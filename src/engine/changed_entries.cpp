/*
 * Picks the wanted entries out of the second archive's directory in one walk, then locks the new
 * archive and hands them to write_change, with `second` as the source of their bytes.
 */
#include "engine/changed_entries.h"

#include <algorithm>

#include "engine/archive_writer.h"
#include "engine/change.h"
#include "engine/reporting.h"

Outcome write_changed_entries(Events& events, const std::string& mod, ArchiveFile& second,
                              std::vector<std::uint32_t> indexes, bool quiet)
{
    if (indexes.empty()) {
        events.message(mod, "nothing was added or changed; not written");
        return Outcome::ok;
    }
    // binary_search needs this order. The walk sets the order of the new archive: indexes 7, 2
    // give entry 2, then entry 7.
    std::sort(indexes.begin(), indexes.end());
    std::vector<NewEntry> entries;
    walk_entries(events, second, [&](std::uint32_t index, const DirectoryEntry& entry) {
        if (std::binary_search(indexes.begin(), indexes.end(), index))
            entries.push_back(kept_entry(entry));
        return true;
    });
    Change change;
    if (const Outcome refused = change_begin(events, change, mod); refused != Outcome::ok)
        return Outcome::refused;
    ArchiveFile* const sources[] = {&second};
    const WriteOptions writing{.backup = false, .quiet = quiet};
    const Outcome written = write_change(events, change, sources, entries, writing);
    // diff_archives passes this outcome on, and there problems means that the archives differ.
    return written == Outcome::problems ? Outcome::refused : written;
}
