// velarc check: everything in an archive that would make unpacking it fail
// or lose a file, on Linux or on Windows, one line (or one element of the
// JSON object's list) per problem as the walk of the directory finds it.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "archive/archive_check.h"
#include "engine/archive_reading.h"
#include "engine/command_work.h"
#include "engine/json_output.h"
#include "engine/reporting.h"
#include "platform/name_text.h"

// Each problem goes out from inside check_archive's callback, as it is found. A directory that
// fails partway therefore gives refused after some problems may have been told.
Outcome check_entries(Events& events, const CheckOptions& options)
{
    ArchiveFile archive;
    if (!open_archive(events, options.archive, archive))
        return Outcome::refused;
    std::optional<JsonListWriter> writer;
    if (options.json)
        writer.emplace(events, nlohmann::ordered_json{{"length", archive.length}, {"count", archive.count}},
                       "problems");
    std::uint64_t problems = 0;
    const auto print = [&](std::uint32_t index, const DirectoryEntry& entry, const std::string& problem) {
        // Indexes count from 0, the output from 1. Widening comes before the addition, so that
        // index 4294967295 gives 4294967296 and does not wrap to 0.
        if (writer)
            writer->add({{"index", std::to_string(std::uint64_t{index} + 1)},
                         {"name", json_string(json_text(name_in_utf8(decode_name_field(entry.name))))},
                         {"problem", json_string(problem)}});
        else
            events.output(entry_label(index, entry) + ": " + problem + '\n');
        ++problems;
    };
    const Status status = check_archive(
        archive.file, archive.length, archive.count, [&](const DirectoryEntry& entry, const Finding& found) {
            // An entry with several problems gets one line for each, in the order of
            // told_problems.
            for (const Problem problem : told_problems())
                if (found.verdict.has(problem))
                    print(found.index, entry, problem_message(problem, entry, archive.length));
            // Told apart from the others because its message also needs the other entry,
            // kept_from, which problem_message is not given.
            if (found.verdict.has(Problem::written_again))
                print(found.index, entry, lost_message(found.kept_from, found.kept_from_entry));
        });
    // Comes before the status is looked at, so that the JSON is ended after a failed walk too,
    // with "ok" false.
    if (writer)
        writer->end({{"ok", status == Status::ok && problems == 0}});
    if (status != Status::ok) {
        report_unread_directory(events, archive, status);
        return Outcome::refused;
    }
    if (problems > 0)
        return Outcome::problems;
    // With JSON, the "ok" member has said this already.
    if (!writer)
        events.output("ok: " + std::to_string(archive.count) + " entries, " + std::to_string(archive.length) +
                      " bytes\n");
    return Outcome::ok;
}
