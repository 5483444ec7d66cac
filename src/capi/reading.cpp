// The read side of the C API: an archive opened as velarc's commands open
// it, its directory walked in pieces through the handle's shared reader, and
// each entry told with the problems that velarc check reports for it.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "archive/archive_check.h"
#include "archive/directory_codec.h"
#include "archive/directory_walker.h"
#include "archive/verdict.h"
#include "capi/archive_handle.h"
#include "capi/caller_buffer.h"
#include "capi/guarded.h"
#include "engine/reporting.h"
#include "platform/folder.h"
#include "platform/name_text.h"

namespace {

// The header's problem bits are the bits of the Verdict's problems.
constexpr std::uint32_t problem_bit(Problem problem)
{
    // The enumerator's number is the bit's position: a Problem numbered 3 gives 1 << 3 = 8. The
    // enumerators must stay below 32 for the shift to fit.
    return std::uint32_t{1} << static_cast<unsigned>(problem);
}
// C callers test `problems` with the header's constants, while entry_value and messages_of compute
// the bits from the enum. Reordering Problem would silently change what a bit means, so it stops
// the build here.
static_assert(VELARC_PROBLEM_EMPTY_NAME == problem_bit(Problem::empty_name));
static_assert(VELARC_PROBLEM_NAMES_OTHER_FOLDER == problem_bit(Problem::names_other_folder));
static_assert(VELARC_PROBLEM_NAMES_FOLDER == problem_bit(Problem::names_folder));
static_assert(VELARC_PROBLEM_CONTROL_BYTES == problem_bit(Problem::control_bytes));
static_assert(VELARC_PROBLEM_WINDOWS_DEVICE == problem_bit(Problem::windows_device));
static_assert(VELARC_PROBLEM_WINDOWS_CHARACTER == problem_bit(Problem::windows_character));
static_assert(VELARC_PROBLEM_WINDOWS_TRAILING == problem_bit(Problem::windows_trailing));
static_assert(VELARC_PROBLEM_OFFSET_OUT_OF_REACH == problem_bit(Problem::offset_out_of_reach));
static_assert(VELARC_PROBLEM_DATA_PAST_END == problem_bit(Problem::data_past_end));
static_assert(VELARC_PROBLEM_WRITTEN_AGAIN == problem_bit(Problem::written_again));

// Tells `what` about the archive and gives `status`.
velarc_status failed(velarc_archive& archive, velarc_status status, const std::string& what)
{
    // Every message starts with the path, so callers of this helper pass only what follows it.
    // Giving the status back lets them tell and return in one statement.
    archive.messages.tell(archive.path + ": " + what);
    return status;
}

// What an archive that could not be opened and positioned for reading is,
// in the words of velarc's commands.
velarc_status unreadable(velarc_archive& archive, Status status)
{
    // A folder opens on some systems and is refused on others (Windows: access denied).
    if (status != Status::file_not_found && is_folder(archive.path))
        return failed(archive, VELARC_REFUSED, "a folder, not a file");
    // Asked before the status is looked at, so that a device that cannot be positioned is called a
    // device and not just "not a file".
    if (is_device(archive.path))
        return failed(archive, VELARC_REFUSED, "a device, not a file");
    if (status == Status::not_positionable)
        return failed(archive, VELARC_REFUSED, "not a file");
    if (status == Status::file_not_found)
        return failed(archive, VELARC_NOT_FOUND, reason(status));
    // What is left is a file that is there but would not open or be positioned: an I/O error, not
    // a refusal of its kind.
    return failed(archive, VELARC_IO_ERROR, "cannot read it: " + reason(status));
}

// Opens the archive and reads its count as every velarc command does:
// refused when it is too short for a count or its directory runs past its end.
velarc_status open_archive(velarc_archive& archive)
{
    // An empty name would stand for standard input.
    if (archive.path.empty())
        return failed(archive, VELARC_NOT_FOUND, reason(Status::file_not_found));
    file_bind(archive.file, archive.path);
    Status status = file_open_for_reading(archive.file);
    // A pipe or a device cannot be positioned: no archive.
    if (status == Status::ok)
        status = file_seek(archive.file, 0);
    // Catches a failed open and a failed seek alike; unreadable() sorts them out by the status and
    // by what the path is.
    if (status != Status::ok)
        return unreadable(archive, status);
    const std::int64_t length = file_length(archive.file);
    if (length < 0)
        return failed(archive, VELARC_IO_ERROR, "cannot read it: its length is unknown");
    // The negative lengths are gone by now, so the cast keeps the value.
    archive.length = static_cast<std::uint64_t>(length);
    // Tested before the count is read, so that a file of 3 bytes is refused as no archive instead
    // of failing as a read error.
    if (archive.length < entry_count_size)
        return failed(archive, VELARC_REFUSED,
                      "not an ARC archive (" + std::to_string(archive.length) +
                          " bytes, fewer than the 4 of its count)");
    if (status = read_count(archive.file, archive.count); status != Status::ok)
        return failed(archive, VELARC_IO_ERROR, "cannot read it: " + reason(status));
    if (status = file_open_positioned(archive.file, archive.reading); status != Status::ok)
        return failed(archive, VELARC_IO_ERROR, "cannot read it: " + reason(status));
    // first_data_offset(count) is where a directory of that many entries ends. An archive that
    // ends exactly there passes, having a directory and no data. This also bounds the count by the
    // file's length, so a wild count is refused before any call walks it or reports it.
    if (first_data_offset(archive.count) > archive.length)
        return failed(archive, VELARC_REFUSED,
                      "not an ARC archive, or cut inside its directory (its count, " +
                          std::to_string(archive.count) + ", needs a directory of " +
                          std::to_string(first_data_offset(archive.count)) + " bytes; the file has " +
                          std::to_string(archive.length) + ")");
    // Set last, so that each failure above leaves a handle that on_archive turns away but that
    // still holds its message.
    archive.open = true;
    return VELARC_OK;
}

// A function of its own so that on_archive can apply it to pointers of different types in one
// fold.
bool is_null(const void* pointer)
{
    return pointer == nullptr;
}

// Runs `work` on an open archive; a NULL pointer among `needed` or a handle
// whose open failed is a misuse.
template <typename Work, typename... Pointers>
velarc_status on_archive(velarc_archive* archive, Work work, const Pointers*... needed) noexcept
{
    // Without a handle there is nowhere to leave a message, so the status is all the caller gets.
    if (archive == nullptr)
        return VELARC_MISUSE;
    if (!archive->open) {
        tell_if_possible(&archive->messages, archive->path, "not open: its open failed");
        return VELARC_MISUSE;
    }
    // With no pointers passed, as from velarc_check, the fold over || is false and nothing is
    // asked for.
    if ((is_null(needed) || ...)) {
        tell_if_possible(&archive->messages, archive->path, "a NULL pointer where one is needed");
        return VELARC_MISUSE;
    }
    // From here on `work` may throw: guarded() turns it into a status and a message. The pointers
    // listed in `needed` are known not to be NULL inside `work`.
    return guarded(&archive->messages, archive->path, [&] { return work(*archive); });
}

// The one wording for a directory that cannot be read, whether a walk broke off or a single entry
// failed.
velarc_status unread_directory(velarc_archive& archive, Status status)
{
    return failed(archive, VELARC_IO_ERROR, "cannot read its directory: " + reason(status));
}

// Fills in what the verdict tells about the entry. When a later entry writes the file again, the
// caller adds that with mark_written_again; until then kept_from is 0.
velarc_entry entry_value(std::uint32_t index, const DirectoryEntry& entry, const Verdict& verdict)
{
    // The zeros matter: `problems` is built up with |=, and the bytes after the copied name are
    // what ends it as a C string.
    velarc_entry value{};
    value.index = index;
    value.offset = entry.offset;
    value.size = entry.size;
    for (const Problem problem : told_problems())
        if (verdict.has(problem))
            value.problems |= problem_bit(problem);
    // The name's bytes as the directory has them, kept beside the decoded name so that
    // directory_entry can rebuild the entry from the value.
    std::memcpy(value.field, entry.name.data(), entry.name.size());
    // Copied without a terminator, so value.name must be longer than the longest decoded name;
    // velarc_directory later reads it as a C string.
    const std::string name = decode_name_field(entry.name);
    std::memcpy(value.name, name.data(), name.size());
    return value;
}

// Sets the bit and the index together, since a kept_from of 0 could be either "not set" or the
// first entry; the bit says which.
void mark_written_again(velarc_entry& value, std::uint32_t kept_from)
{
    value.problems |= VELARC_PROBLEM_WRITTEN_AGAIN;
    value.kept_from = kept_from;
}

// Indexes start at 0 but the message counts from 1. The sum is made in 64 bits so that index
// 4294967295 is told as 4294967296 instead of wrapping to 0.
velarc_status no_entry(velarc_archive& archive, std::uint32_t index)
{
    return failed(archive, VELARC_RANGE,
                  "no entry " + std::to_string(std::uint64_t{index} + 1) + " (it has " +
                      std::to_string(archive.count) + ")");
}

// The directory entry `index`, read alone.
velarc_status read_entry(velarc_archive& archive, std::uint32_t index, DirectoryEntry& entry)
{
    // Must come before the read: past the count, the same arithmetic would point into the data,
    // and its bytes would be taken for an entry.
    if (index >= archive.count)
        return no_entry(archive, index);
    // A directory of `index` entries ends where entry `index` begins, so first_data_offset also
    // gives the entry's own place.
    SharedReader reader{archive, static_cast<std::int64_t>(first_data_offset(index))};
    const Status status = read_entries(reader, std::span(&entry, 1));
    return status == Status::ok ? VELARC_OK : unread_directory(archive, status);
}

// The entry `index` with all its problems: a later entry that writes its
// file again is looked for among the entries after it.
velarc_status entry_of(velarc_archive& archive, std::uint32_t index, velarc_entry& value)
{
    DirectoryEntry entry;
    if (const velarc_status status = read_entry(archive, index, entry); status != VELARC_OK)
        return status;
    const Verdict verdict = entry_verdict(entry, archive.length);
    value = entry_value(index, entry, verdict);
    // An entry that names no file cannot have its file written again, so the walk is spared.
    if (!names_a_file(verdict))
        return VELARC_OK;
    const std::string key = file_key(decode_name_field(entry.name));
    // The walk starts at the first entry although only later ones count, and it goes on after a
    // match so that the last one wins. If entries 2, 5 and 9 name one file, asking for 2 marks 5
    // and then 9, and kept_from ends as 9; asking for 9 finds none.
    SharedReader reader{archive};
    DirectoryWalker walker(reader, archive.length, archive.count);
    while (walker.advance())
        if (walker.index() > index && names_a_file(walker.verdict()) &&
            file_key(decode_name_field(walker.entry().name)) == key)
            mark_written_again(value, walker.index());
    // advance() gives false both at the end and on a failed read, so the status has to be asked.
    // On failure `value` is already filled, but may lack the mark.
    return walker.status() == Status::ok ? VELARC_OK : unread_directory(archive, walker.status());
}

// The way back from entry_value, for the message functions that take a DirectoryEntry. It copies
// `field` and not `name`, because `name` holds the decoded text.
DirectoryEntry directory_entry(const velarc_entry& value)
{
    DirectoryEntry entry;
    std::memcpy(entry.name.data(), value.field, entry.name.size());
    entry.offset = value.offset;
    entry.size = value.size;
    return entry;
}

// The messages of check for the entry, each ended by a line feed.
velarc_status messages_of(velarc_archive& archive, const velarc_entry& value, std::string& text)
{
    const DirectoryEntry entry = directory_entry(value);
    // Goes through told_problems() in order and puts the lost message last, the same sequence in
    // which velarc_check tells them.
    for (const Problem problem : told_problems())
        if ((value.problems & problem_bit(problem)) != 0)
            text += problem_message(problem, entry, archive.length) + '\n';
    if ((value.problems & VELARC_PROBLEM_WRITTEN_AGAIN) == 0)
        return VELARC_OK;
    // The value carries only the index of the entry that wins, so that entry is read again here
    // for its message.
    DirectoryEntry winner;
    if (const velarc_status status = read_entry(archive, value.kept_from, winner); status != VELARC_OK)
        return status;
    text += lost_message(value.kept_from, winner) + '\n';
    return VELARC_OK;
}

// A name that the code page lacks a character of (given on Windows) names
// no entry, as velarc's commands refuse it.
velarc_status name_refused(velarc_archive& archive, const char* name)
{
    return failed(archive, VELARC_REFUSED, shown_path(name) + ": a name that the code page cannot hold");
}

// Thrown through the check's walk to end it at the caller's word.
struct CheckStopped {};

} // namespace

extern "C" {

velarc_status velarc_open(const char* path, velarc_archive** archive)
{
    // The handle is handed over even when opening fails, so that velarc_message can say why; the
    // caller then has to close it too. *archive stays NULL only when the handle itself could not
    // be made.
    if (archive == nullptr)
        return VELARC_MISUSE;
    *archive = nullptr;
    try {
        *archive = new velarc_archive;
    } catch (const std::bad_alloc&) {
        // *archive is still NULL here, and velarc_message answers NULL with "out of memory", so
        // the caller gets the right text even without a handle.
        return VELARC_NO_MEMORY;
    }
    velarc_archive& opened = **archive;
    if (path == nullptr) {
        tell_if_possible(&opened.messages, "velarc_open", "a NULL path");
        return VELARC_MISUSE;
    }
    // guarded() takes the path by reference, so although it is not yet set here, a failure after
    // the assignment below is told with it. The assignment is inside because copying the path can
    // run out of memory.
    return guarded(&opened.messages, opened.path, [&] {
        opened.path = path;
        return open_archive(opened);
    });
}

// Also for a handle whose open failed; NULL does nothing. The texts that velarc_message gave live
// in the handle and go with it.
void velarc_close(velarc_archive* archive)
{
    delete archive;
}

const char* velarc_message(const velarc_archive* archive)
{
    // NULL is what velarc_open leaves when there was no memory for a handle, hence this fixed
    // answer.
    if (archive == nullptr)
        return "out of memory";
    // Nothing clears a message on success, so this is worth reading only after a call that failed.
    return archive->messages.last();
}

// Gives the count read at opening; the file is not touched again.
velarc_status velarc_count(velarc_archive* archive, uint32_t* count)
{
    return on_archive(
        archive,
        [&](velarc_archive& opened) {
            *count = opened.count;
            return VELARC_OK;
        },
        count);
}

// The length, too, is the one measured at opening, and the checks of offsets and sizes are made
// against it.
velarc_status velarc_length(velarc_archive* archive, uint64_t* length)
{
    return on_archive(
        archive,
        [&](velarc_archive& opened) {
            *length = opened.length;
            return VELARC_OK;
        },
        length);
}

// Works in two passes: the walk fills each entry and notes who writes each file last, and then the
// entries that lose their file are marked. That takes one walk for the whole directory, where
// velarc_entry_at may need one for each entry.
velarc_status velarc_directory(velarc_archive* archive, velarc_entry* entries, size_t capacity,
                               size_t* needed)
{
    return on_archive(
        archive,
        [&](velarc_archive& opened) {
            *needed = opened.count;
            // NULL entries count as room for 0, so a caller can ask with NULL, read `needed`, and
            // call again with enough room. An archive without entries gives VELARC_OK even then,
            // since 0 < 0 is false.
            if ((entries == nullptr ? 0 : capacity) < opened.count)
                return VELARC_SHORT_BUFFER;
            // Each file's last writer, as check keeps it.
            std::unordered_map<std::string, std::uint32_t> last_writer;
            SharedReader reader{opened};
            DirectoryWalker walker(reader, opened.length, opened.count);
            while (walker.advance()) {
                const Verdict verdict = walker.verdict();
                entries[walker.index()] = entry_value(walker.index(), walker.entry(), verdict);
                // Indexes rise during the walk and a later entry overwrites an earlier one, so
                // each file ends up with its highest index.
                if (names_a_file(verdict))
                    last_writer[file_key(decode_name_field(walker.entry().name))] = walker.index();
            }
            // The entries read before the failure are already in the caller's array, but without
            // their marks.
            if (walker.status() != Status::ok)
                return unread_directory(opened, walker.status());
            // Has to wait for the end of the walk, as only then is the last writer known. If
            // entries 1 and 4 name one file, the map holds 4: entry 1 is marked with kept_from 4,
            // and entry 4 is left alone because it is the last itself.
            for (std::uint32_t index = 0; index < opened.count; ++index) {
                velarc_entry& value = entries[index];
                // at() below throws for a key that is missing, so this test must choose the same
                // entries as the one in the walk did.
                if (!names_a_file(name_verdict(value.name)))
                    continue;
                if (const std::uint32_t last = last_writer.at(file_key(value.name)); last != index)
                    mark_written_again(value, last);
            }
            return VELARC_OK;
        },
        needed);
}

// Can walk the whole directory to look for a later writer; velarc_directory is the cheaper way to
// get all entries.
velarc_status velarc_entry_at(velarc_archive* archive, uint32_t index, velarc_entry* entry)
{
    return on_archive(
        archive, [&](velarc_archive& opened) { return entry_of(opened, index, *entry); }, entry);
}

// Only `needed` has to be given: `buffer` is left out of on_archive's list, and a NULL there goes
// on to copied_text.
velarc_status velarc_entry_messages(velarc_archive* archive, uint32_t index, char* buffer, size_t capacity,
                                    size_t* needed)
{
    return on_archive(
        archive,
        [&](velarc_archive& opened) {
            velarc_entry value;
            std::string text;
            // The entry is worked out anew on each call, so asking for the size and then for the
            // text reads the directory both times.
            velarc_status status = entry_of(opened, index, value);
            if (status == VELARC_OK)
                status = messages_of(opened, value, text);
            return status == VELARC_OK ? copied_text(text, buffer, capacity, needed) : status;
        },
        needed);
}

velarc_status velarc_find(velarc_archive* archive, const char* name, velarc_entry* entry)
{
    return on_archive(
        archive,
        [&](velarc_archive& opened) {
            // on_archive has already turned down a NULL name, so it can be used here without a
            // test.
            if (!code_page_holds(name))
                return name_refused(opened, name);
            // Names are compared by file_key, as in the search for a later writer, so two names
            // match here exactly when they count as one file there.
            const std::string key = file_key(name);
            SharedReader reader{opened};
            DirectoryWalker walker(reader, opened.length, opened.count);
            // The first match in directory order is given, even if a later entry writes the file
            // again: with entries 1 and 4 of one name the answer is entry 1, with kept_from 4.
            // entry_of makes a walk of its own to find that out.
            while (walker.advance())
                if (file_key(decode_name_field(walker.entry().name)) == key)
                    return entry_of(opened, walker.index(), *entry);
            // Comes before "not found", because a walk that broke off has not seen every name.
            if (walker.status() != Status::ok)
                return unread_directory(opened, walker.status());
            return failed(opened, VELARC_NOT_FOUND, "no entry named " + in_quotes(name));
        },
        name, entry);
}

velarc_status velarc_read(velarc_archive* archive, uint32_t index, uint64_t position, void* buffer,
                          size_t capacity, size_t* got)
{
    return on_archive(
        archive,
        [&](velarc_archive& opened) {
            *got = 0;
            DirectoryEntry entry;
            if (const velarc_status status = read_entry(opened, index, entry); status != VELARC_OK)
                return status;
            // Only the place of the data is judged, so an entry with a bad name can still be read.
            const Verdict verdict = data_verdict(entry, opened.length);
            // Refusing these two first is what makes the arithmetic below hold: the data lies
            // within the file, so offset + position cannot pass its end.
            for (const Problem problem : {Problem::offset_out_of_reach, Problem::data_past_end})
                if (verdict.has(problem))
                    return failed(opened, VELARC_REFUSED,
                                  entry_label(index, entry) + ": " +
                                      problem_message(problem, entry, opened.length));
            // A position equal to the size is allowed and reads nothing. For an entry of 10 bytes,
            // position 10 gives VELARC_OK with *got 0, the sign of the end, and 11 gives
            // VELARC_RANGE.
            if (position > entry.size)
                return failed(opened, VELARC_RANGE,
                              entry_label(index, entry) + ": no byte " + std::to_string(position) +
                                  " (it has " + std::to_string(entry.size) + ")");
            // With 100 bytes in the entry, position 90 and a capacity of 64, this is 10. The
            // smaller is taken in 64 bits and is at most `capacity`, so the cast to size_t loses
            // nothing.
            const auto wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(capacity, entry.size - position));
            // Comes before the buffer is tested, so a NULL buffer is fine when there is nothing to
            // copy.
            if (wanted == 0)
                return VELARC_OK;
            if (buffer == nullptr)
                return failed(opened, VELARC_MISUSE, "a NULL buffer");
            SharedReader reader{opened, static_cast<std::int64_t>(entry.offset + position)};
            // *got is set only after the whole piece was read; if the read fails it stays 0,
            // whatever may be in the buffer.
            if (const Status status = file_read(reader, std::span(static_cast<std::byte*>(buffer), wanted));
                status != Status::ok)
                return failed(opened, VELARC_IO_ERROR,
                              entry_label(index, entry) + ": cannot read its data: " + reason(status));
            *got = wanted;
            return VELARC_OK;
        },
        got);
}

// Both `found` and `problems` may be NULL, so neither is passed to on_archive as needed; with both
// NULL only the status tells whether there are problems.
velarc_status velarc_check(velarc_archive* archive, velarc_problem_callback found, void* context,
                           uint64_t* problems)
{
    return on_archive(archive, [&](velarc_archive& opened) {
        // Counts messages, not entries: one entry with two problems adds 2.
        std::uint64_t told = 0;
        const auto tell = [&](const velarc_entry& value, const std::string& message) {
            // Counted before the callback is asked, so the problem at which the caller stops is
            // included. The value and the text belong to this walk, and a callback that wants to
            // keep them has to copy them.
            ++told;
            if (found != nullptr && found(context, &value, message.c_str()) == 0)
                throw CheckStopped{};
        };
        SharedReader reader{opened};
        Status status = Status::ok;
        // CheckStopped must be caught here: if it reached guarded(), its catch for unknown
        // exceptions would make a failure of the caller's wish to stop.
        try {
            status =
                check_archive(reader, opened.length, opened.count,
                              [&](const DirectoryEntry& entry, const Finding& finding) {
                                  velarc_entry value = entry_value(finding.index, entry, finding.verdict);
                                  // Done before the first message is told, so that the callback
                                  // sees the complete value, kept_from included, with each of the
                                  // entry's messages.
                                  if (finding.verdict.has(Problem::written_again))
                                      mark_written_again(value, finding.kept_from);
                                  for (const Problem problem : told_problems())
                                      if (finding.verdict.has(problem))
                                          tell(value, problem_message(problem, entry, opened.length));
                                  if (finding.verdict.has(Problem::written_again))
                                      tell(value, lost_message(finding.kept_from, finding.kept_from_entry));
                              });
        } catch (const CheckStopped&) {
            // A stopped check still gives the number told so far.
            if (problems != nullptr)
                *problems = told;
            return failed(opened, VELARC_CANCELLED, "the check was stopped");
        }
        // Written before the status is looked at, so that a directory that fails midway also gives
        // the number told up to there.
        if (problems != nullptr)
            *problems = told;
        if (status != Status::ok)
            return unread_directory(opened, status);
        // VELARC_PROBLEMS means that the check ran to its end and found something; no message is
        // left on the handle for it.
        return told == 0 ? VELARC_OK : VELARC_PROBLEMS;
    });
}

} // extern "C"
