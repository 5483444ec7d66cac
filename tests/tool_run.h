// Runs the built tools as a user would, in a fresh folder: input on standard
// input, standard output and standard error captured byte for byte, the exit
// code.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "test_files.h"

// Which build is under test: this build's own programs, unless the
// environment names others: BINDLE, UNBINDLE and VELARC (the executables),
// TOOL_LAUNCHER (a command that runs them, such as wine) and TOOL_SYSTEM
// (posix or windows), where the platforms' expectations differ. The Windows
// programs' launcher lets permission bits count even for root, so that they
// run as they are, never as another user.
struct ToolsUnderTest {
    fs::path bindle;
    fs::path unbindle;
    fs::path velarc;
    std::vector<std::string> launcher;
    bool windows = false;
};
const ToolsUnderTest& tools();

// The module name in the failure report.
std::string module_name(const fs::path& tool);

// What the tools write before their work: bindle's banner and prompt, unbindle's banner.
inline const std::string pack_banner = "ARC packer for Velmoran      TIQ\r\nEnter shablon :";
inline const std::string unpack_banner = "ARC unpacker for Velmoran      TIQ\r\n";

// unbindle's progress line of an entry: position, blank, the whole 16-byte field.
std::string unpack_progress(std::int64_t position, std::string field);

enum class Stream {
    file,        // a regular file: positionable, not a terminal (the default)
    pipe,        // a pipe
    closed,      // no such descriptor at all
    broken_pipe, // output only: a pipe whose reading end is closed
    full,        // output only: /dev/full, a device that takes no bytes
    terminal,    // output only: a terminal (a pseudo-terminal without line-end translation)
};

struct RunOptions {
    Stream input = Stream::file;
    Stream output = Stream::file;
    Stream errors = Stream::file; // a file, a pipe or a terminal
    bool unprivileged = false;    // drop root, so that permission bits count
    long open_file_limit = 0;     // RLIMIT_NOFILE when not 0
    // Natively, at most 10 s of processor time, and without sanitizers 64 MiB
    // of address space.
    bool bounded = false;
    // With output Stream::pipe: the pipe holds one page, and this runs once
    // it is full, while the tool waits to write more, before it is read.
    std::function<void()> when_output_blocks = nullptr;
    // With input Stream::pipe and output a pipe or a terminal: the input is
    // written only once the output holds this text, or after ten seconds, so
    // a test sees what the tool showed before it got its answer.
    std::string input_after{};
    // RLIMIT_FSIZE in bytes when not 0 (ulimit -f).
    long file_size_limit = 0;
    // With output Stream::file: standard output opened onto this file, which
    // must exist, for reading and writing and not cut, as the shell's 1<>
    // opens it; the run's output is then the file's bytes at the end.
    fs::path output_file{};
    // When not 0, sent to the tool this long after its start.
    int signal = 0;
    std::chrono::microseconds signal_after{};
};

// What a terminal showed, without the codes by which Wine's console hides the
// cursor around each write.
std::string without_cursor_codes(std::string text);

struct ToolRun {
    int exit_code = -1;
    std::string output;
    std::string errors;             // standard error
    std::string shown_before_input; // with RunOptions::input_after
};

ToolRun run_tool(const fs::path& tool, const std::vector<std::string>& arguments, std::string_view input,
                 const fs::path& folder, const RunOptions& options = {});

// velarc in `folder`, with `input` on standard input.
ToolRun velarc(const std::vector<std::string>& arguments, const ScratchFolder& folder,
               std::string_view input = "");
// Text as velarc writes it: lines end with CR LF on Windows.
std::string lines(const std::string& text);
// A path as a \\?\ path names it on Windows, where Wine shows the root of
// the Linux file system as drive Z.
std::string extended_path(const fs::path& path);

// unbindle in `folder`, unpacking the archive at `archive`: beside the folder,
// so that only what the tool creates lands in it.
ToolRun unpack(const ScratchFolder& folder, const fs::path& archive, const RunOptions& options = {});
// The same for an archive of these bytes, written into a file beside the folder.
ToolRun unpack_bytes(const ScratchFolder& folder, std::string_view archive, const RunOptions& options = {});

// The two-line failure report of `tool` with `status`, found at `place`.
std::string failure_report(const fs::path& tool, Status status, std::uint32_t place);
// The two-line failure report with `status`, from any place.
bool is_failure_report(std::string_view text, const fs::path& tool, Status status);
// `text` is `before` followed by one failure report with `status`.
bool ends_with_failure_report(std::string_view text, std::string_view before, const fs::path& tool,
                              Status status);

// velarc of the build under test started in `folder` through its launcher,
// without waiting for it, its output thrown away: its process id, that of
// the process that the launcher's programs become, so that a kill ends
// velarc itself.
pid_t start_velarc(const std::vector<std::string>& arguments, const fs::path& folder);

// start_velarc's run, waited for when it ends.
class Background {
  public:
    Background(const std::vector<std::string>& arguments, const fs::path& folder)
        : pid_(start_velarc(arguments, folder))
    {
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    ~Background();
    void kill() const;
    // The exit code, or -1 when a signal ended it.
    int end();

  private:
    pid_t pid_ = -1;
};

// BINDLE_THREADS for the runs while it lives; what it was afterwards.
class ThreadsSetting {
  public:
    explicit ThreadsSetting(const std::string& threads);
    ~ThreadsSetting();
    ThreadsSetting(const ThreadsSetting&) = delete;
    ThreadsSetting& operator=(const ThreadsSetting&) = delete;

  private:
    std::optional<std::string> old_;
};

// A folder on a tmpfs of 64 KiB of its own, when the machine lets us mount one.
class SmallDisk {
  public:
    SmallDisk();
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    const ScratchFolder& folder() const { return folder_; }
    const fs::path& path() const { return folder_.path(); }

  private:
    ScratchFolder folder_;
    bool mounted_;
};

// The folders of one run in a table that compares runs on one thread and on
// many: where the tool runs, on a SmallDisk when asked, and a folder beside
// it, which an argument "BESIDE/..." names.
class RunFolders {
  public:
    explicit RunFolders(bool on_small_disk) : on_small_disk_(on_small_disk) {}
    // False when a small disk was asked for and none could be mounted.
    bool ready() const { return !on_small_disk_ || disk_.mounted(); }
    const fs::path& folder() const { return on_small_disk_ ? disk_.path() : scratch_.path(); }
    const fs::path& beside() const { return beside_.path(); }
    // `argument` with a leading "BESIDE/" made the folder beside's path.
    std::string named(std::string argument) const;

  private:
    bool on_small_disk_;
    SmallDisk disk_;
    ScratchFolder scratch_;
    ScratchFolder beside_;
};
