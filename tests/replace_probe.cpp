// Replaces a file with another's bytes through the file replacement, slowly
// and in pieces, so that a test can kill, interrupt or race a replacement
// while it runs:
//
//   replace_probe TARGET SOURCE PIECES PAUSE [BACKUP]
//
// PAUSE is the microseconds between two pieces, or "hold": after the first
// piece the probe waits for a line on standard input, or "stop=CALL:NTH"
// (CALL a number of sys::Call): before the NTH call of CALL the probe writes
// "stopped" and waits for a line on standard input. "removed" on standard
// output once a stopped writer's lock is removed, "begun" once the lock (the
// new content) is made; exit 0 once the target is replaced, 1 with the step
// and the status ("lock 80") on standard error.
#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <string>
#include <thread>

#include "platform/file_replacement.h"
#include "platform/internal/injected_failure.h"
#include "platform/run.h"

namespace {

// 0 when the replacement went through; otherwise 1, with where and why it failed.
int ended(ReplacementFailure failure)
{
    if (failure.step == ReplacementStep::none)
        return 0;
    std::cerr << static_cast<int>(failure.step) << ' ' << static_cast<int>(failure.status) << '\n';
    return 1;
}

void wait_for_a_line()
{
    std::string line;
    std::getline(std::cin, line);
}

void stopped()
{
    std::cout << "stopped" << std::endl;
    wait_for_a_line();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 6) {
        std::cerr << "usage: replace_probe TARGET SOURCE PIECES PAUSE [BACKUP]\n";
        return 2;
    }
    start_program();
    std::ifstream source(argv[2], std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>()};
    const std::size_t pieces = std::stoul(argv[3]);
    const std::string pause = argv[4];
    const bool stopping = pause.starts_with("stop=");
    if (stopping) {
        const std::size_t colon = pause.find(':');
        sys::stop_before_call(static_cast<sys::Call>(std::stoi(pause.substr(5, colon - 5))),
                              std::stoi(pause.substr(colon + 1)), stopped);
    }

    FileReplacement replacement;
    const ReplacementFailure begun = replacement_begin(replacement, argv[1]);
    if (replacement_removed_stale_lock(replacement))
        std::cout << "removed" << std::endl;
    if (begun.step != ReplacementStep::none)
        return ended(begun);
    std::cout << "begun" << std::endl;
    const std::size_t piece_size = bytes.size() / pieces + 1;
    for (std::size_t at = 0; at < bytes.size(); at += piece_size) {
        const auto piece =
            std::as_bytes(std::span(bytes)).subspan(at).first(std::min(piece_size, bytes.size() - at));
        if (const Status status = file_write(replacement_file(replacement), piece); status != Status::ok)
            return ended({ReplacementStep::write, status});
        if (pause == "hold" && at == 0)
            wait_for_a_line();
        else if (pause != "hold" && !stopping)
            std::this_thread::sleep_for(std::chrono::microseconds(std::stol(pause)));
    }
    return ended(replacement_commit(replacement, argc == 6 ? argv[5] : ""));
}
