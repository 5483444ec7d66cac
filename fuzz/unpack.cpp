// Runs the whole unpack procedure over arbitrary archive bytes. Whatever the
// bytes, the run must end normally or with the failure report, leave the
// archive as it was, create files in the current folder only, and give every
// file it creates the bytes of an entry of that name, or none.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <string_view>

#include "archive/directory_entry.h"
#include "platform/run.h"
#include "require.h"
#include "unpack_run.h"

namespace {

const std::string archive_name = "in.arc";

// What each name may hold afterwards: the bytes of any entry of that name
// whose data lie inside the archive. A file may also stay empty, when the
// run ended at its entry.
std::multimap<std::string, std::string> entry_bytes(std::string_view archive)
{
    std::multimap<std::string, std::string> by_name;
    std::uint32_t entry_count = 0;
    if (archive.size() < sizeof entry_count)
        return by_name;
    std::memcpy(&entry_count, archive.data(), sizeof entry_count);
    for (std::uint64_t k = 0; k < entry_count && first_data_offset(k + 1) <= archive.size(); ++k) {
        DirectoryEntry entry;
        std::memcpy(&entry, archive.data() + first_data_offset(k), sizeof entry);
        const bool inside = std::uint64_t{entry.offset} + entry.size <= archive.size();
        by_name.emplace(decode_name_field(entry.name),
                        inside ? archive.substr(entry.offset, entry.size) : "");
    }
    return by_name;
}

bool may_hold(const std::multimap<std::string, std::string>& by_name, const std::string& name,
              const std::string& bytes)
{
    const auto [first, last] = by_name.equal_range(name);
    if (first == last)
        return false;
    if (bytes.empty())
        return true;
    for (auto it = first; it != last; ++it)
        if (it->second == bytes)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    prepare_unbindle_runs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Scratch scratch;
    const std::string archive(reinterpret_cast<const char*>(data), size);
    write_archive(archive_name, archive);

    const int exit_code = run_unbindle(archive_name);
    require(exit_code == 0 || exit_code == 1, "the run ended neither normally nor with the failure report");
    require((exit_code == 0) == (io_status() == Status::ok), "the exit code disagrees with the I/O status");

    const auto by_name = entry_bytes(archive);
    for (const fs::directory_entry& file : fs::directory_iterator(scratch.work)) {
        const std::string name = file.path().filename().string();
        require(file.is_regular_file(), "the run left something other than a plain file");
        const std::string bytes = contents(file.path());
        if (name == archive_name) {
            require(bytes == archive, "the archive changed");
            continue;
        }
        require(may_hold(by_name, name, bytes), "a file holds bytes of no entry of its name");
        fs::remove(file.path());
    }
    require(std::distance(fs::directory_iterator(scratch.base), fs::directory_iterator()) == 1,
            "a file appeared outside the current folder");
    return 0;
}
