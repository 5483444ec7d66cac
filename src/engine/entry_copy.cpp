/*
 * Copies one entry's bytes to the new archive from an open archive, a file or memory. Each copy
 * first compares the size with the room left, so that an entry too long is refused before any byte
 * is written, and then passes its result through outcome_of, which decides whether the source or
 * the target is to blame.
 */
#include "engine/entry_copy.h"

#include "engine/reporting.h"

namespace {

CopyOutcome too_long(Events& events, const std::string& target)
{
    events.message(target, "the new archive would reach 2 GiB, more than a 32-bit position can reach");
    return {CopyOutcome::Kind::refused};
}

// The size returned is the one asked for, not a count taken from the copy, so a caller that allows
// cancelling has to ask its ProgressCount whether the copy was complete.
CopyOutcome outcome_of(Events& events, const CopyResult& copied, const std::string& source,
                       const std::string& target, std::uint32_t size)
{
    if (copied.status == Status::ok)
        return {CopyOutcome::Kind::copied, size};
    if (copied.reading) {
        events.message(source, "cannot read it: " + reason(copied.status));
        return {CopyOutcome::Kind::refused};
    }
    events.message(target, "cannot write the new archive: " + reason(copied.status));
    return {CopyOutcome::Kind::write_failed};
}

} // namespace

bool open_source(Events& events, OpenSource& source, const std::string& name)
{
    file_bind(source.file, name);
    Status status = file_open_for_reading(source.file);
    // Something that opens but cannot be positioned, such as a pipe, fails here, before any
    // copying.
    if (status == Status::ok)
        status = file_seek(source.file, 0);
    // A length below 0 stands for every failure, but the message differs: a failed status gives
    // its reason, while a good status with no length has none to give.
    source.length = status == Status::ok ? file_length(source.file) : -1;
    if (status != Status::ok)
        report_unreadable(events, name, status);
    else if (source.length < 0)
        events.message(name, "cannot read it: its length is unknown");
    return source.length >= 0;
}

CopyOutcome copy_from_archive(Events& events, ProgressCount& count, ArchiveFile& archive,
                              std::uint32_t offset, std::uint32_t size, ByteFile& to,
                              const std::string& target, std::uint64_t room)
{
    if (size > room)
        return too_long(events, target);
    return outcome_of(events, copy_entry(count, archive, {{}, offset, size}, to), archive.name, target, size);
}

CopyOutcome copy_from_file(Events& events, ProgressCount& count, const std::string& name, ByteFile& to,
                           const std::string& target, std::uint64_t room)
{
    OpenSource source;
    if (!open_source(events, source, name))
        return {CopyOutcome::Kind::refused};
    if (static_cast<std::uint64_t>(source.length) > room)
        return too_long(events, target);
    // The cast keeps the whole length only because it passed the check against room, so room
    // itself must fit in 32 bits.
    const auto size = static_cast<std::uint32_t>(source.length);
    return outcome_of(events, copy_counted(count, source.file, to, size), name, target, size);
}

CopyOutcome copy_held(Events& events, ProgressCount& count, std::span<const std::byte> bytes, ByteFile& to,
                      const std::string& target, std::uint64_t room)
{
    if (bytes.size() > room)
        return too_long(events, target);
    const auto size = static_cast<std::uint32_t>(bytes.size());
    // No file is read here, so the result carries just the status of the write and the source's
    // name is left empty below. Progress advances by the whole size at once, and only after a
    // write that succeeded.
    const CopyResult written{file_write(to, bytes)};
    if (written.status == Status::ok)
        count.advance(size);
    return outcome_of(events, written, {}, target, size);
}
