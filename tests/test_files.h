// Files and folders for the tests: a scratch folder of their own, files
// written and read whole, and bytes that show a piece out of place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

// A fresh empty folder, removed with the object.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& name) const { return path_ / name; }

  private:
    fs::path path_;
};

void write_file(const fs::path& path, std::string_view bytes);
// A file of `length` bytes that begins with `bytes` and holds zero bytes, and
// no disk blocks, beyond them.
void write_sparse_file(const fs::path& path, std::string_view bytes, std::uintmax_t length);
// `size` bytes that repeat only over long stretches, different for each seed.
std::string varied_bytes(std::size_t seed, std::size_t size);
std::string read_file(const fs::path& path);
// The names in a folder, sorted.
std::vector<std::string> names_in(const fs::path& folder);
