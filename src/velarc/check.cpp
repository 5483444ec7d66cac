// velarc check: everything in an archive that would make unpacking it fail
// or lose a file, on Linux or on Windows, one line per problem as the walk
// of the directory finds it.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>

#include "archive/archive_check.h"
#include "velarc/archive_reading.h"
#include "velarc/commands.h"
#include "velarc/reporting.h"

namespace {

int report_problems(const std::string& name)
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

} // namespace

void add_check_command(CLI::App& app, int& exit_code)
{
    const auto archive = std::make_shared<std::string>();
    CLI::App* check = app.add_subcommand("check", "Report whatever would make unpacking fail or lose a file");
    check->add_option("ARCHIVE", *archive, "The archive file")->type_name("")->required();
    check->callback([archive, &exit_code] {
        exit_code = run_guarded(*archive, [&] { return report_problems(*archive); });
    });
}
