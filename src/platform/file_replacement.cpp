#include "platform/file_replacement.h"

#include <charconv>
#include <random>

#include "adopted_file.h"
#include "injected_failure.h"
#include "system.h"

namespace {

using State = FileReplacement::State;

// Names tried before a backup's create gives up: each taken name is
// another's half-made backup, which is rare.
constexpr int attempts = 100;

// A name beside `file` that is unlikely to be taken; only the exclusive
// create that follows tells whether it is.
std::string name_beside(const std::string& file)
{
    static std::mt19937 random{std::random_device{}()};
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, random() % 0x10000000, 16).ptr;
    return file + ".tmp-" + std::string(digits, end);
}

// The replacement's renames: the lock's over the target, a backup's into
// its place.
Status rename_over(const std::string& from, const std::string& to)
{
    if (const auto injected = sys::injected_failure(sys::Call::rename_over))
        return *injected;
    return sys::rename(from, to);
}

// A second name of `file` beside `backup`, as `name`.
Status link_beside(const std::string& file, const std::string& backup, std::string& name)
{
    Status status = Status::file_exists;
    for (int k = 0; k < attempts && status == Status::file_exists; ++k) {
        name = name_beside(backup);
        status = sys::link_temporary(file, name);
    }
    return status;
}

// A copy of `file` beside `backup`, flushed to disk, as `name`; nothing left
// on a failure.
Status copy_beside(const std::string& file, const std::string& backup, std::string& name)
{
    ByteFile from;
    file_bind(from, file);
    if (const Status status = file_open_existing(from); status != Status::ok)
        return status;
    sys::Handle handle = -1;
    Status made = Status::file_exists;
    for (int k = 0; k < attempts && made == Status::file_exists; ++k) {
        name = name_beside(backup);
        made = sys::create_new(name, file, false, handle);
    }
    if (made != Status::ok)
        return made;
    ByteFile to;
    file_adopt(to, name, handle);
    std::int64_t length = 0;
    Status status = sys::length(file_handle(from), length);
    if (status == Status::ok)
        status = file_copy(from, to, static_cast<std::uint64_t>(length)).status;
    if (status == Status::ok)
        status = sys::flush(handle);
    if (const Status closed = file_close(to); status == Status::ok)
        status = closed;
    if (status != Status::ok)
        sys::remove(name);
    return status;
}

// The old file becomes `backup` in one rename, so that an older backup stays
// until the new one is complete: a second name of the file where the system
// can give one, otherwise a copy.
Status keep_as_backup(const std::string& file, const std::string& backup)
{
    std::string name;
    Status status = link_beside(file, backup, name);
    if (status != Status::ok && status != Status::file_exists)
        status = copy_beside(file, backup, name);
    // Only a name made here is removed: a link refused as taken is another's.
    if (status == Status::ok && (status = rename_over(name, backup)) != Status::ok)
        sys::remove(name);
    return status;
}

std::string lock_of(const State& state)
{
    return state.file + ".lock";
}

ReplacementFailure put_in_place(State& state, const std::string& backup)
{
    // The lock stays open, and so held, until it has taken the target's
    // place: a lock that nobody held would be taken for a stopped writer's.
    // Only content that takes another's place is flushed first: a crash then
    // leaves the old content or the whole new one. A new file's crash loses
    // nothing that was there, so it is renamed unflushed, as bindle, tar and
    // zip leave theirs.
    if (state.existed)
        if (const Status status = sys::flush(file_handle(state.content)); status != Status::ok)
            return {ReplacementStep::flush, status};
    // A held file would refuse the rename only once its backup had replaced
    // the older one, and a link to it, a name of the held file too, could be
    // neither renamed into the backup's place nor removed.
    if (state.existed && sys::held_open(state.file))
        return {ReplacementStep::held, Status::sharing_violation};
    if (!backup.empty() && state.existed)
        if (const Status status = keep_as_backup(state.file, backup); status != Status::ok)
            return {ReplacementStep::backup, sys::held_open(backup) ? Status::sharing_violation : status};
    if (const Status status = rename_over(lock_of(state), state.file); status != Status::ok)
        return sys::held_open(state.file)
                   ? ReplacementFailure{ReplacementStep::held, Status::sharing_violation}
                   : ReplacementFailure{ReplacementStep::rename, status};
    state.begun = false;
    if (state.existed)
        sys::flush_folder_of(state.file);
    return {};
}

// Removes the lock, unless it has taken the target's place (the name may be
// another writer's lock by now), and only then lets it go: a finder would
// take a lock that nobody holds for a stopped writer's, and this name for
// its own new lock. Closing it has nothing to tell: a replacement's lock was
// flushed before its rename, and a new file's bytes reach the disk as the
// system's cache writes them out.
void finish(State& state)
{
    if (state.begun)
        sys::remove(lock_of(state));
    file_close(state.content);
    state.begun = false;
}

} // namespace

FileReplacement::State& state_of(FileReplacement& replacement)
{
    return replacement.state;
}

const FileReplacement::State& state_of(const FileReplacement& replacement)
{
    return replacement.state;
}

FileReplacement::~FileReplacement()
{
    replacement_abandon(*this);
}

ReplacementFailure replacement_begin(FileReplacement& replacement, const std::string& target)
{
    replacement_abandon(replacement);
    State& state = state_of(replacement);
    state.stale_lock_removed = false;
    // An empty name would put the lock and the temporary file in the working folder.
    if (target.empty())
        return {ReplacementStep::target, Status::invalid_filename};
    if (!sys::link_followable(target))
        return {ReplacementStep::shared_link, Status::access_denied};
    if (const Status status = sys::resolve_links(target, state.file); status != Status::ok)
        return {ReplacementStep::target, status};
    const Status replaceable = sys::replaceable(state.file, state.other_links);
    if (replaceable != Status::ok && replaceable != Status::file_not_found)
        return {ReplacementStep::target, replaceable};
    state.existed = replaceable == Status::ok;
    if (state.existed && sys::held_open(state.file))
        return {ReplacementStep::held, Status::sharing_violation};

    const std::string name = lock_of(state);
    const std::string like = state.existed ? state.file : std::string();
    sys::Handle lock = -1;
    Status status = sys::create_new(name, like, true, lock);
    // Once: a lock found again is another live writer's.
    if (status == Status::file_exists && sys::remove_stale_lock(name)) {
        state.stale_lock_removed = true;
        status = sys::create_new(name, like, true, lock);
    }
    if (status != Status::ok)
        return {ReplacementStep::lock, status};
    file_adopt(state.content, name, lock);
    state.begun = true;
    return {};
}

ByteFile& replacement_file(FileReplacement& replacement)
{
    return state_of(replacement).content;
}

std::string replacement_lock(const FileReplacement& replacement)
{
    return lock_of(state_of(replacement));
}

bool replacement_removed_stale_lock(const FileReplacement& replacement)
{
    return state_of(replacement).stale_lock_removed;
}

bool replacement_existed(const FileReplacement& replacement)
{
    return state_of(replacement).existed;
}

std::uint64_t replacement_other_links(const FileReplacement& replacement)
{
    return state_of(replacement).other_links;
}

ReplacementFailure replacement_commit(FileReplacement& replacement, const std::string& backup)
{
    State& state = state_of(replacement);
    const ReplacementFailure failure = put_in_place(state, backup);
    finish(state);
    return failure;
}

void replacement_abandon(FileReplacement& replacement)
{
    State& state = state_of(replacement);
    if (state.begun)
        finish(state);
}
