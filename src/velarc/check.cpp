// velarc check: everything in an archive that would make unpacking it fail
// or lose a file, on Linux or on Windows, one line per problem as the walk
// of the directory finds it.
#include <cstdint>
#include <iostream>
#include <string>

#include "archive/archive_check.h"
#include "velarc/archive_reading.h"
#include "velarc/command_work.h"
#include "velarc/reporting.h"

int check_entries(const std::string& name)
{
    ArchiveFile archive;
    if (!open_archive(name, archive))
        return exit_unusable;
    std::uint64_t problems = 0;
    const auto print = [&](const std::string& line) {
        std::cout << line << '\n';
        ++problems;
    };
    const Status status = check_archive(
        archive.file, archive.length, archive.count, [&](const DirectoryEntry& entry, const Finding& found) {
            const std::string label = entry_label(found.index, entry) + ": ";
            for (const Problem problem : told_problems())
                if (found.verdict.has(problem))
                    print(label + problem_message(problem, entry, archive.length));
            if (found.verdict.has(Problem::written_again))
                print(label + lost_message(found.kept_from, found.kept_from_entry));
        });
    if (status != Status::ok) {
        report_unread_directory(archive, status);
        return exit_unusable;
    }
    if (problems > 0)
        return exit_problems;
    std::cout << "ok: " << archive.count << " entries, " << archive.length << " bytes\n";
    return exit_ok;
}
