// Runs unbindle in-process over archive bytes, in a scratch folder of its
// own whose parent holds nothing else, so that a file created outside the
// current folder shows.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "platform/run.h"
#include "require.h"
#include "unpack/unbindle.h"

namespace fs = std::filesystem;

struct RunEnded {
    int exit_code;
};

[[noreturn]] inline void throw_run_ended(int exit_code)
{
    throw RunEnded{exit_code};
}

// Each fuzzing process works in a folder of its own, base/work; base holds
// nothing else, so that a file created outside the current folder shows.
struct Scratch {
    fs::path base;
    fs::path work;

    Scratch()
    {
        std::random_device random;
        do
            base = fs::temp_directory_path() / ("unbindle-fuzz-" + std::to_string(random()));
        while (!fs::create_directory(base));
        work = base / "work";
        fs::create_directory(work);
        fs::current_path(work);
    }
    ~Scratch()
    {
        std::error_code ignored;
        fs::current_path(base.parent_path(), ignored);
        fs::remove_all(base, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};

inline std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_archive(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    require(out.good(), "cannot write the archive");
}

// Once per process: the run's end comes back as RunEnded, and the console
// writes to descriptor 1, which the reopening frees and takes again, so that
// progress lines and entries with an empty name go nowhere.
inline void prepare_unbindle_runs()
{
    require(std::freopen("/dev/null", "w", stdout) != nullptr, "cannot send standard output to /dev/null");
    set_run_exit(throw_run_ended);
}

// The exit code of unbindle unpacking `archive` into the current folder.
inline int run_unbindle(const std::string& archive)
{
    std::string program = "unbindle";
    std::string path = archive;
    char* argv[] = {program.data(), path.data(), nullptr};
    try {
        unbindle_main(2, argv);
    } catch (const RunEnded& ended) {
        return ended.exit_code;
    }
    return -1;
}
