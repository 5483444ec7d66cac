// velarc check: everything in an archive that would make unpacking it fail
// or lose a file, one line per problem.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_file.h"
#include "platform/host.h"
#include "velarc/archive_reading.h"
#include "velarc/commands.h"

namespace {

// What is wrong with a name as a file name of the current folder, if anything.
std::string name_problem(std::string_view name)
{
    if (name.empty())
        return "empty name: no file, unpacking writes the data to standard output";
    const std::size_t refused = name.find_first_of("/\\:");
    if (refused != std::string_view::npos)
        return "name holds " + in_quotes(name.substr(refused, 1)) + ", which unpacking refuses";
    if (name == "." || name == "..")
        return in_quotes(name) + " names a folder, not a file";
    return {};
}

bool has_control_bytes(std::string_view name)
{
    return std::any_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// For each entry whose file a later entry writes again, that last entry's index.
std::map<std::size_t, std::size_t> overwritten(const std::vector<DirectoryEntry>& entries)
{
    const bool ignore_case = file_names_ignore_case();
    std::map<std::string, std::vector<std::size_t>> writers;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const std::string name = decode_name_field(entries[k].name);
        if (name_problem(name).empty())
            writers[ignore_case ? folded(name) : name].push_back(k);
    }
    std::map<std::size_t, std::size_t> last_writer;
    for (const auto& [file, indices] : writers)
        for (std::size_t k = 0; k + 1 < indices.size(); ++k)
            last_writer[indices[k]] = indices.back();
    return last_writer;
}

} // namespace

int check_command(const std::string& archive)
{
    std::ifstream in;
    const auto directory = read_directory(archive, in);
    if (!directory)
        return exit_unusable;
    std::vector<std::string> problems;
    if (!directory->whole())
        problems.push_back(cut_directory(*directory));
    const std::vector<DirectoryEntry>& entries = directory->entries;
    const auto last_writer = overwritten(entries);
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const DirectoryEntry& entry = entries[k];
        const std::string label = entry_label(k + 1, entry) + ": ";
        if (entry.offset >= position_limit)
            problems.push_back(label + "offset " + std::to_string(entry.offset) +
                               " is 2 GiB or more, beyond the reach of a 32-bit position");
        else if (!data_inside(entry, directory->length))
            problems.push_back(label + "data end at byte " +
                               std::to_string(std::uint64_t{entry.offset} + entry.size) +
                               ", past the archive's end at " + std::to_string(directory->length));
        const std::string name = decode_name_field(entry.name);
        if (const std::string problem = name_problem(name); !problem.empty())
            problems.push_back(label + problem);
        if (has_control_bytes(name))
            problems.push_back(label + "name holds control bytes");
        if (const auto winner = last_writer.find(k); winner != last_writer.end())
            problems.push_back(label + "lost: " + entry_label(winner->second + 1, entries[winner->second]) +
                               " writes the same file after it");
    }
    for (const std::string& problem : problems)
        std::cout << problem << '\n';
    if (!problems.empty())
        return exit_problems;
    std::cout << "ok: " << directory->count << " entries, " << directory->length << " bytes\n";
    return exit_ok;
}
