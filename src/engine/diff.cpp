// velarc diff: what differs between two archives, by entry name: entries
// only in one, entries whose bytes differ, and the order of the common ones.
// Layout and gaps do not count. Exit 0 when nothing differs, 1 when
// something does, 2 on trouble, as cmp and diff do.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/archive_reading.h"
#include "engine/changed_entries.h"
#include "engine/command_work.h"
#include "engine/json_output.h"
#include "engine/name_pairing.h"
#include "engine/progress.h"
#include "engine/reporting.h"
#include "platform/name_text.h"

namespace {

// Opens an archive and walks its directory, each entry's data inside it.
bool open_sound(Events& events, const std::string& name, ArchiveFile& archive, NamePairing* held)
{
    if (!open_archive(events, name, archive))
        return false;
    if (held != nullptr)
        held->reserve(archive.count);
    bool sound = true;
    return walk_entries(events, archive,
                        [&](std::uint32_t index, const DirectoryEntry& entry) {
                            sound = data_sound(events, archive, index, entry);
                            if (held != nullptr)
                                held->hold(index, entry);
                            return sound;
                        }) &&
           sound;
}

enum class Sameness { same, different, trouble };

// Compares two entries' bytes of one size in pieces; trouble, untold, when
// the caller cancels.
Sameness compare_bytes(Events& events, ProgressCount& count, ArchiveFile& a, std::uint32_t i,
                       const DirectoryEntry& x, ArchiveFile& b, const HeldEntry& y)
{
    static std::array<std::byte, 1 << 20> piece_a;
    static std::array<std::byte, 1 << 20> piece_b;
    const DirectoryEntry y_entry{y.name, y.offset, y.size};
    for (std::uint64_t done = 0; done < x.size;) {
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(x.size - done, piece_a.size()));
        for (auto [archive, index, entry, piece] :
             {std::tuple{&a, i, &x, piece_a.data()}, std::tuple{&b, y.index, &y_entry, piece_b.data()}}) {
            Status status = file_seek(archive->file, static_cast<std::int64_t>(entry->offset + done));
            if (status == Status::ok)
                status = file_read(archive->file, std::span(piece, length));
            if (status != Status::ok) {
                events.message(archive->name, "cannot read the data of " + entry_label(index, *entry) + ": " +
                                                  reason(status));
                return Sameness::trouble;
            }
        }
        // memcmp: std::equal compares std::byte one at a time.
        if (std::memcmp(piece_a.data(), piece_b.data(), length) != 0)
            return Sameness::different;
        done += length;
        if (!count.advance(2 * length))
            return Sameness::trouble;
    }
    return Sameness::same;
}

// What differs, told as it is found: lines for people, or one JSON object
// at the end (its lists grow with the differences only).
struct Differences {
    Events& events;
    bool json = false;
    bool found = false;
    nlohmann::ordered_json only_first = nlohmann::ordered_json::array();
    nlohmann::ordered_json only_second = nlohmann::ordered_json::array();
    nlohmann::ordered_json changed = nlohmann::ordered_json::array();
    bool order_differs = false;

    // An entry of one archive only: `sign` "-" for the first, "+" for the second.
    void only_in(nlohmann::ordered_json& list, std::string_view sign, const std::string& name)
    {
        found = true;
        if (json)
            list.push_back(json_text(name_in_utf8(name)));
        else
            events.output(std::string(sign) + ' ' + shown_name(name) + '\n');
    }
    void changed_entry(const std::string& name, std::uint32_t size1, std::uint32_t size2)
    {
        found = true;
        if (json)
            changed.push_back({{"name", json_text(name_in_utf8(name))}, {"size1", size1}, {"size2", size2}});
        else
            events.output("M " + shown_name(name) + " (" + std::to_string(size1) + " -> " +
                          std::to_string(size2) + " bytes)\n");
    }
    void end()
    {
        found = found || order_differs;
        if (!json) {
            if (order_differs)
                events.output("order differs\n");
            return;
        }
        const nlohmann::ordered_json text = {{"same", !found},
                                             {"only_in_first", only_first},
                                             {"only_in_second", only_second},
                                             {"changed", changed},
                                             {"order_differs", order_differs}};
        events.output(json_output(text) + '\n');
    }
};

} // namespace

Outcome diff_archives(Events& events, const DiffOptions& options)
{
    // The second archive is held at 32 bytes an entry; the first is walked,
    // once to measure the bytes to compare and once to compare them.
    ArchiveFile a;
    ArchiveFile b;
    NamePairing pairing;
    if (!open_sound(events, options.first, a, nullptr) || !open_sound(events, options.second, b, &pairing))
        return Outcome::refused;
    pairing.ready();
    std::uint64_t to_compare = 0;
    walk_entries(events, a, [&](std::uint32_t, const DirectoryEntry& x) {
        if (const auto y = pairing.partner(decode_name_field(x.name)); y && y->size == x.size)
            to_compare += 2 * std::uint64_t{x.size};
        return true;
    });
    pairing.restart();

    std::optional<ProgressCount> count(std::in_place, events, options.quiet ? 0 : to_compare);
    Differences differences{.events = events, .json = options.json};
    bool trouble = false;
    std::optional<std::uint32_t> last_partner;
    std::vector<std::uint32_t> new_in_second; // added or changed, for --changes-to
    const bool walked = walk_entries(events, a, [&](std::uint32_t i, const DirectoryEntry& x) {
        const std::string name = decode_name_field(x.name);
        const auto y = pairing.partner(name);
        if (!y) {
            differences.only_in(differences.only_first, "-", name);
            return true;
        }
        differences.order_differs = differences.order_differs || (last_partner && y->index < *last_partner);
        last_partner = y->index;
        const Sameness sameness = !count->entry(name) ? Sameness::trouble
                                  : x.size != y->size ? Sameness::different
                                                      : compare_bytes(events, *count, a, i, x, b, *y);
        trouble = sameness == Sameness::trouble;
        if (sameness == Sameness::different) {
            differences.changed_entry(name, x.size, y->size);
            new_in_second.push_back(y->index);
        }
        return !trouble;
    });
    const bool cancelled = count->cancelled();
    count.reset();
    if (cancelled)
        return Outcome::cancelled;
    if (!walked || trouble)
        return Outcome::refused;
    walk_entries(events, b, [&](std::uint32_t j, const DirectoryEntry& y) {
        if (const std::string name = decode_name_field(y.name); !pairing.paired(j, name)) {
            differences.only_in(differences.only_second, "+", name);
            new_in_second.push_back(j);
        }
        return true;
    });
    differences.end();
    if (!options.changes_to.empty())
        if (const Outcome written =
                write_changed_entries(events, options.changes_to, b, new_in_second, options.quiet);
            written != Outcome::ok)
            return written;
    return differences.found ? Outcome::problems : Outcome::ok;
}
