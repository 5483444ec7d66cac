// Directory search on POSIX: the pattern's folder part (through its last "/")
// is listed, the rest is matched against each name.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "identity.h"
#include "platform/name_pattern.h"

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

} // namespace

namespace sys {

FoundFiles find_files(const std::string& pattern, const std::optional<FileIdentity>& except)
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
        if (name.starts_with('.') || !name_matches(name_pattern, name))
            continue;
        const std::string path = folder + std::string(name);
        struct stat info {};
        // stat follows links: a link to a plain file is admitted, a dangling one is not.
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (except == identity_of(info))
            continue;
        found.files.push_back({std::string(name), static_cast<std::uint64_t>(info.st_size)});
    }
    // The same folder always gives the same order: the order in which
    // Windows file systems list names.
    std::sort(found.files.begin(), found.files.end(), listed_before);
    return found;
}

} // namespace sys
