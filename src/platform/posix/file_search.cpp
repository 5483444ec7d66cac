// Directory search on POSIX: the pattern's folder part (through its last "/")
// is listed, the rest is matched against each name.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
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

// What the search needs of a name's stat, which follows links: a link to a
// plain file is admitted, a dangling one is not.
struct Looked {
    bool plain = false;
    std::uint64_t size = 0;
    FileIdentity identity;
};

Looked look(int folder, const std::string& name)
{
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, 0) != 0 || !S_ISREG(info.st_mode))
        return {};
    return {true, static_cast<std::uint64_t>(info.st_size), sys::identity_of(info)};
}

// Looks at every name, on threads beside the caller's where there are many:
// a stat may have to read the file's inode from the disk.
std::vector<Looked> look_at_all(int folder, const std::vector<std::string>& names, unsigned threads)
{
    constexpr std::size_t names_a_job = 256;
    std::vector<Looked> looked(names.size());
    const std::size_t jobs = (names.size() + names_a_job - 1) / names_a_job;
    const auto look_at = [&](std::size_t job, unsigned /*worker*/) {
        for (std::size_t k = job * names_a_job; k < std::min(names.size(), (job + 1) * names_a_job); ++k)
            looked[k] = look(folder, names[k]);
    };
    if (threads > 1 && jobs > 1) {
        WorkAhead crew(threads - 1, jobs, look_at);
        if (crew.workers() > 0) {
            crew.offer(jobs);
            for (std::size_t job = 0; job < jobs; ++job)
                crew.await(job);
            return looked;
        }
    }
    for (std::size_t job = 0; job < jobs; ++job)
        look_at(job, 0);
    return looked;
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
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        // Names beginning with a dot are hidden by the Unix convention.
        if (!name.starts_with('.') && name_matches(name_pattern, name))
            names.emplace_back(name);
    }
    const std::vector<Looked> looked = look_at_all(::dirfd(listing.get()), names, threads);
    for (std::size_t k = 0; k < names.size(); ++k)
        if (looked[k].plain && except != looked[k].identity)
            found.files.push_back({std::move(names[k]), looked[k].size});
    // The same folder always gives the same order: the order in which
    // Windows file systems list names.
    std::sort(found.files.begin(), found.files.end(), listed_before);
    return found;
}

} // namespace sys
