// One change of an archive, a transaction in the shape of git's lock files:
// change_begin resolves ARCHIVE and takes its lock, and only then may the
// command open and read the archive; the new archive is written into the
// lock (change_file), and change_commit puts it in the old one's place.
// No other velarc can change the archive between the read and the rename,
// whatever name either was given. Until the commit nothing has happened:
// a command reports its changes only once change_commit is true.
#pragma once

#include <span>
#include <string>

#include "engine/archive_reading.h"
#include "platform/byte_file.h"
#include "platform/file_replacement.h"

struct WriteOptions {
    bool backup = false;    // the old archive stays as ARCHIVE.bak
    bool force = false;     // changes an archive whose mods velarc mod manages, all the same
    bool quiet = false;     // no progress line on a terminal
    bool own_links = false; // the archive's other names are the command's own: no note
    unsigned jobs = 1;      // the threads that read the new entries' files
};

struct Change {
    std::string archive;    // as given, for messages
    bool over_mods = false; // may change an archive whose mods velarc mod manages
    FileReplacement replacement;
};

// Locks `archive` for a change and gives ok; reports and gives the
// command's outcome when it cannot be replaced or is locked already
// (another velarc, or one that was stopped) or its mods are velarc mod's
// (unless `over_mods`): problems; when it is a folder, a device or a link in
// a shared folder that another user owns: refused.
Outcome change_begin(Events& events, Change& change, const std::string& archive);

// The file that ARCHIVE names through its links, to open and read under the lock.
std::string change_target(const Change& change);

// change_begin, then open_archive of the file under the lock: ok, or the
// command's outcome once reported (refused for a file that is no archive).
Outcome begin_and_open(Events& events, Change& change, const std::string& archive, ArchiveFile& opened);

// Whether the archive existed when it was locked.
bool change_existed(const Change& change);

// The lock, open at position 0: the new archive is written into it.
ByteFile& change_file(Change& change);

// Closes `sources` (Windows renames nothing over an open file), then
// flushes the new archive, keeps the old one as ARCHIVE.bak when asked, and
// renames the new one over it. Reports a failure, followed by
// "ARCHIVE: nothing was changed"; true when the new archive is in place.
bool change_commit(Events& events, Change& change, std::span<ArchiveFile* const> sources,
                   const WriteOptions& options);

// Gives the change up, the archive as it was: the lock goes. With `told`,
// ends the command's report with "ARCHIVE: nothing was changed".
void change_abandon(Events& events, Change& change, bool told);
