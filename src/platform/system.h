// What each operating system's backend provides to the portable run-time
// layer. Every function that can fail returns a status in the Windows
// numbering (0 for success), so that a status means the same on every system.
// Used only inside platform/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/byte_file.h"

namespace sys {

using Handle = std::intptr_t;

void start(int argc, char** argv);
std::string module_name(); // the executable's file name without its folder
[[noreturn]] void exit_process(int exit_code);

Handle standard_input();
Handle standard_output();
bool is_character_device(Handle handle);
bool lone_lf_ends_line(); // whether a terminal sends a lone LF for Enter

std::size_t longest_name(); // a longer name is refused, never cut
int open(const std::string& name, bool create, Handle& handle);
int seek(Handle handle, std::int32_t offset);
int position(Handle handle, std::int32_t& offset);
int read(Handle handle, std::span<std::byte> buffer, std::size_t& got);         // got 0: end
int write(Handle handle, std::span<const std::byte> bytes, std::size_t& taken); // may be partial
int close(Handle handle);
std::optional<FileIdentity> identify(Handle handle);
std::optional<FileIdentity> identify(const std::string& name); // none when it does not exist

} // namespace sys
