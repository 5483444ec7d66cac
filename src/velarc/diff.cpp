// velarc diff: what differs between two archives, by entry name: entries
// only in one, entries whose bytes differ, and the order of the common ones.
// Layout and gaps do not count. Exit 0 when nothing differs, 1 when
// something does, 2 on trouble, as cmp and diff do.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "velarc/archive_reading.h"
#include "velarc/commands.h"
#include "velarc/name_pairing.h"
#include "velarc/progress.h"
#include "velarc/reporting.h"

namespace {

struct DiffOptions {
    std::string first;
    std::string second;
    bool json = false;
    bool quiet = false;
};

// An archive's entries and their decoded names, once its whole directory is
// read and every entry's data are inside it.
struct ReadArchive {
    ArchiveFile file;
    std::vector<DirectoryEntry> entries;
    std::vector<std::string> names;
};

bool read_whole(const std::string& name, ReadArchive& archive)
{
    if (!open_archive(name, archive.file))
        return false;
    bool sound = true;
    return walk_entries(archive.file,
                        [&](std::uint32_t index, const DirectoryEntry& entry) {
                            sound = data_sound(archive.file, index, entry);
                            archive.entries.push_back(entry);
                            archive.names.push_back(decode_name_field(entry.name));
                            return sound;
                        }) &&
           sound;
}

enum class Sameness { same, different, trouble };

// Compares two entries' bytes of one size in pieces.
Sameness compare_bytes(ReadArchive& a, const DirectoryEntry& x, ReadArchive& b, const DirectoryEntry& y)
{
    static std::array<std::byte, 1 << 16> piece_a;
    static std::array<std::byte, 1 << 16> piece_b;
    for (std::uint64_t done = 0; done < x.size;) {
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(x.size - done, piece_a.size()));
        for (auto [archive, entry, piece] :
             {std::tuple{&a, &x, piece_a.data()}, std::tuple{&b, &y, piece_b.data()}}) {
            Status status = file_seek(archive->file.file, static_cast<std::int64_t>(entry->offset + done));
            if (status == Status::ok)
                status = file_read(archive->file.file, std::span(piece, length));
            if (status != Status::ok) {
                report(archive->file.name,
                       "cannot read the data of " +
                           entry_label(static_cast<std::uint32_t>(entry - archive->entries.data()), *entry) +
                           ": " + reason(status));
                return Sameness::trouble;
            }
        }
        if (!std::equal(piece_a.begin(), piece_a.begin() + static_cast<std::ptrdiff_t>(length),
                        piece_b.begin()))
            return Sameness::different;
        done += length;
        progress_advance(2 * length);
    }
    return Sameness::same;
}

struct Changed {
    std::size_t first;
    std::size_t second;
};

int diff_archives(const DiffOptions& options)
{
    ReadArchive a;
    ReadArchive b;
    if (!read_whole(options.first, a) || !read_whole(options.second, b))
        return exit_unusable;
    const NamePairing pairing = pair_by_name(a.names, b.names);

    std::uint64_t to_compare = 0;
    for (const auto& [i, j] : pairing.common)
        if (a.entries[i].size == b.entries[j].size)
            to_compare += 2 * std::uint64_t{a.entries[i].size};
    progress_begin(to_compare, options.quiet);
    std::vector<Changed> changed;
    bool trouble = false;
    for (const auto& [i, j] : pairing.common) {
        const DirectoryEntry& x = a.entries[i];
        const DirectoryEntry& y = b.entries[j];
        progress_entry(a.names[i]);
        const Sameness sameness = x.size != y.size ? Sameness::different : compare_bytes(a, x, b, y);
        trouble = sameness == Sameness::trouble;
        if (trouble)
            break;
        if (sameness == Sameness::different)
            changed.push_back({i, j});
    }
    progress_end();
    if (trouble)
        return exit_unusable;

    if (options.json) {
        nlohmann::ordered_json report_json = {{"same", pairing.only_first.empty() &&
                                                           pairing.only_second.empty() && changed.empty() &&
                                                           !pairing.order_differs},
                                              {"only_in_first", nlohmann::ordered_json::array()},
                                              {"only_in_second", nlohmann::ordered_json::array()},
                                              {"changed", nlohmann::ordered_json::array()},
                                              {"order_differs", pairing.order_differs}};
        for (const std::size_t i : pairing.only_first)
            report_json["only_in_first"].push_back(json_text(a.names[i]));
        for (const std::size_t j : pairing.only_second)
            report_json["only_in_second"].push_back(json_text(b.names[j]));
        for (const auto& [i, j] : changed)
            report_json["changed"].push_back({{"name", json_text(a.names[i])},
                                              {"size1", a.entries[i].size},
                                              {"size2", b.entries[j].size}});
        std::cout << report_json.dump(-1, ' ', true) << '\n';
    } else {
        // The first archive's entries in its order, then those only in the second in its order.
        auto next_changed = changed.begin();
        for (std::size_t i = 0; i < a.entries.size(); ++i) {
            if (std::binary_search(pairing.only_first.begin(), pairing.only_first.end(), i))
                std::cout << "- " << shown_name(a.names[i]) << '\n';
            else if (next_changed != changed.end() && next_changed->first == i) {
                std::cout << "M " << shown_name(a.names[i]) << " (" << a.entries[i].size << " -> "
                          << b.entries[next_changed->second].size << " bytes)\n";
                ++next_changed;
            }
        }
        for (const std::size_t j : pairing.only_second)
            std::cout << "+ " << shown_name(b.names[j]) << '\n';
        if (pairing.order_differs)
            std::cout << "order differs\n";
    }
    const bool same = pairing.only_first.empty() && pairing.only_second.empty() && changed.empty() &&
                      !pairing.order_differs;
    return same ? exit_ok : exit_problems;
}

} // namespace

void add_diff_command(CLI::App& app, int& exit_code)
{
    const auto options = std::make_shared<DiffOptions>();
    CLI::App* diff = app.add_subcommand("diff", "Compare two archives by entry name, order and bytes");
    diff->add_flag("--json", options->json, "One JSON object with the same facts");
    diff->add_flag("--quiet", options->quiet, "No progress line on a terminal");
    diff->add_option("ARCHIVE1", options->first, "The first archive")->type_name("")->required();
    diff->add_option("ARCHIVE2", options->second, "The second archive")->type_name("")->required();
    diff->callback([options, &exit_code] {
        exit_code = run_guarded(options->first, [&] { return diff_archives(*options); });
    });
}
