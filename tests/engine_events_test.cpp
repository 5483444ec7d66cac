// Unit tests of velarc's work through its Events: a caller that cancels
// through the progress finds everything as it was, and the messages that an
// Events receives are the ones that velarc prints.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "archive_bytes.h"
#include "engine/command_work.h"
#include "engine/mods/work.h"
#include "engine/reporting.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// An Events that keeps what the work tells and, given N, cancels at the Nth
// call of progress that is no copy's end.
class Recorder : public Events {
  public:
    explicit Recorder(int cancel_at = 0) : cancel_at_(cancel_at) {}
    void message(std::string_view subject, std::string_view what) override
    {
        messages.emplace_back(subject, what);
    }
    void output(std::string_view text) override { out += text; }
    bool progress(const Progress& where) override
    {
        if (where.ended)
            return true;
        ++calls;
        return cancel_at_ == 0 || calls < cancel_at_;
    }

    std::vector<std::pair<std::string, std::string>> messages;
    std::string out;
    int calls = 0;

  private:
    int cancel_at_;
};

// Every file under `folder`, by its path inside it, with its bytes.
std::map<std::string, std::string> files_under(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        files[fs::relative(item.path(), folder).string()] =
            item.is_regular_file() ? read_file(item.path()) : "";
    return files;
}

using Work = std::function<Outcome(Events& events, const fs::path& folder)>;

struct CancelCase {
    const char* label;
    std::function<void(const fs::path& folder)> set_up;
    Work work;
};

// Cancels the work at each of the progress calls that a whole run makes,
// each time in a new folder: the work gives cancelled, tells nothing, and
// leaves every file as it was, no lock or temporary file behind.
void cancel_everywhere(const CancelCase& test)
{
    SCOPED_TRACE(test.label);
    int calls = 0;
    {
        ScratchFolder folder;
        test.set_up(folder.path());
        Recorder whole;
        ASSERT_EQ(test.work(whole, folder.path()), Outcome::ok);
        calls = whole.calls;
    }
    ASSERT_GT(calls, 2);
    for (int at = 1; at <= calls; ++at) {
        SCOPED_TRACE("cancelled at progress call " + std::to_string(at));
        ScratchFolder folder;
        test.set_up(folder.path());
        const auto before = files_under(folder.path());
        Recorder cancelling(at);
        EXPECT_EQ(test.work(cancelling, folder.path()), Outcome::cancelled);
        EXPECT_TRUE(cancelling.messages.empty()) << cancelling.messages.front().second;
        EXPECT_EQ(cancelling.out, "");
        EXPECT_EQ(files_under(folder.path()), before);
    }
}

const std::string big = varied_bytes(3, 3000);

void game_and_files(const fs::path& folder)
{
    write_file(folder / "game.arc", packed({{"one.txt", "abc"}, {"big.bin", big}, {"two.txt", "de"}}));
    write_file(folder / "new.bin", big);
    fs::create_directory(folder / "mod");
    write_file(folder / "mod" / "one.txt", big);
    write_file(folder / "mod" / "three.txt", "three");
}

TEST(EngineCancel, ACancelledChangeLeavesEveryFileAsItWas)
{
    const auto in = [](const fs::path& folder, const char* name) { return (folder / name).string(); };
    const CancelCase cases[] = {
        {"replace", game_and_files,
         [&](Events& events, const fs::path& folder) {
             return replace_entry(events, {in(folder, "game.arc"), "TWO.TXT", in(folder, "new.bin"), {}});
         }},
        {"add", game_and_files,
         [&](Events& events, const fs::path& folder) {
             AddOptions options{in(folder, "game.arc"), {in(folder, "new.bin")}, std::nullopt, {}};
             options.writing.jobs = 2;
             return add_entries(events, options);
         }},
        {"rename", game_and_files,
         [&](Events& events, const fs::path& folder) {
             return rename_entry(events, {in(folder, "game.arc"), "one.txt", "uno.txt", {}});
         }},
        {"mod install, the first", game_and_files,
         [&](Events& events, const fs::path& folder) {
             ModRequest request;
             request.game = in(folder, "game.arc");
             request.mods = {in(folder, "mod")};
             return change_mods(events, request);
         }},
        {"mod install over an installed mod",
         [&](const fs::path& folder) {
             game_and_files(folder);
             write_file(folder / "other.arc", packed({{"two.txt", big}}));
             Recorder installing;
             ModRequest request;
             request.game = in(folder, "game.arc");
             request.mods = {in(folder, "other.arc")};
             ASSERT_EQ(change_mods(installing, request), Outcome::ok);
         },
         [&](Events& events, const fs::path& folder) {
             ModRequest request;
             request.game = in(folder, "game.arc");
             request.mods = {in(folder, "mod")};
             return change_mods(events, request);
         }},
    };
    for (const CancelCase& test : cases)
        cancel_everywhere(test);
}

// What an Events receives is what velarc prints: the subject as shown_path
// shows it, after "velarc: ", and the output as it is.
TEST(EngineEvents, TheMessagesAreTheOnesThatVelarcPrints)
{
    ScratchFolder folder;
    write_file(folder / "game.arc", packed({{"one.txt", "abc"}}));
    write_file(folder / "new.bin", "new");
    const std::string game = (folder / "game.arc").string();
    Recorder recorder;
    EXPECT_EQ(replace_entry(recorder, {game, "missing.txt", (folder / "new.bin").string(), {}}),
              Outcome::problems);
    std::string told;
    for (const auto& [subject, what] : recorder.messages)
        told += "velarc: " + shown_path(subject) + ": " + what + "\n";
    ASSERT_EQ(recorder.messages.size(), 1U);
    EXPECT_EQ(recorder.messages[0].first, game);

    const fs::path errors = folder / "errors.txt";
    const std::string command = "\"" NATIVE_VELARC "\" replace \"" + game + "\" missing.txt \"" +
                                (folder / "new.bin").string() + "\" 2>\"" + errors.string() + "\"";
    const int status = std::system(command.c_str());
    ASSERT_NE(status, -1);
    EXPECT_EQ(WEXITSTATUS(status), exit_code(Outcome::problems));
    EXPECT_EQ(read_file(errors), told);
}

} // namespace
