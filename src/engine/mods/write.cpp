#include "engine/mods/write.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "archive/directory_codec.h"
#include "archive/directory_writer.h"
#include "archive/layout.h"
#include "engine/progress.h"
#include "engine/reporting.h"
#include "platform/folder.h"
#include "platform/work_beside.h"

namespace {

constexpr std::size_t buffer_size = std::size_t{1} << 18;

// What a ForwardFile's write gives: whether its bytes went out.
enum class Sent : std::uint8_t { ok, failed };

// A new archive's hashing output as the byte file that the directory writer
// writes through, with the directory first: `write` sends bytes on and tells
// of a failure itself.
template <typename Write> struct ForwardFile {
    explicit ForwardFile(Write send) : write(std::move(send)) {}
    Write write;
};

template <typename Write> Sent file_write(ForwardFile<Write>& file, std::span<const std::byte> bytes)
{
    return file.write(bytes) ? Sent::ok : Sent::failed;
}

// The hash takes the bytes in order: there is no going back.
template <typename Write> Sent file_seek(ForwardFile<Write>& /*file*/, std::int64_t /*position*/)
{
    return Sent::failed;
}

// The new archive goes out through two stages of this size in turn: while
// one is written and the next filled, a thread beside hashes the one before,
// so that the hashing costs next to no time of its own.
constexpr std::size_t stage_size = std::size_t{1} << 19;

struct Stage {
    std::unique_ptr<std::byte[]> bytes{new std::byte[stage_size]};
    std::size_t filled = 0;
    // The pieces of it that the base's hash takes too, in order.
    std::vector<std::pair<std::size_t, std::size_t>> of_base;
};

// The new archive and its hash, and the base's hash up to where it has been read.
struct Writing {
    Writing(const GameWrite& to, Events& told, ProgressCount& counted)
        : game(to), events(told), count(counted)
    {
    }
    const GameWrite& game;
    Events& events;
    ProgressCount& count;
    Sha256 written;
    std::array<Stage, 2> stages;
    std::size_t current = 0;
    std::optional<WorkBeside> hashing; // of the other stage
    bool hash_base = false;
    Sha256 base_hash;
    std::uint64_t base_hashed = 0; // the base's bytes before this are hashed, or in a stage
    ArchiveFile mod;               // the mod whose copy is open
    std::uint32_t open_mod = from_base;
};

// Writes the current stage out and hands it to the hashing beside, once the one before is hashed.
bool send_stage(Writing& writing)
{
    Stage& stage = writing.stages[writing.current];
    writing.hashing.reset();
    writing.hashing.emplace([&writing, &stage] {
        writing.written.update(std::span(stage.bytes.get(), stage.filled));
        for (const auto& [at, length] : stage.of_base)
            writing.base_hash.update(std::span(stage.bytes.get() + at, length));
    });
    const Status status = file_write(writing.game.out, std::span(stage.bytes.get(), stage.filled));
    writing.current = 1 - writing.current;
    writing.stages[writing.current].filled = 0;
    writing.stages[writing.current].of_base.clear();
    if (status != Status::ok) {
        writing.events.message(writing.game.target, "cannot write the new archive: " + reason(status));
        writing.events.message(writing.game.target, "nothing was changed");
        return false;
    }
    return true;
}

// Room in the current stage, sent first when it is full.
bool room(Writing& writing, std::span<std::byte>& free)
{
    if (writing.stages[writing.current].filled == stage_size && !send_stage(writing))
        return false;
    Stage& stage = writing.stages[writing.current];
    free = std::span(stage.bytes.get() + stage.filled, stage_size - stage.filled);
    return true;
}

bool write_out(Writing& writing, std::span<const std::byte> bytes)
{
    while (!bytes.empty()) {
        std::span<std::byte> free;
        if (!room(writing, free))
            return false;
        const std::size_t length = std::min(free.size(), bytes.size());
        std::copy_n(bytes.begin(), length, free.begin());
        writing.stages[writing.current].filled += length;
        bytes = bytes.subspan(length);
    }
    return true;
}

// Takes the base's bytes up to `end` into its hash, reading what no copy read.
bool hash_base_to(Writing& writing, std::uint64_t end)
{
    if (!writing.hash_base || writing.base_hashed >= end)
        return true;
    // The base's bytes in the stages go into its hash first.
    if (!send_stage(writing))
        return false;
    writing.hashing.reset();
    Status status = Status::ok;
    if (!hash_piece(writing.game.base.file, writing.base_hashed, end - writing.base_hashed, writing.base_hash,
                    status, nullptr, &writing.count)) {
        if (!writing.count.cancelled())
            report_unreadable(writing.events, writing.game.base.name, status);
        return false;
    }
    writing.base_hashed = end;
    return true;
}

// Copies `size` bytes at `offset` of `from` to the new archive.
bool copy_bytes(Writing& writing, ArchiveFile& from, std::uint64_t offset, std::uint64_t size)
{
    const bool base = &from == &writing.game.base;
    if (size == 0 || (base && !hash_base_to(writing, offset)))
        return true;
    Status status = file_seek(from.file, static_cast<std::int64_t>(offset));
    for (std::uint64_t done = 0; status == Status::ok && done < size;) {
        std::span<std::byte> free;
        if (!room(writing, free))
            return false;
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, free.size()));
        if ((status = file_read(from.file, free.first(length))) != Status::ok)
            break;
        Stage& stage = writing.stages[writing.current];
        const std::uint64_t at = offset + done;
        if (base && writing.hash_base && writing.base_hashed >= at && writing.base_hashed < at + length) {
            const auto skipped = static_cast<std::size_t>(writing.base_hashed - at);
            stage.of_base.emplace_back(stage.filled + skipped, length - skipped);
            writing.base_hashed = at + length;
        }
        stage.filled += length;
        if (!writing.count.advance(length))
            return false;
        done += length;
    }
    if (status != Status::ok) {
        report_unreadable(writing.events, from.name, status);
        return false;
    }
    return true;
}

// The source of a planned entry's bytes: the base, or the copy of its mod,
// which takes the place of the one open before.
ArchiveFile* source_of(Writing& writing, EntryOrigin origin)
{
    if (origin.mod == from_base)
        return &writing.game.base;
    if (writing.open_mod != origin.mod) {
        file_close(writing.mod.file);
        writing.open_mod = from_base;
        if (!open_archive(writing.events, writing.game.mods[origin.mod]->path, writing.mod))
            return nullptr;
        writing.open_mod = origin.mod;
    }
    return &writing.mod;
}

std::uint32_t size_of(const GameWrite& game, EntryOrigin origin)
{
    return origin.mod == from_base ? game.base_entries[origin.entry].size
                                   : game.mods[origin.mod]->entries[origin.entry].size;
}

std::uint32_t offset_of(const GameWrite& game, EntryOrigin origin)
{
    return origin.mod == from_base ? game.base_entries[origin.entry].offset
                                   : game.mods[origin.mod]->entries[origin.entry].offset;
}

// The count and the directory, each entry's data laid after the one before.
bool write_directory(Writing& writing)
{
    const GameWrite& game = writing.game;
    const std::vector<PlannedEntry>& planned = game.plan.directory;
    std::uint64_t data_size = 0;
    for (const PlannedEntry& entry : planned)
        data_size += size_of(game, entry.bytes);
    if (!archive_fits(planned.size(), data_size)) {
        writing.events.message(game.target, too_large_message);
        return false;
    }
    ForwardFile out([&writing](std::span<const std::byte> bytes) { return write_out(writing, bytes); });
    DirectoryWriter directory(out, static_cast<std::uint32_t>(planned.size()));
    bool written = directory.begin(DataOrder::after_directory) == Sent::ok;
    for (std::size_t k = 0; written && k < planned.size(); ++k)
        written = directory.add(planned[k].field, size_of(game, planned[k].bytes)) == Sent::ok;
    return written && directory.finish() == Sent::ok;
}

bool write_all(Writing& writing)
{
    const GameWrite& game = writing.game;
    if (game.mods.empty())
        return copy_bytes(writing, game.base, 0, game.base.length) && send_stage(writing);
    if (!write_directory(writing))
        return false;
    for (const PlannedEntry& entry : game.plan.directory) {
        if (!writing.count.entry(decode_name_field(entry.field)))
            return false;
        ArchiveFile* from = source_of(writing, entry.bytes);
        if (from == nullptr ||
            !copy_bytes(writing, *from, offset_of(game, entry.bytes), size_of(game, entry.bytes)))
            return false;
    }
    file_close(writing.mod.file);
    return hash_base_to(writing, game.base.length) && send_stage(writing);
}

// The bytes that the writing reads: those copied, and those of the base that
// only its hash reads.
std::uint64_t bytes_read(const GameWrite& write, bool hash_base)
{
    if (write.mods.empty())
        return write.base.length;
    std::uint64_t copied = 0;
    std::uint64_t from_base_copied = 0;
    for (const PlannedEntry& entry : write.plan.directory) {
        copied += size_of(write, entry.bytes);
        from_base_copied += entry.bytes.mod == from_base ? size_of(write, entry.bytes) : 0;
    }
    return copied + (hash_base ? write.base.length - std::min(write.base.length, from_base_copied) : 0);
}

} // namespace

Outcome write_game(Events& events, const GameWrite& write, FileSum& written, std::optional<FileSum>* base_sum)
{
    const bool hash_base = base_sum != nullptr && !write.mods.empty();
    ProgressCount count(events, write.quiet ? 0 : bytes_read(write, hash_base));
    Writing writing(write, events, count);
    writing.hash_base = hash_base;
    const bool done = write_all(writing);
    writing.hashing.reset();
    file_close(writing.mod.file);
    if (count.cancelled())
        return Outcome::cancelled;
    if (!done)
        return Outcome::problems;
    const std::int64_t length = file_position(write.out);
    written = {static_cast<std::uint64_t>(length), writing.written.finish()};
    if (base_sum != nullptr)
        *base_sum = write.mods.empty() ? written : FileSum{write.base.length, writing.base_hash.finish()};
    return Outcome::ok;
}

bool write_mod_copy(Events& events, ModSource& mod, ByteFile& out, const std::string& target, FileSum& sum)
{
    ArchiveFile source;
    if (!mod.folder && !open_archive(events, mod.path, source))
        return false;
    Sha256 whole;
    const auto put = [&](std::span<const std::byte> bytes) {
        if (const Status status = file_write(out, bytes); status != Status::ok) {
            events.message(target, "cannot write it: " + reason(status));
            return false;
        }
        whole.update(bytes);
        return true;
    };
    const auto count = static_cast<std::uint32_t>(mod.entries.size());
    if (!mod.folder && source.count != count)
        return false;
    ForwardFile hashed(put);
    DirectoryWriter directory(hashed, count);
    // Where each entry's data go in the copy, which the mod's entries then tell.
    std::vector<std::uint32_t> copied_at(count);
    bool written = directory.begin(DataOrder::after_directory) == Sent::ok;
    // The directory as the mod names its entries: read again, or its files' names.
    const auto add = [&](std::size_t k, const NameField& field) {
        copied_at[k] = static_cast<std::uint32_t>(directory.data_end());
        written = written && directory.add(field, mod.entries[k].size) == Sent::ok;
        return written;
    };
    if (mod.folder) {
        for (std::size_t k = 0; k < count && written; ++k)
            add(k, encode_name_field(path_name(mod.files[k])));
    } else if (!walk_entries(events, source, [&](std::uint32_t index, const DirectoryEntry& entry) {
                   return add(index, entry.name);
               })) {
        return false;
    }
    if (!written || directory.finish() != Sent::ok)
        return false;
    const std::unique_ptr<std::byte[]> buffer(new std::byte[buffer_size]);
    for (std::size_t k = 0; k < count; ++k) {
        ModEntry& entry = mod.entries[k];
        ByteFile file;
        ByteFile& from = mod.folder ? file : source.file;
        const std::string& name = mod.folder ? mod.files[k] : mod.path;
        file_bind(file, name);
        Status status = mod.folder ? file_open_for_reading(file) : Status::ok;
        if (status == Status::ok)
            status = file_seek(from, entry.offset);
        Sha256 entry_sha;
        for (std::uint64_t done = 0; status == Status::ok && done < entry.size;) {
            const auto length =
                static_cast<std::size_t>(std::min<std::uint64_t>(entry.size - done, buffer_size));
            const std::span<std::byte> bytes(buffer.get(), length);
            if ((status = file_read(from, bytes)) != Status::ok)
                break;
            entry_sha.update(bytes);
            if (!put(bytes))
                return false;
            done += length;
        }
        if (status != Status::ok) {
            report_unreadable(events, name, status);
            return false;
        }
        // What was planned is what is kept.
        if (entry_hash(entry_sha.finish()) != entry.hash) {
            events.message(name, "changed while velarc read it; nothing was changed");
            return false;
        }
        entry.offset = copied_at[k];
    }
    sum = {directory.data_end(), whole.finish()};
    return true;
}
