// The write of a rename: the archive copied into a change's lock byte for
// byte but for some entries' name fields, so that every entry's data stay
// where they are, gaps and trailing bytes too.
#pragma once

#include <cstdint>
#include <span>

#include "archive/directory_entry.h"
#include "engine/archive_reading.h"
#include "engine/change.h"

struct RenamedEntry {
    std::uint32_t index = 0; // counted from 0
    NameField name{};
};

// Copies the archive into the change's lock with each of `renamed` named
// anew, and commits; reports every failure. The progress tells the first
// new name. ok when the new archive is in place, cancelled (the lock gone)
// when the caller cancels, problems after a failure.
Outcome write_renamed(Events& events, Change& change, ArchiveFile& archive,
                      std::span<const RenamedEntry> renamed, const WriteOptions& options);
