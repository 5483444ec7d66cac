// The one interface that each operating system's backend implements for the
// portable run-time layer above it. Every function that can fail returns its
// Status; nothing here checks or records it. Private to the layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_search.h"
#include "platform/status.h"

namespace sys {

using Handle = std::intptr_t;

// Which file an open handle or a name reaches, so that two names of one file
// (links, other spellings of a path) can be told apart from two files.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The process.
void start_process();
std::string module_name(std::string_view argument_0); // the executable's file name without its folder
std::string argument_1(int argc, char** argv);
[[noreturn]] void exit_process(int exit_code);

// The console streams.
Handle standard_input();
Handle standard_output();
bool is_character_device(Handle handle);
bool lone_lf_ends_line(); // whether a terminal sends a lone LF for Enter

// Byte files.
std::size_t longest_name(); // a longer name is refused, never cut
Status open(const std::string& name, bool create, Handle& handle);
Status seek(Handle handle, std::int32_t offset);
Status position(Handle handle, std::int32_t& offset);
Status read(Handle handle, std::span<std::byte> buffer, std::size_t& got);         // got 0: the end
Status write(Handle handle, std::span<const std::byte> bytes, std::size_t& taken); // may be partial
Status close(Handle handle);
std::optional<FileIdentity> identify(Handle handle);
std::optional<FileIdentity> identify(const std::string& name); // none when it does not exist

// The directory search: the plain, visible files that `pattern` matches, in
// a stable order, leaving out the file `except` under any name that reaches it.
std::vector<FoundFile> find_files(const std::string& pattern, const std::optional<FileIdentity>& except);

} // namespace sys
