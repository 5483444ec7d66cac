// velarc extract: the entries that match a pattern, into files of a folder
// or onto standard output.
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/host.h"
#include "platform/name_pattern.h"
#include "velarc/archive_reading.h"
#include "velarc/commands.h"

namespace fs = std::filesystem;

namespace {

// Why an entry of this name cannot have a file of the folder, if it cannot.
std::string refusal(std::string_view name)
{
    if (name.empty())
        return "empty name, no file to write it to";
    const std::size_t refused = name.find_first_of("/\\:");
    if (refused != std::string_view::npos)
        return "name holds " + in_quotes(name.substr(refused, 1)) + ", refused";
    if (name == "." || name == "..")
        return in_quotes(name) + " names a folder, refused";
    return {};
}

// Writes the entry's data into `target`; what went wrong, if anything.
std::string write_file(std::istream& in, const DirectoryEntry& entry, const fs::path& target,
                       const std::string& archive)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(target, error);
    // A link is replaced by a plain file: whatever it points to is never opened.
    if (fs::is_symlink(status) && !fs::remove(target, error))
        return "cannot remove the link in its place: " + error.message();
    if (!fs::is_symlink(status) && fs::exists(status) && fs::equivalent(target, archive, error))
        return "its file would be the archive itself, refused";
    errno = 0;
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out)
        return "cannot create " + target.string() + ": " + system_reason();
    if (!copy_entry(in, entry, out) || !out.flush())
        return "cannot write " + target.string() + ": " + system_reason();
    return {};
}

} // namespace

int extract_command(const std::string& archive, const std::string& folder, bool to_standard_output,
                    const std::vector<std::string>& patterns)
{
    std::ifstream in;
    const auto directory = read_directory(archive, in);
    if (!directory)
        return exit_unusable;
    int exit_code = exit_ok;
    if (!directory->whole()) {
        report(archive, cut_directory(*directory));
        exit_code = exit_problems;
    }
    if (to_standard_output)
        set_binary_standard_output();

    std::vector<bool> matched(patterns.size(), false);
    const std::vector<DirectoryEntry>& entries = directory->entries;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const DirectoryEntry& entry = entries[k];
        const std::string name = decode_name_field(entry.name);
        bool wanted = patterns.empty();
        for (std::size_t p = 0; p < patterns.size(); ++p)
            if (name_matches(patterns[p], name))
                wanted = matched[p] = true;
        if (!wanted)
            continue;

        std::string failure;
        if (!to_standard_output)
            failure = refusal(name);
        if (failure.empty() && !data_inside(entry, directory->length))
            failure = "data run past the end of the archive";
        if (failure.empty() && to_standard_output) {
            if (!copy_entry(in, entry, std::cout))
                failure = "cannot write it to standard output";
        } else if (failure.empty()) {
            failure = write_file(in, entry, fs::path(folder) / name, archive);
        }
        if (!failure.empty()) {
            report(archive, entry_label(k + 1, entry) + ": " + failure);
            exit_code = exit_problems;
        }
    }
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        if (!matched[p]) {
            report(archive, in_quotes(patterns[p]) + ": no entry matches");
            exit_code = exit_problems;
        }
    }
    return exit_code;
}
