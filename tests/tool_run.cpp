#include "tool_run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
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

ScratchFolder::ScratchFolder()
{
    std::string pattern = (fs::temp_directory_path() / "bindle-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        fail("mkdtemp");
    path_ = pattern;
    // Open to the unprivileged user of the permission tests.
    fs::permissions(path_, fs::perms::all);
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    // Read-only folders left by a test must not stop the cleanup.
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

void write_file(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
    // Writable by the unprivileged user of the permission tests too.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

ToolRun run_tool(const fs::path& tool, const std::vector<std::string>& arguments, std::string_view input,
                 const fs::path& folder, const RunOptions& options)
{
    // Standard streams that are files live beside the folder, never in it.
    const ScratchFolder streams;
    const fs::path input_path = streams / "stdin";
    const fs::path output_path = streams / "stdout";
    const fs::path errors_path = streams / "stderr";
    write_file(input_path, input);
    write_file(output_path, "");
    write_file(errors_path, "");

    int input_pipe[2] = {-1, -1};
    int output_pipe[2] = {-1, -1};
    if (options.input == Stream::pipe && ::pipe2(input_pipe, O_CLOEXEC) != 0)
        fail("pipe");
    const bool output_piped = options.output == Stream::pipe || options.output == Stream::broken_pipe;
    if (output_piped && ::pipe2(output_pipe, O_CLOEXEC) != 0)
        fail("pipe");
    if (options.output == Stream::broken_pipe)
        ::close(output_pipe[0]);
    if (options.when_output_blocks && ::fcntl(output_pipe[1], F_SETPIPE_SZ, small_pipe) != small_pipe)
        fail("F_SETPIPE_SZ");
    int terminal = -1;
    int terminal_side = -1;
    if (options.output == Stream::terminal) {
        terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal == -1 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0)
            fail("posix_openpt");
        terminal_side = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios settings{};
        if (terminal_side == -1 || ::tcgetattr(terminal_side, &settings) != 0)
            fail("pseudo-terminal");
        ::cfmakeraw(&settings);
        ::tcsetattr(terminal_side, TCSANOW, &settings);
    }

    // Wine runs only as the owner of its prefix; the Windows programs' launcher
    // makes permission bits count for that user instead.
    const bool drop_root = options.unprivileged && ::geteuid() == 0 && !tools().windows;
    // The unprivileged user may not reach the build tree: it runs a copy.
    fs::path program = tool;
    if (drop_root) {
        program = streams / tool.filename();
        fs::copy_file(tool, program);
    }
    std::vector<std::string> command = tools().launcher;
    command.push_back(program.string());
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // A sanitizer's leak check at the end needs descriptors beyond the limit;
    // the first setting of a name counts.
    std::string no_leak_check = "LSAN_OPTIONS=detect_leaks=0";
    std::vector<char*> environment;
    if (options.open_file_limit != 0)
        environment.push_back(no_leak_check.data());
    for (char** setting = environ; *setting != nullptr; ++setting)
        environment.push_back(*setting);
    environment.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == -1)
        fail("fork");
    if (child == 0) {
        // Only async-signal-safe calls from here to exec.
        auto attach = [](Stream stream, int target, const char* path, int flags, int pipe_end) {
            if (stream == Stream::closed)
                return ::close(target) == 0 || errno == EBADF;
            if (stream == Stream::full)
                path = "/dev/full";
            const bool piped =
                stream == Stream::pipe || stream == Stream::broken_pipe || stream == Stream::terminal;
            const int fd = piped ? pipe_end : ::open(path, flags);
            return fd != -1 && ::dup2(fd, target) != -1;
        };
        // Standard error first, while the lowest free descriptor is above the
        // standard streams, which a closed one would otherwise get back.
        if (!attach(Stream::file, 2, errors_path.c_str(), O_RDWR, -1) ||
            !attach(options.input, 0, input_path.c_str(), O_RDONLY, input_pipe[0]) ||
            !attach(options.output, 1, output_path.c_str(), O_RDWR,
                    options.output == Stream::terminal ? terminal_side : output_pipe[1]) ||
            ::chdir(folder.c_str()) != 0)
            ::_exit(127);
        // Only the standard streams go to the tool, so that a descriptor limit counts from them.
        ::close_range(3, ~0U, 0);
        if (options.open_file_limit != 0) {
            const rlimit limit{static_cast<rlim_t>(options.open_file_limit),
                               static_cast<rlim_t>(options.open_file_limit)};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        if (drop_root && (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            ::_exit(127);
        ::execvpe(argv[0], argv.data(), environment.data());
        ::_exit(127);
    }

    std::string piped_output;
    std::thread reader;
    if (output_piped)
        ::close(output_pipe[1]);
    if (options.output == Stream::pipe) {
        reader = std::thread([&] {
            if (options.when_output_blocks) {
                wait_until_full(output_pipe[0], small_pipe);
                options.when_output_blocks();
            }
            char block[4096];
            for (ssize_t n; (n = ::read(output_pipe[0], block, sizeof block)) > 0;)
                piped_output.append(block, static_cast<std::size_t>(n));
            ::close(output_pipe[0]);
        });
    }
    std::mutex shown_lock;
    std::condition_variable shown_more;
    std::string shown;
    std::string shown_before_input;
    if (options.output == Stream::terminal) {
        ::close(terminal_side);
        reader = std::thread([&] {
            char block[4096];
            // Once the tool's side is closed, reading fails with EIO.
            for (ssize_t n; (n = ::read(terminal, block, sizeof block)) > 0;) {
                const std::lock_guard hold(shown_lock);
                shown.append(block, static_cast<std::size_t>(n));
                shown_more.notify_all();
            }
            ::close(terminal);
        });
    }
    if (options.input == Stream::pipe) {
        if (!options.input_after.empty()) {
            std::unique_lock hold(shown_lock);
            shown_more.wait_for(hold, std::chrono::seconds(10),
                                [&] { return shown.find(options.input_after) != std::string::npos; });
            shown_before_input = shown;
        }
        ::close(input_pipe[0]);
        // The tool may never read: a full pipe or a closed one must not stop the test.
        ::fcntl(input_pipe[1], F_SETFL, O_NONBLOCK);
        [[maybe_unused]] const ssize_t ignored = ::write(input_pipe[1], input.data(), input.size());
        ::close(input_pipe[1]);
    }

    int wait_status = 0;
    ::waitpid(child, &wait_status, 0);
    if (reader.joinable())
        reader.join();
    ToolRun run;
    run.shown_before_input = shown_before_input;
    run.exit_code = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    run.output = options.output == Stream::pipe       ? piped_output
                 : options.output == Stream::terminal ? shown
                                                      : read_file(output_path);
    run.errors = read_file(errors_path);
    return run;
}

bool ends_with_failure_report(std::string_view text, std::string_view before, const fs::path& tool,
                              int status)
{
    if (!text.starts_with(before))
        return false;
    static const std::map<int, std::string> texts = {
        {2, "File not found"},     {3, "Invalid filename"},          {4, "Too many open files"},
        {5, "File access denied"}, {100, "Read beyond end of file"}, {101, "Disk full"}};
    const auto known = texts.find(status);
    const std::string status_text =
        known != texts.end() ? known->second : "I/O error " + std::to_string(status);
    const std::regex report("Exception EInOutError in module " +
                            std::regex_replace(module_name(tool), std::regex(R"([.])"), R"(\.)") +
                            " at [0-9A-F]{8}\\.\n" + status_text + "\\.\r\n");
    return std::regex_match(std::string(text.substr(before.size())), report);
}

bool is_failure_report(std::string_view text, const fs::path& tool, int status)
{
    return ends_with_failure_report(text, "", tool, status);
}
