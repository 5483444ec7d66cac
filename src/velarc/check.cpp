// velarc check: everything in an archive that would make unpacking it fail
// or lose a file, on Linux or on Windows, one line per problem as the walk
// of the directory finds it.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <unordered_map>

#include "archive/verdict.h"
#include "velarc/archive_reading.h"
#include "velarc/commands.h"
#include "velarc/reporting.h"

namespace {

// The last entry that writes a file: its bytes are what the file keeps.
struct LastWriter {
    std::uint32_t index = 0;
    DirectoryEntry entry;
};
using LastWriters = std::unordered_map<std::string, LastWriter>;

// Whether unpacking gives the entry a file of its own name (on some system).
bool gives_a_file(const Verdict& verdict)
{
    return !verdict.has(Problem::empty_name) && !verdict.has(Problem::names_other_folder) &&
           !verdict.has(Problem::names_folder) && !verdict.has(Problem::windows_device);
}

// For each file that entries write, the last of them, by the file it gives on
// Windows, where the game reads its archives: one element per file, never
// more than the entries the archive really holds.
Status find_last_writers(ArchiveFile& archive, LastWriters& last_writers)
{
    DirectoryWalker directory = directory_of(archive);
    while (directory.advance())
        if (gives_a_file(directory.verdict()))
            last_writers[file_key(decode_name_field(directory.entry().name))] = {directory.index(),
                                                                                 directory.entry()};
    return directory.status();
}

// Prints one line per problem; the number of lines.
std::uint64_t print_problems(ArchiveFile& archive, const LastWriters& last_writers, Status& status)
{
    std::uint64_t lines = 0;
    const auto print = [&](const std::string& line) {
        std::cout << line << '\n';
        ++lines;
    };
    DirectoryWalker directory = directory_of(archive);
    if (!directory.whole())
        print(cut_directory(archive));
    while (directory.advance()) {
        const DirectoryEntry& entry = directory.entry();
        const Verdict verdict = directory.verdict();
        const std::string label = entry_label(directory.index(), entry) + ": ";
        for (const Problem problem : told_problems())
            if (verdict.has(problem))
                print(label + problem_message(problem, entry, archive.length));
        if (!gives_a_file(verdict))
            continue;
        const auto last = last_writers.find(file_key(decode_name_field(entry.name)));
        if (last != last_writers.end() && last->second.index != directory.index())
            print(label + lost_message(last->second.index, last->second.entry));
    }
    status = directory.status();
    return lines;
}

int check_archive(const std::string& name)
{
    ArchiveFile archive;
    if (!open_archive(name, archive))
        return exit_unusable;
    LastWriters last_writers;
    Status status = find_last_writers(archive, last_writers);
    const std::uint64_t problems = status == Status::ok ? print_problems(archive, last_writers, status) : 0;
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
        exit_code = run_guarded(*archive, [&] { return check_archive(*archive); });
    });
}
