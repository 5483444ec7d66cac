// diff --changes-to: the entries that the second archive adds or changes,
// as an archive of their own, a mod that carries only what changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/archive_reading.h"

// Writes the entries `indexes` (counted from 0, in any order) of `second`
// into `mod` in `second`'s order; when there are none, writes nothing and
// says so. ok, or refused once trouble is reported (cancelled when the
// caller cancels).
Outcome write_changed_entries(Events& events, const std::string& mod, ArchiveFile& second,
                              std::vector<std::uint32_t> indexes, bool quiet);
