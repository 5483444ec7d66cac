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

#include "file_identity.h"
#include "platform/file_search.h"
#include "platform/folder.h"
#include "platform/kept_files.h"
#include "platform/status.h"

namespace sys {

using Handle = std::intptr_t;

// Statuses as messages tell them (status_reason): the named status onto
// which a code of the system maps, the code itself when none has its meaning;
// and the system's own message for a code, empty when it has none.
Status named_status(Status status);
std::string system_message(Status status);

// The process: what every program sets up first, and what the tools, which
// report every failure on standard output, set up besides.
void start_program();
void start_process();
std::string module_name(std::string_view argument_0); // the executable's file name without its folder
std::string argument_1(int argc, char** argv);
std::vector<std::string> arguments(int argc, char** argv);
[[noreturn]] void exit_process(int exit_code);

// The console streams.
Handle standard_input();
Handle standard_output();
Handle standard_error();
bool is_terminal(Handle handle); // a terminal or a console, where a line can rewrite itself
bool is_character_device(Handle handle);
bool unidentified_file(Handle handle); // a file on a disk whose identity the system does not tell
bool lone_lf_ends_line();              // whether a terminal sends a lone LF for Enter

// Byte files. Only a file that can be positioned (a plain file or a block
// device) is: seek refuses any other. `positionable` tells that the file just
// opened is known to be one, standing at 0; false when that is not known.
enum class OpenMode {
    existing,     // never created
    reading,      // as existing, but for reading alone
    reading_all,  // as reading, but a pipe or FIFO waits for its writer, to be read to its end
    create_new,   // created only where no file has the name, else refused
    create,       // created, or an existing file cut to length 0, through links
    create_plain, // as create, but a symbolic link in the name's place is replaced
};
std::size_t longest_name(); // a longer name is refused, never cut
bool device_names_reserved();
Status open(const std::string& name, OpenMode mode, Handle& handle, bool& positionable);
Status seek(Handle handle, std::int32_t offset);
Status position(Handle handle, std::int64_t& offset);
Status length(Handle handle, std::int64_t& length);
Status read(Handle handle, std::span<std::byte> buffer, std::size_t& got);         // got 0: the end
Status write(Handle handle, std::span<const std::byte> bytes, std::size_t& taken); // may be partial
Status close(Handle handle);
Status cut(Handle handle, std::int64_t length); // the file ends at `length`, and `handle` stands there

// How a copy inside the kernel ended.
struct KernelCopy {
    enum class Outcome {
        copied,   // every byte went, and both handles stand after them
        declined, // none went and both stand where they stood: the caller copies these bytes itself
        refused,  // as declined, and the system copies between none of this run's files
        failed,   // `status`, of the source when `reading`: where both stand is not known
    };
    Outcome outcome = Outcome::copied;
    Status status = Status::ok;
    bool reading = false;
};
// Copies `size` bytes from where `from` stands to where `to` stands without
// passing them through the process, where the system can. `to` must end where
// it stands: when the source ends first, what went of these bytes is cut off
// again, so that the caller's own copy finds the end as if none had gone.
KernelCopy copy(Handle from, Handle to, std::size_t size);
// As copy, from `offset` of `from` on, whose position stays as it was, so
// that several threads may copy from one handle at once.
KernelCopy copy_at(Handle from, std::uint64_t offset, Handle to, std::size_t size);

// Tells the system that the file open as `handle` is to be read whole soon,
// so that it may begin reading it into its cache; where it can.
void hint_reading(Handle handle);

// Reads at `offset` without moving where `handle` stands, so that threads may
// read one file at once; only on a handle that open_for_reading_at gave.
Status read_at(Handle handle, std::uint64_t offset, std::span<std::byte> buffer, std::size_t& got);
// A handle of the open file `handle` for read_at, beside `handle` itself.
Status open_for_reading_at(Handle handle, Handle& again);

// The process's temporary files, on one list: an interrupt (SIGINT, SIGTERM,
// SIGHUP; Ctrl-C, Ctrl-Break, a console's close) removes every file on it
// before the process ends. Only a file that the process created exclusively
// goes on it, in one step with its creation, and it leaves in one step with
// its rename or removal: the interrupt sees neither or both. Once an
// interrupt ends the process, a thread that would change the list waits for
// the end, so that no file is made, renamed or removed after those listed
// are gone. The files made ahead are listed by slot, the others by name.

// Creates `name` as open does with OpenMode::create_new, listed by its name
// (too_many_open_files when the list has no place left).
Status create_temporary(const std::string& name, Handle& handle);
// `from` takes `to`'s place in one step, replacing a file there; both leave
// the list.
Status rename(const std::string& from, const std::string& to);
// Removes the file `name`, which leaves the list; ok when nothing is there.
Status remove(const std::string& name);

// Files that jobs make ahead of a tool's turn, each held in a slot (below
// made_file_slots) from its creation until the tool keeps or removes it.
// `name` stays as it is while its slot holds it.
// Creates `name` as open does with OpenMode::create_new; the slot holds it.
Status create_ahead(std::size_t slot, const std::string& name, Handle& handle);
void keep_ahead(std::size_t slot);   // the file stays, the slot is free
void remove_ahead(std::size_t slot); // the file goes, the slot is free

// Kept files (kept_files.h): a second name of a file, where the file system
// gives one; the removal of an empty folder, ok when nothing is there; and
// an open file's stamp.
Status link(const std::string& existing, const std::string& name); // file_exists when `name` is taken
Status remove_folder(const std::string& name);
std::optional<FileStamp> stamp(Handle handle);

std::optional<FileIdentity> identify(Handle handle);
std::optional<FileIdentity> identify(const std::string& name); // none when it does not exist
// An open plain file's identity and length, asked at once; none for what is
// no plain file, or when the system does not tell.
struct PlainFile {
    FileIdentity identity;
    std::int64_t length = 0;
};
std::optional<PlainFile> plain_file(Handle handle);
// The length of the plain file that `name` reaches; none for what is no plain
// file, or nothing.
std::optional<std::uint64_t> plain_file_length(const std::string& name);

// Threads (threads.cpp). A lock guards what threads share; a condition is
// waited on by the lock's holder until another holder wakes it.
struct Lock;
Lock* new_lock();
void delete_lock(Lock* lock);
void acquire(Lock* lock);
void release(Lock* lock);
struct Condition;
Condition* new_condition();
void delete_condition(Condition* condition);
void wait(Condition* condition, Lock* lock); // releases `lock` while it waits; may wake unasked
void wake_one(Condition* condition);
// A thread that runs body(argument); false when the system starts none.
bool start_thread(void (*body)(void*), void* argument, Handle& thread);
void join_thread(Handle thread);
// Whether a thread that start_thread starts may run any of the process's
// work: not on 32-bit Windows, whose threads begin on a stack aligned to 4
// bytes only, where the SHA extensions' 16-byte values would fault. The jobs
// ahead (work_ahead.h) use none.
bool threads_take_any_work();
unsigned processors_available(); // to this process, at least 1

// Replacing a file (file_replacement.cpp).

// The file that `name` reaches through symbolic links; `name` itself when
// nothing is there yet.
Status resolve_links(const std::string& name, std::string& file);

// False for a symbolic link at `name` that the kernel would not follow for
// this user (Linux's fs.protected_symlinks): in a sticky folder that others
// may write, a link owned neither by the user nor by the folder's owner.
bool link_followable(const std::string& name);

// Ok when `file` is a plain file that the user may write, file_not_found when
// nothing is there, otherwise why it may not be replaced. `other_links`: how
// many names besides `file` it has.
Status replaceable(const std::string& file, std::uint64_t& other_links);

// Whether another program holds `file` open in a way that keeps its name
// from being renamed, replaced or removed until that program closes it: on
// Windows any open for reading, writing or deleting (a running game's);
// never on POSIX, where a name is renamed over an open file.
bool held_open(const std::string& file);

// The files that a replacement makes beside its target are temporary files,
// listed by name. A name made here is never reached through a symbolic link
// in its place.

// Creates `name` exclusively (file_exists when the name is taken), open at 0,
// listed, with the permission bits of the file `like` from the start, and
// its owner and group where the user may set them; without `like`, a new
// file's usual ones. Another process may delete it while it is open. A
// `lock` is held while it is open, so that remove_stale_lock leaves it: on
// POSIX by an open-file-description lock, taken before it is listed (a file
// whose name another took meanwhile is left to it: file_exists), and none
// where the file system has no such locks; on Windows by the handle itself.
Status create_new(const std::string& name, const std::string& like, bool lock, Handle& handle);
// Removes the lock that a stopped writer left at `name`: only a plain file of
// one name, reached without a link, that nobody holds (taking the hold
// itself, as create_new's writer does, so that two finders never both
// remove it), and only while `name` still reaches the file held. False, and
// `name` as it was, when anything else is there, or nothing.
bool remove_stale_lock(const std::string& name);
// As link, with `name` listed.
Status link_temporary(const std::string& existing, const std::string& name);

Status flush(Handle handle);                   // to the disk, not only to the system's cache
void start_flush(Handle handle);               // starts writing to the disk and returns, where the system can
void flush_folder_of(const std::string& name); // where the system can; a rename then outlasts a power cut

// Folders (folder.cpp). A path's parts end at a separator, or on Windows
// also at a drive's colon; the system joins them with its own separator.
bool ends_path_part(char c);
char path_separator();
enum class PathKind { none, plain_file, folder, device, other }; // device: a character device
PathKind path_kind(const std::string& path);                     // through symbolic links
bool is_link(const std::string& path); // a symbolic link (a reparse point on Windows) itself
// Whether `path`, not followed, belongs to this user or to the owner of
// `file`; always on Windows, where a folder's owner does not decide who writes it.
bool owned_here(const std::string& path, const std::string& file);
std::string full_path(const std::string& path); // empty when it cannot be told
// The folder `path` made, when the folder above it exists.
Status make_one_folder(const std::string& path);
// Adds the plain files and subfolders of `folder` to `listing`, unsorted.
Status list_folder(const std::string& folder, FolderListing& listing);
std::string name_in_utf8(std::string_view name);
// The names of the system's encoding that no entry can hold, and the
// character that such a name carries (name_text.h).
bool code_page_holds(std::string_view name);
std::size_t carried_character(std::string_view text, char32_t& character);

// Text (text_encoding.cpp): UTF-16 in the encoding of names, false when it cannot hold it.
bool text_from_utf16(std::u16string_view text, std::string& converted);

// The directory search: the plain, visible files that `pattern` matches, in
// a stable order, leaving out the file `except` under any name that reaches it;
// `threads` may take the files' sizes where the listing holds none.
FoundFiles find_files(const std::string& pattern, const std::optional<FileIdentity>& except,
                      unsigned threads);

} // namespace sys
