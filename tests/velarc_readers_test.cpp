// End-to-end tests of velarc's readers ahead: every command that copies
// files into a new archive ends with --jobs 8 exactly as with --jobs 1, its
// failures included: the same standard output and standard error, the same
// exit code, and every file left with the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "archive_bytes.h"
#include "tool_run.h"

namespace {

// Enough files that the readers are far ahead of the failing one, some of
// them larger than a reader takes, and enough of a middle size that the
// readers' memory runs full.
constexpr std::uint32_t many = 400;
constexpr std::uint32_t failing = 200;

std::string numbered(std::uint32_t k)
{
    return "f" + std::to_string(1000 + k).substr(1) + ".dat";
}

std::size_t size_of(std::uint32_t k, bool large)
{
    if (large && k % 97 == 0)
        return 300000 + k;
    if (large && k >= 100 && k < 130)
        return 200000 + k;
    return 100 + 7 * k;
}

// The many files in `folder`, with bytes of their own for each `seed`.
void write_many(const fs::path& folder, std::size_t seed = 0, bool large = false)
{
    fs::create_directories(folder);
    for (std::uint32_t k = 0; k < many; ++k)
        write_file(folder / numbered(k), varied_bytes(seed + k, size_of(k, large)));
}

// The paths of the many files, as an operand gives them.
std::vector<std::string> many_paths(const std::string& folder)
{
    std::vector<std::string> paths;
    for (std::uint32_t k = 0; k < many; ++k)
        paths.push_back(folder + numbered(k));
    return paths;
}

// An archive of the many files' names, each holding `bytes`.
std::string archive_of_many(const std::string& bytes)
{
    std::vector<std::pair<std::string, std::string>> entries;
    for (std::uint32_t k = 0; k < many; ++k)
        entries.emplace_back(numbered(k), bytes);
    return packed(entries);
}

// What a failing file is, in place of the file `path`.
enum class Fault { none, unreadable, folder, missing, too_long };

void make_fault(const fs::path& path, Fault fault)
{
    switch (fault) {
    case Fault::none: break;
    case Fault::unreadable: fs::permissions(path, fs::perms::none); break;
    case Fault::folder:
        fs::remove(path);
        fs::create_directory(path);
        break;
    case Fault::missing: fs::remove(path); break;
    case Fault::too_long: write_sparse_file(path, "too long", std::uintmax_t{1} << 31); break;
    }
}

// Every file and folder under `folder`, a folder as "/", the file too long
// for an archive by its length alone, a mod state without the stamps of its
// files (which no two runs share).
std::map<std::string, std::string> files_under(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string& held = files[fs::relative(entry.path(), folder).string()];
        if (entry.is_directory())
            held = "/";
        else if ((entry.status().permissions() & fs::perms::owner_read) == fs::perms::none)
            held = "unreadable";
        else if (entry.file_size() >= std::uintmax_t{1} << 31)
            held = std::to_string(entry.file_size()) + " bytes";
        else
            held = read_file(entry.path());
        if (entry.path().filename() == "state.json") {
            nlohmann::json state = nlohmann::json::parse(held);
            state["original"].erase("stamp");
            state["written"].erase("stamp");
            held = state.dump();
        }
    }
    return files;
}

// `text` with the folder beside, which each run has anew, named BESIDE.
std::string beside_named(std::string text, const fs::path& beside)
{
    const std::string path = beside.string();
    for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at))
        text.replace(at, path.size(), "BESIDE");
    return text;
}

struct Outcome {
    int exit_code = -1;
    std::string output;
    std::string errors;
    std::map<std::string, std::string> files;
};

} // namespace

TEST(VelarcReaders, ManyJobsEndAsOneJobDoes)
{
    // The folder is where velarc runs; BESIDE/ in a word names a folder
    // beside it, which holds the sources when the folder is a small disk.
    using Prepare = std::function<void(const fs::path& folder, const fs::path& beside)>;
    struct JobsCase {
        const char* what;
        std::vector<std::string> words;
        Prepare prepare;
        int exit_code;
        bool on_small_disk = false; // the folder is a tmpfs of 64 KiB
    };
    std::vector<JobsCase> cases;
    const std::pair<Fault, const char*> faults[] = {{Fault::none, "many files, some large"},
                                                    {Fault::unreadable, "an unreadable file"},
                                                    {Fault::folder, "a folder given as a file"},
                                                    {Fault::missing, "a missing file"},
                                                    {Fault::too_long, "a file too long for the archive"}};
    const std::string game = packed({{"a.txt", "old a"}, {"b.txt", varied_bytes(7, 5000)}});
    for (const auto& [given_fault, what] : faults) {
        const Fault fault = given_fault; // for the lambdas: clang 14 captures no structured binding
        const int exit_code = fault == Fault::none ? 0 : 1;
        const auto files_with_fault = [fault](const fs::path& folder) {
            write_many(folder / "in", 0, fault == Fault::none);
            make_fault(folder / "in" / numbered(failing), fault);
        };
        std::vector<std::string> create = {"create", "new.arc"};
        std::vector<std::string> add = {"add", "game.arc"};
        for (const std::string& path : many_paths("in/")) {
            create.push_back(path);
            add.push_back(path);
        }
        // create packs a folder's files: an empty one gives none.
        cases.push_back(
            {what, create,
             [files_with_fault](const fs::path& folder, const fs::path&) { files_with_fault(folder); },
             fault == Fault::folder ? 0 : exit_code});
        cases.push_back({what, add,
                         [files_with_fault, game](const fs::path& folder, const fs::path&) {
                             write_file(folder / "game.arc", game);
                             files_with_fault(folder);
                         },
                         exit_code});
        // update meets a missing file or a folder as no file of an entry's name.
        cases.push_back({what,
                         {"update", "game.arc", "in"},
                         [files_with_fault](const fs::path& folder, const fs::path&) {
                             write_file(folder / "game.arc", archive_of_many("old"));
                             files_with_fault(folder);
                         },
                         fault == Fault::folder || fault == Fault::missing ? 0 : exit_code});
        // A mod's files are read whole when it is read: none may be 2 GiB.
        if (fault == Fault::too_long)
            continue;
        // A mod that is a folder of files holds no other folder.
        const int mod_exit_code = fault == Fault::folder ? 1 : fault == Fault::missing ? 0 : exit_code;
        cases.push_back({what,
                         {"overlay", "-o", "out.arc", "game.arc", "in"},
                         [files_with_fault, game](const fs::path& folder, const fs::path&) {
                             write_file(folder / "game.arc", game);
                             files_with_fault(folder);
                         },
                         mod_exit_code});
        cases.push_back({what,
                         {"mod", "install", "game.arc", "in"},
                         [files_with_fault, game](const fs::path& folder, const fs::path&) {
                             write_file(folder / "game.arc", game);
                             files_with_fault(folder);
                         },
                         mod_exit_code});
    }
    // A full disk under the new archive (or under the mod's kept copy); the
    // old one fits.
    const auto sources_beside = [game](const fs::path& folder, const fs::path& beside) {
        write_many(beside / "in");
        write_file(folder / "game.arc", game);
    };
    std::vector<std::string> create = {"create", "new.arc"};
    std::vector<std::string> add = {"add", "game.arc"};
    for (const std::string& path : many_paths("BESIDE/in/")) {
        create.push_back(path);
        add.push_back(path);
    }
    const char* full = "a full disk";
    cases.push_back({full, create, sources_beside, 1, true});
    cases.push_back({full, add, sources_beside, 1, true});
    cases.push_back({full,
                     {"update", "game.arc", "BESIDE/in"},
                     [](const fs::path& folder, const fs::path& beside) {
                         write_many(beside / "in");
                         write_file(folder / "game.arc", archive_of_many("old"));
                     },
                     1,
                     true});
    cases.push_back({full, {"overlay", "-o", "out.arc", "game.arc", "BESIDE/in"}, sources_beside, 1, true});
    cases.push_back({full, {"mod", "install", "game.arc", "BESIDE/in"}, sources_beside, 1, true});

    for (const JobsCase& row : cases) {
        const std::string what = row.words[0] + ", " + row.what;
        std::vector<Outcome> outcomes;
        for (const char* jobs : {"1", "8"}) {
            const RunFolders folders(row.on_small_disk);
            if (!folders.ready())
                GTEST_SKIP() << "cannot mount a tmpfs here (needs root and the right to mount)";
            const fs::path& folder = folders.folder();
            row.prepare(folder, folders.beside());
            std::vector<std::string> words;
            for (const std::string& word : row.words)
                words.push_back(folders.named(word));
            words.insert(words.begin() + (words[0] == "mod" ? 2 : 1), {"--jobs", jobs});
            const ToolRun run = run_tool(tools().velarc, words, "", folder, {.unprivileged = true});
            outcomes.push_back({run.exit_code, beside_named(run.output, folders.beside()),
                                beside_named(run.errors, folders.beside()), files_under(folder)});
        }
        EXPECT_EQ(outcomes[0].exit_code, row.exit_code) << what << "\n" << outcomes[0].errors;
        EXPECT_EQ(outcomes[1].exit_code, row.exit_code) << what;
        EXPECT_EQ(outcomes[0].output, outcomes[1].output) << what;
        EXPECT_EQ(outcomes[0].errors, outcomes[1].errors) << what;
        EXPECT_TRUE(outcomes[0].files == outcomes[1].files) << what;
    }
}
