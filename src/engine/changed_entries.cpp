#include "engine/changed_entries.h"

#include <algorithm>
#include <iostream>

#include "engine/archive_writer.h"
#include "engine/change.h"
#include "engine/reporting.h"

int write_changed_entries(const std::string& mod, ArchiveFile& second, std::vector<std::uint32_t> indexes,
                          bool quiet)
{
    if (indexes.empty()) {
        std::cerr << "velarc: " << shown_path(mod) << ": nothing was added or changed; not written\n";
        return exit_ok;
    }
    std::sort(indexes.begin(), indexes.end());
    std::vector<NewEntry> entries;
    walk_entries(second, [&](std::uint32_t index, const DirectoryEntry& entry) {
        if (std::binary_search(indexes.begin(), indexes.end(), index))
            entries.push_back(kept_entry(entry));
        return true;
    });
    Change change;
    if (const int refused = change_begin(change, mod); refused != exit_ok)
        return exit_unusable;
    ArchiveFile* const sources[] = {&second};
    const WriteOptions writing{.backup = false, .quiet = quiet};
    return write_change(change, sources, entries, writing) ? exit_ok : exit_unusable;
}
