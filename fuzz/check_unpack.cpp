// velarc's check and unbindle over the same archive bytes: when check finds
// nothing, unbindle must unpack every entry whole, each file with its own
// entry's bytes; and when unbindle unpacks the archive, check may report only
// what Windows alone would fail on or lose, never a failure of unbindle here.
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "archive/archive_check.h"
#include "archive/directory_codec.h"
#include "platform/byte_file.h"
#include "require.h"
#include "unpack_run.h"

namespace {

// Longer than a name field, so that no entry can name the archive.
const std::string archive_name = "archive-under-check.arc";

// What check reports of the bytes, by the library's walk.
struct CheckView {
    bool whole = false;
    bool sound = true;            // nothing to report
    bool fails_unpacking = false; // a problem on which unbindle here ends its run
};

CheckView check_view(const std::string& bytes)
{
    // Too short for a count: check refuses it, unbindle fails at the count.
    CheckView view{.whole = false, .sound = false, .fails_unpacking = true};
    if (bytes.size() < sizeof(std::uint32_t))
        return view;
    ByteFile archive;
    file_bind(archive, archive_name);
    require(file_open_for_reading(archive) == Status::ok, "cannot open the archive");
    std::uint32_t count = 0;
    require(read_count(archive, count) == Status::ok, "cannot read the count");
    view = {.whole = first_data_offset(count) <= bytes.size(), .sound = true, .fails_unpacking = false};
    const Status walked =
        check_archive(archive, bytes.size(), count, [&](const DirectoryEntry&, const Finding& found) {
            view.sound = false;
            for (const Problem problem : {Problem::names_other_folder, Problem::names_folder,
                                          Problem::offset_out_of_reach, Problem::data_past_end})
                view.fails_unpacking = view.fails_unpacking || found.verdict.has(problem);
        });
    require(walked == Status::ok, "the walk of a file on disk failed");
    file_close(archive);
    view.sound = view.sound && view.whole;
    view.fails_unpacking = view.fails_unpacking || !view.whole;
    return view;
}

// The bytes that each file of the folder must hold after a whole unpacking:
// the last entry's of its name.
std::map<std::string, std::string> unpacked_files(const std::string& bytes)
{
    std::map<std::string, std::string> files;
    const auto raw = std::as_bytes(std::span(bytes));
    const std::uint32_t count = decode_count(raw.first<entry_count_size>());
    for (std::uint32_t k = 0; k < count; ++k) {
        const DirectoryEntry entry =
            decode_entry(raw.subspan(first_data_offset(k)).first<sizeof(DirectoryEntry)>());
        const std::string name = decode_name_field(entry.name);
        if (!name.empty())
            files[name] = entry.size == 0 ? "" : bytes.substr(entry.offset, entry.size);
    }
    return files;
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
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    write_archive(archive_name, bytes);
    const CheckView check = check_view(bytes);
    const int exit_code = run_unbindle(archive_name);

    std::map<std::string, std::string> left;
    for (const fs::directory_entry& file : fs::directory_iterator(scratch.work))
        if (const std::string name = file.path().filename().string(); name != archive_name) {
            left[name] = contents(file.path());
            fs::remove(file.path());
        }
    if (check.sound) {
        require(exit_code == 0, "check found nothing, and unbindle failed");
        require(left == unpacked_files(bytes), "check found nothing, and a file lost its entry's bytes");
    }
    if (exit_code == 0)
        require(!check.fails_unpacking, "check reports a failure of unbindle, which unpacked the archive");
    return 0;
}
