// Directory search on POSIX: the pattern's folder part (through its last "/")
// is listed, the rest is matched against each name.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "identity.h"
#include "platform/name_pattern.h"
#include "platform/work_ahead.h"

namespace {

// By the name with ASCII letters upper-cased, bytewise; ties by the raw bytes.
bool listed_before(const FoundFile& a, const FoundFile& b)
{
    const auto [at_a, at_b] = std::mismatch(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                            [](char x, char y) { return folded(x) == folded(y); });
    if (at_a != a.name.end() && at_b != b.name.end())
        return static_cast<unsigned char>(folded(*at_a)) < static_cast<unsigned char>(folded(*at_b));
    if (at_a != a.name.end() || at_b != b.name.end())
        return at_a == a.name.end();
    return a.name < b.name;
}

// Gives the file its size, and tells whether the search keeps it: a plain
// file, through links (a dangling one is not), other than `except`.
bool keeps(int folder, FoundFile& file, const std::optional<FileIdentity>& except)
{
    struct stat info {};
    if (::fstatat(folder, file.name.c_str(), &info, 0) != 0 || !S_ISREG(info.st_mode) ||
        except == sys::identity_of(info))
        return false;
    file.size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

// Takes the files' sizes and leaves out those that the search does not keep,
// on threads beside the caller's where there are many: a stat may have to
// read the file's inode from the disk.
void look_at_all(int folder, std::vector<FoundFile>& files, const std::optional<FileIdentity>& except,
                 unsigned threads)
{
    constexpr std::size_t files_a_job = 256;
    std::vector<char> kept(files.size());
    const std::size_t jobs = (files.size() + files_a_job - 1) / files_a_job;
    const auto look_at = [&](std::size_t job, unsigned /*worker*/) {
        for (std::size_t k = job * files_a_job; k < std::min(files.size(), (job + 1) * files_a_job); ++k)
            kept[k] = static_cast<char>(keeps(folder, files[k], except));
    };
    // The caller's thread does a job too, so no more workers than the jobs
    // that it leaves.
    std::optional<WorkAhead> crew;
    if (threads > 1 && jobs > 1)
        crew.emplace(static_cast<unsigned>(std::min<std::size_t>(threads - 1, jobs - 1)), jobs, look_at);
    if (crew && crew->workers() > 0) {
        crew->offer(jobs);
        for (std::size_t job = 0; job < jobs; ++job)
            crew->await(job);
    } else {
        for (std::size_t job = 0; job < jobs; ++job)
            look_at(job, 0);
    }
    std::size_t left = 0;
    for (std::size_t k = 0; k < files.size(); ++k) {
        if (kept[k] == 0)
            continue;
        if (left != k)
            files[left] = std::move(files[k]);
        ++left;
    }
    files.resize(left);
}

} // namespace

namespace sys {

FoundFiles find_files(const std::string& pattern, const std::optional<FileIdentity>& except, unsigned threads)
{
    const std::size_t slash = pattern.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
    const std::string_view name_pattern = std::string_view(pattern).substr(folder.size());

    FoundFiles found{folder, {}};
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.empty() ? "." : folder.c_str()),
                                                      ::closedir);
    if (!listing)
        return found;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        // Names beginning with a dot are hidden by the Unix convention.
        if (!name.starts_with('.') && name_matches(name_pattern, name))
            found.files.push_back({std::string(name), 0});
    }
    look_at_all(::dirfd(listing.get()), found.files, except, threads);
    // The same folder always gives the same order: the order in which
    // Windows file systems list names.
    std::sort(found.files.begin(), found.files.end(), listed_before);
    return found;
}

} // namespace sys
