// The C API over the fuzzer's bytes as an archive file: open, every entry
// alone and in the whole directory, each entry's messages and bytes, and
// the check. The entries alone must be those of the directory, each sound
// entry must read whole, and the check must tell as many problems as the
// entries' messages hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "require.h"
#include "velarc.h"

namespace {

// The random number in the name keeps fuzzing processes that run side by side from overwriting
// each other's archive.
std::string scratch_archive()
{
    std::random_device random;
    return (std::filesystem::temp_directory_path() /
            ("velarc-capi-fuzz-" + std::to_string(random()) + ".arc"))
        .string();
}

const std::string archive_path = scratch_archive();

// Defined after archive_path, so it is destroyed before it and the path is still alive here. A
// broken property ends in abort, which runs no static destructors, so the file then stays on disk.
struct Removed {
    ~Removed() { std::filesystem::remove(archive_path); }
} removed_at_exit;

std::size_t lines(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The entry's messages, in a buffer of the size that the first call tells.
std::string messages_of(velarc_archive* archive, std::uint32_t index)
{
    std::size_t needed = 0;
    // The size told includes the terminating zero, so even an entry without messages needs one
    // byte and a buffer of 0 is too short.
    require(velarc_entry_messages(archive, index, nullptr, 0, &needed) == VELARC_SHORT_BUFFER,
            "no size for an entry's messages");
    std::string text(needed, '\0');
    require(velarc_entry_messages(archive, index, text.data(), text.size(), &needed) == VELARC_OK,
            "an entry's messages in a buffer of the size told");
    text.resize(needed - 1);
    return text;
}

// Only these two problems make a read refuse; an entry with any other problem must still give its
// bytes.
constexpr std::uint32_t data_problems = VELARC_PROBLEM_OFFSET_OUT_OF_REACH | VELARC_PROBLEM_DATA_PAST_END;

void read_whole(velarc_archive* archive, const velarc_entry& entry)
{
    // One byte of room beyond a small entry shows that the read stops at the entry's end: size 10
    // gets a buffer of 11 and must read 10. The cap bounds memory when a few input bytes claim a
    // huge size: 100000 gets 65537, filled whole.
    std::vector<char> bytes(std::min<std::uint32_t>(entry.size, 1U << 16U) + 1);
    std::size_t got = 0;
    const velarc_status status = velarc_read(archive, entry.index, 0, bytes.data(), bytes.size(), &got);
    if ((entry.problems & data_problems) != 0) {
        require(status == VELARC_REFUSED, "an entry's data out of reach, and read");
        return;
    }
    require(status == VELARC_OK, "a sound entry's data unread");
    require(got == std::min<std::size_t>(entry.size, bytes.size()), "a sound entry read short");
    // Widened before adding, since a size of 0xFFFFFFFF plus 1 would wrap to offset 0 in 32 bits.
    require(velarc_read(archive, entry.index, std::uint64_t{entry.size} + 1, bytes.data(), 1, &got) ==
                VELARC_RANGE,
            "a read past an entry's end");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before velarc_open reads it.
    std::ofstream(archive_path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    velarc_archive* archive = nullptr;
    const velarc_status opened = velarc_open(archive_path.c_str(), &archive);
    // A refused open gives a handle too: it carries the message and must be closed.
    require(archive != nullptr, "no handle from an open");
    if (opened != VELARC_OK) {
        require(opened == VELARC_REFUSED, "an archive file refused otherwise than as no archive");
        require(*velarc_message(archive) != '\0', "a refused open without its message");
        velarc_close(archive);
        return 0;
    }
    std::uint32_t count = 0;
    require(velarc_count(archive, &count) == VELARC_OK, "no count");
    std::vector<velarc_entry> directory(count);
    std::size_t needed = 0;
    require(velarc_directory(archive, directory.data(), directory.size(), &needed) == VELARC_OK &&
                needed == count,
            "no directory");
    std::size_t told = 0;
    for (std::uint32_t index = 0; index < count; ++index) {
        velarc_entry entry;
        require(velarc_entry_at(archive, index, &entry) == VELARC_OK, "an entry unread");
        // Compares the whole struct, so also the bytes after the name's end.
        require(std::memcmp(&entry, &directory[index], sizeof entry) == 0, "an entry unlike its directory's");
        const std::string messages = messages_of(archive, index);
        require(messages.empty() == (entry.problems == 0), "an entry's messages unlike its problems");
        told += lines(messages);
        read_whole(archive, entry);
    }
    velarc_entry found;
    // Entry 0 must win even when later entries share its name; a later entry could be hidden by an
    // earlier one, so only the first is looked up.
    if (count > 0 && directory[0].name[0] != '\0')
        require(velarc_find(archive, directory[0].name, &found) == VELARC_OK && found.index == 0,
                "the first entry not found by its name");
    std::uint64_t problems = 0;
    const velarc_status checked = velarc_check(archive, nullptr, nullptr, &problems);
    require(checked == (problems == 0 ? VELARC_OK : VELARC_PROBLEMS), "a check's status unlike its count");
    // Each problem is one line of messages: entries with 2, 0 and 1 lines require a count of 3.
    require(problems == told, "the check tells other problems than the entries");
    velarc_close(archive);
    return 0;
}
