/*
 * Gives tests a temporary folder tied to an object's lifetime, and helpers that write, read and
 * list files in binary. Failures to set up, write or open throw, so a test stops there.
 */
#include "test_files.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

ScratchFolder::ScratchFolder()
{
    // mkdtemp replaces the X's in this buffer, so the path is taken from it only afterwards.
    std::string pattern = (fs::temp_directory_path() / "bindle-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = pattern;
    // Open to the unprivileged user of the permission tests.
    fs::permissions(path_, fs::perms::all);
}

// The walk reaches a folder before entering it, so the owner's bits are back in time for the
// descent.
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
    // A failed open also leaves the stream failed, so one check covers both.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
    // Writable by the unprivileged user of the permission tests too.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
}

void write_sparse_file(const fs::path& path, std::string_view bytes, std::uintmax_t length)
{
    // Written first, as write_file truncates; a length below the size of `bytes` would cut them.
    write_file(path, bytes);
    fs::resize_file(path, length);
}

std::string varied_bytes(std::size_t seed, std::size_t size)
{
    std::string bytes(size, '\0');
    // Without k / 241 the bytes would repeat every 256: with seed 0, byte 0 is 0 and byte 256 is
    // 7937 mod 256 = 1. Seeds count modulo 256.
    for (std::size_t k = 0; k < size; ++k)
        bytes[k] = static_cast<char>(k * 31 + k / 241 + seed);
    return bytes;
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
    // Directory order is unspecified; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}
