// velarc replace: one entry gets the bytes of a file; the archive is written
// anew beside the old one, data end to end in directory order, and takes its
// place only when it is complete.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "platform/byte_file.h"
#include "velarc/archive_reading.h"
#include "velarc/commands.h"

namespace fs = std::filesystem;

namespace {

// A name beside `path` that nothing has yet.
fs::path unused_name_beside(const fs::path& path)
{
    std::random_device random;
    for (;;) {
        fs::path candidate = path;
        candidate += ".velarc-" + std::to_string(random());
        std::error_code error;
        if (!fs::exists(fs::symlink_status(candidate, error)))
            return candidate;
    }
}

// Writes the new archive into `out`: `directory`, then each entry's data
// from where `old_directory` has them in `in`, those of entry `replaced` from `file`.
bool write_archive(std::ofstream& out, const std::vector<DirectoryEntry>& directory, std::istream& in,
                   const std::vector<DirectoryEntry>& old_directory, std::size_t replaced, std::istream& file)
{
    const auto count = static_cast<std::uint32_t>(directory.size());
    out.write(reinterpret_cast<const char*>(&count), sizeof count);
    out.write(reinterpret_cast<const char*>(directory.data()),
              static_cast<std::streamsize>(directory.size() * sizeof(DirectoryEntry)));
    for (std::size_t k = 0; k < directory.size() && out; ++k)
        if (k == replaced ? !copy_bytes(file, out, directory[k].size)
                          : !copy_entry(in, old_directory[k], out))
            return false;
    return static_cast<bool>(out.flush());
}

// The entries laid out end to end, entry `replaced` with `size` bytes; none
// when the archive would reach the length limit.
std::optional<std::vector<DirectoryEntry>> laid_out(std::vector<DirectoryEntry> entries, std::size_t replaced,
                                                    std::uint64_t size)
{
    std::uint64_t position = first_data_offset(entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const std::uint64_t entry_size = k == replaced ? size : entries[k].size;
        if (position + entry_size >= static_cast<std::uint64_t>(position_limit))
            return std::nullopt;
        entries[k].offset = static_cast<std::uint32_t>(position);
        entries[k].size = static_cast<std::uint32_t>(entry_size);
        position += entry_size;
    }
    return entries;
}

} // namespace

int replace_command(const std::string& archive, const std::string& name, const std::string& file)
{
    std::ifstream in;
    const auto directory = read_directory(archive, in);
    if (!directory)
        return exit_unusable;
    if (!directory->whole()) {
        report(archive, cut_directory(*directory));
        return exit_problems;
    }
    const std::vector<DirectoryEntry>& old_entries = directory->entries;
    const auto replaced = static_cast<std::size_t>(
        std::find_if(old_entries.begin(), old_entries.end(),
                     [&](const DirectoryEntry& entry) {
                         return folded(decode_name_field(entry.name)) == folded(name);
                     }) -
        old_entries.begin());
    if (replaced == old_entries.size()) {
        report(archive, "no entry named " + in_quotes(name));
        return exit_problems;
    }
    for (std::size_t k = 0; k < old_entries.size(); ++k) {
        if (k != replaced && !data_inside(old_entries[k], directory->length)) {
            report(archive, entry_label(k + 1, old_entries[k]) + ": data run past the end of the archive");
            return exit_problems;
        }
    }

    std::error_code error;
    if (!fs::is_regular_file(file, error)) {
        report(file, fs::exists(file, error) ? "not a file" : "no such file");
        return exit_problems;
    }
    errno = 0;
    std::ifstream source(file, std::ios::binary);
    const std::uintmax_t file_size = fs::file_size(file, error);
    if (!source || error) {
        report(file, "cannot read it: " + system_reason());
        return exit_problems;
    }

    // Checked against the limit before anything is written.
    const auto entries = laid_out(old_entries, replaced, file_size);
    if (!entries) {
        report(archive, "the new archive would reach 2 GiB, more than a 32-bit position can reach");
        return exit_problems;
    }

    // A link to the archive keeps pointing to it: the file it names is replaced.
    const fs::path target =
        fs::is_symlink(archive, error) ? fs::canonical(archive, error) : fs::path(archive);
    const fs::perms permissions = fs::status(target, error).permissions();
    if (error) {
        report(archive, "cannot find its file: " + error.message());
        return exit_problems;
    }
    const fs::path temporary = unused_name_beside(target);
    errno = 0;
    std::ofstream out(temporary, std::ios::binary);
    if (!out) {
        report(temporary.string(), "cannot create it: " + system_reason());
        return exit_problems;
    }
    const bool written = write_archive(out, *entries, in, old_entries, replaced, source);
    const std::string reason = system_reason();
    out.close();
    // Windows renames nothing over a file that is still open.
    in.close();
    source.close();
    if (!written || !out) {
        fs::remove(temporary, error);
        report(temporary.string(), "cannot write it: " + reason);
        return exit_problems;
    }
    fs::permissions(temporary, permissions, error);
    if (!error)
        fs::rename(temporary, target, error);
    if (error) {
        report(archive, "cannot put the new archive in its place: " + error.message());
        fs::remove(temporary, error);
        return exit_problems;
    }
    return exit_ok;
}
