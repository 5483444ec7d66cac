#include "tool_run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

std::string environment(const char* name, const char* fallback = "")
{
    const char* value = std::getenv(name);
    return value == nullptr ? fallback : value;
}

std::vector<std::string> words(const std::string& text)
{
    std::istringstream stream(text);
    return {std::istream_iterator<std::string>(stream), std::istream_iterator<std::string>()};
}

constexpr uid_t nobody = 65534;
constexpr int small_pipe = 4096;
constexpr rlim_t bounded_seconds = 10;
constexpr rlim_t bounded_memory = rlim_t{64} << 20;

void fail(const char* what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Waits until the pipe holds `capacity` bytes, or its writer has gone.
void wait_until_full(int read_end, int capacity)
{
    for (;;) {
        int waiting = 0;
        pollfd gone{read_end, 0, 0};
        if (::ioctl(read_end, FIONREAD, &waiting) != 0 || waiting >= capacity ||
            (::poll(&gone, 1, 0) == 1 && (gone.revents & POLLHUP) != 0))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

const ToolsUnderTest& tools()
{
    static const ToolsUnderTest under_test{
        environment("BINDLE", NATIVE_BINDLE), environment("UNBINDLE", NATIVE_UNBINDLE),
        environment("VELARC", NATIVE_VELARC), words(environment("TOOL_LAUNCHER")),
        environment("TOOL_SYSTEM") == "windows"};
    return under_test;
}

std::string module_name(const fs::path& tool)
{
    return tool.filename().string();
}

std::string unpack_progress(std::int64_t position, std::string field)
{
    field.resize(16, '\0');
    return std::to_string(position) + " " + field + "\r\n";
}

namespace {

// One standard stream of a run: the tool's end goes in the stream's place in
// the child (none leaves the place empty), the test keeps its own end of a
// pipe or a terminal. Both are closed on exec.
struct StreamEnds {
    int tool = -1;
    int test = -1;
};

void close_end(int end)
{
    if (end != -1)
        ::close(end);
}

StreamEnds open_file(const fs::path& path, int flags)
{
    const int end = ::open(path.c_str(), flags | O_CLOEXEC);
    if (end == -1)
        fail(path.c_str());
    return {end, -1};
}

StreamEnds open_pipe(bool tool_reads)
{
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0)
        fail("pipe");
    return tool_reads ? StreamEnds{ends[0], ends[1]} : StreamEnds{ends[1], ends[0]};
}

// Every write to it fails with EPIPE.
StreamEnds open_broken_pipe()
{
    StreamEnds ends = open_pipe(false);
    ::close(ends.test);
    ends.test = -1;
    return ends;
}

// A pseudo-terminal without line-end translation, so that the test sees the
// bytes the tool wrote.
StreamEnds open_terminal()
{
    const int test_end = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (test_end == -1 || ::grantpt(test_end) != 0 || ::unlockpt(test_end) != 0)
        fail("posix_openpt");
    const int tool_end = ::open(::ptsname(test_end), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings{};
    if (tool_end == -1 || ::tcgetattr(tool_end, &settings) != 0)
        fail("pseudo-terminal");
    ::cfmakeraw(&settings);
    ::tcsetattr(tool_end, TCSANOW, &settings);
    return {tool_end, test_end};
}

// `file` is the stream's file, for Stream::file.
StreamEnds open_stream(Stream stream, const fs::path& file, bool tool_reads)
{
    switch (stream) {
    case Stream::file: return open_file(file, tool_reads ? O_RDONLY : O_RDWR);
    case Stream::pipe: return open_pipe(tool_reads);
    case Stream::closed: return {};
    case Stream::broken_pipe: return open_broken_pipe();
    case Stream::full: return open_file("/dev/full", O_RDWR);
    case Stream::terminal: return open_terminal();
    }
    throw std::logic_error("unknown stream");
}

// The command and the environment of the tool's process, ready for exec.
struct Launch {
    bool drop_root = false;
    bool bounded = false;
    bool memory_bounded = false;
    std::vector<std::string> command;
    std::vector<std::string> environment;
};

Launch prepare_launch(const fs::path& tool, const std::vector<std::string>& arguments,
                      const RunOptions& options, const fs::path& beside)
{
    Launch launch;
    // Wine runs only as the owner of its prefix; the Windows programs'
    // launcher makes permission bits count for that user instead.
    launch.drop_root = options.unprivileged && ::geteuid() == 0 && !tools().windows;
    // Wine needs far more time, and the sanitizers far more address space, for
    // themselves than the tools may use.
    launch.bounded = options.bounded && !tools().windows;
    launch.memory_bounded =
        launch.bounded && std::getenv("ASAN_OPTIONS") == nullptr && std::getenv("TSAN_OPTIONS") == nullptr;
    // The unprivileged user may not reach the build tree: it runs a copy.
    fs::path program = tool;
    if (launch.drop_root) {
        program = beside / tool.filename();
        fs::copy_file(tool, program);
    }
    launch.command = tools().launcher;
    launch.command.push_back(program.string());
    launch.command.insert(launch.command.end(), arguments.begin(), arguments.end());
    // A sanitizer's leak check at the end needs descriptors beyond the limit;
    // the first setting of a name counts.
    if (options.open_file_limit != 0)
        launch.environment.emplace_back("LSAN_OPTIONS=detect_leaks=0");
    for (char** setting = environ; *setting != nullptr; ++setting)
        launch.environment.emplace_back(*setting);
    return launch;
}

std::vector<char*> exec_list(std::vector<std::string>& words)
{
    std::vector<char*> list;
    list.reserve(words.size() + 1);
    for (std::string& word : words)
        list.push_back(word.data());
    list.push_back(nullptr);
    return list;
}

// Starts the tool in `folder` with `ends` as its standard input, output and
// error.
pid_t start_child(Launch launch, const std::array<int, 3>& ends, const fs::path& folder,
                  const RunOptions& options)
{
    const std::vector<char*> argv = exec_list(launch.command);
    const std::vector<char*> environment = exec_list(launch.environment);
    const pid_t child = ::fork();
    if (child == -1)
        fail("fork");
    if (child != 0)
        return child;

    // Only async-signal-safe calls from here to exec.
    for (int target = 0; target < 3; ++target) {
        const int end = ends[static_cast<std::size_t>(target)];
        const bool placed = end == -1 ? ::close(target) == 0 || errno == EBADF : ::dup2(end, target) != -1;
        if (!placed)
            ::_exit(127);
    }
    if (::chdir(folder.c_str()) != 0)
        ::_exit(127);
    // Only the standard streams go to the tool, so that a descriptor limit counts from them.
    ::close_range(3, ~0U, 0);
    if (options.open_file_limit != 0) {
        const auto most = static_cast<rlim_t>(options.open_file_limit);
        const rlimit limit{most, most};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (options.file_size_limit != 0) {
        const auto most = static_cast<rlim_t>(options.file_size_limit);
        const rlimit limit{most, most};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (launch.bounded) {
        const rlimit seconds{bounded_seconds, bounded_seconds};
        ::setrlimit(RLIMIT_CPU, &seconds);
        if (launch.memory_bounded) {
            const rlimit memory{bounded_memory, bounded_memory};
            ::setrlimit(RLIMIT_AS, &memory);
        }
    }
    if (launch.drop_root && (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
        ::_exit(127);
    ::execvpe(argv[0], argv.data(), environment.data());
    ::_exit(127);
}

// What the tool writes to a pipe or a terminal, read as it arrives, until
// its end closes (a terminal's read then fails with EIO).
class OutputReader {
  public:
    // `when_blocks`, when given, runs once the pipe is full, before it is read.
    OutputReader(int test_end, const std::function<void()>& when_blocks)
        : thread_([this, test_end, when_blocks] {
              if (when_blocks) {
                  wait_until_full(test_end, small_pipe);
                  when_blocks();
              }
              char block[4096];
              for (ssize_t n; (n = ::read(test_end, block, sizeof block)) > 0;) {
                  const std::lock_guard hold(lock_);
                  text_.append(block, static_cast<std::size_t>(n));
                  more_.notify_all();
              }
              ::close(test_end);
          })
    {
    }
    ~OutputReader()
    {
        if (thread_.joinable())
            thread_.join();
    }
    OutputReader(const OutputReader&) = delete;
    OutputReader& operator=(const OutputReader&) = delete;

    // What has arrived once it holds `text`, or after ten seconds.
    std::string wait_for(const std::string& text)
    {
        std::unique_lock hold(lock_);
        more_.wait_for(hold, std::chrono::seconds(10), [&] { return text_.find(text) != std::string::npos; });
        return text_;
    }
    // All of it, once the tool's end has closed.
    std::string finish()
    {
        thread_.join();
        return text_;
    }

  private:
    std::mutex lock_;
    std::condition_variable more_;
    std::string text_;
    std::thread thread_;
};

void give_input(int test_end, std::string_view input)
{
    // The tool may never read: a full pipe or a closed one must not stop the test.
    ::fcntl(test_end, F_SETFL, O_NONBLOCK);
    [[maybe_unused]] const ssize_t ignored = ::write(test_end, input.data(), input.size());
    ::close(test_end);
}

int wait_for_exit(pid_t child)
{
    int wait_status = 0;
    ::waitpid(child, &wait_status, 0);
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

} // namespace

ToolRun run_tool(const fs::path& tool, const std::vector<std::string>& arguments, std::string_view input,
                 const fs::path& folder, const RunOptions& options)
{
    // Standard streams that are files live beside the folder, never in it.
    const ScratchFolder streams;
    const fs::path input_path = streams / "stdin";
    const fs::path output_path = options.output_file.empty() ? streams / "stdout" : options.output_file;
    const fs::path errors_path = streams / "stderr";
    write_file(input_path, input);
    if (options.output_file.empty())
        write_file(output_path, "");
    write_file(errors_path, "");
    const StreamEnds input_ends = open_stream(options.input, input_path, true);
    const StreamEnds output_ends = open_stream(options.output, output_path, false);
    if (options.when_output_blocks && ::fcntl(output_ends.tool, F_SETPIPE_SZ, small_pipe) != small_pipe)
        fail("F_SETPIPE_SZ");
    const StreamEnds errors_ends = options.errors == Stream::file
                                       ? open_file(errors_path, O_RDWR)
                                       : open_stream(options.errors, errors_path, false);

    const Launch launch = prepare_launch(tool, arguments, options, streams.path());
    const pid_t child =
        start_child(launch, {input_ends.tool, output_ends.tool, errors_ends.tool}, folder, options);
    for (const int tool_end : {input_ends.tool, output_ends.tool, errors_ends.tool})
        close_end(tool_end);

    std::optional<OutputReader> reader;
    if (output_ends.test != -1)
        reader.emplace(output_ends.test, options.when_output_blocks);
    std::optional<OutputReader> errors_reader;
    if (errors_ends.test != -1)
        errors_reader.emplace(errors_ends.test, nullptr);
    if (options.signal != 0) {
        std::this_thread::sleep_for(options.signal_after);
        ::kill(child, options.signal);
    }
    ToolRun run;
    if (input_ends.test != -1) {
        if (reader && !options.input_after.empty())
            run.shown_before_input = reader->wait_for(options.input_after);
        give_input(input_ends.test, input);
    }
    run.exit_code = wait_for_exit(child);
    run.output = reader ? reader->finish() : read_file(output_path);
    run.errors = errors_reader ? errors_reader->finish() : read_file(errors_path);
    // A sanitizer reports on standard error: the test's log shows it too.
    if (!run.errors.empty())
        std::cerr << tool.filename().string() << " wrote to standard error:\n" << run.errors;
    return run;
}

std::string without_cursor_codes(std::string text)
{
    for (const std::string code : {"\x1B[?25l", "\x1B[?25h"})
        for (std::size_t at; (at = text.find(code)) != std::string::npos;)
            text.erase(at, code.size());
    return text;
}

ToolRun velarc(const std::vector<std::string>& arguments, const ScratchFolder& folder, std::string_view input)
{
    return run_tool(tools().velarc, arguments, input, folder.path());
}

std::string extended_path(const fs::path& path)
{
    std::string extended = "\\\\?\\Z:" + path.string();
    for (char& c : extended)
        if (c == '/')
            c = '\\';
    return extended;
}

std::string lines(const std::string& text)
{
    if (!tools().windows)
        return text;
    std::string windows;
    for (const char c : text) {
        if (c == '\n')
            windows += '\r';
        windows += c;
    }
    return windows;
}

ToolRun unpack(const ScratchFolder& folder, const fs::path& archive, const RunOptions& options)
{
    return run_tool(tools().unbindle, {archive.string()}, "", folder.path(), options);
}

ToolRun unpack_bytes(const ScratchFolder& folder, std::string_view archive, const RunOptions& options)
{
    const ScratchFolder beside;
    write_file(beside / "in.arc", archive);
    return unpack(folder, beside / "in.arc", options);
}

std::string failure_report(const fs::path& tool, Status status, std::uint32_t place)
{
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", place);
    return "Exception EInOutError in module " + module_name(tool) + " at " + digits + ".\n" +
           status_text(status) + ".\r\n";
}

bool ends_with_failure_report(std::string_view text, std::string_view before, const fs::path& tool,
                              Status status)
{
    if (!text.starts_with(before))
        return false;
    const std::regex report("Exception EInOutError in module " +
                            std::regex_replace(module_name(tool), std::regex(R"([.])"), R"(\.)") +
                            " at [0-9A-F]{8}\\.\n" + status_text(status) + "\\.\r\n");
    return std::regex_match(std::string(text.substr(before.size())), report);
}

bool is_failure_report(std::string_view text, const fs::path& tool, Status status)
{
    return ends_with_failure_report(text, "", tool, status);
}

pid_t start_velarc(const std::vector<std::string>& arguments, const fs::path& folder)
{
    std::vector<std::string> words = tools().launcher;
    words.push_back(tools().velarc.string());
    words.insert(words.end(), arguments.begin(), arguments.end());
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        if (::chdir(folder.c_str()) == 0) {
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            ::execvp(argv[0], argv.data());
        }
        ::_exit(127);
    }
    return pid;
}

Background::~Background()
{
    if (pid_ > 0)
        end();
}

void Background::kill() const
{
    ::kill(pid_, SIGKILL);
}

int Background::end()
{
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ThreadsSetting::ThreadsSetting(const std::string& threads)
{
    if (const char* value = std::getenv("BINDLE_THREADS"))
        old_ = value;
    ::setenv("BINDLE_THREADS", threads.c_str(), 1);
}

ThreadsSetting::~ThreadsSetting()
{
    if (old_)
        ::setenv("BINDLE_THREADS", old_->c_str(), 1);
    else
        ::unsetenv("BINDLE_THREADS");
}

SmallDisk::SmallDisk()
    : mounted_(::mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, "size=64k,mode=0777") == 0)
{
}

SmallDisk::~SmallDisk()
{
    if (mounted_)
        ::umount2(folder_.path().c_str(), MNT_DETACH);
}

std::string RunFolders::named(std::string argument) const
{
    if (argument.starts_with("BESIDE/"))
        argument.replace(0, 6, beside().string());
    return argument;
}
