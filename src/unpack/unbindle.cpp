// unbindle: writes every entry of an archive into a file of the entry's name
// in the current folder.
#include "unpack/unbindle.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "archive/directory_codec.h"
#include "archive/directory_entry.h"
#include "archive/directory_walker.h"
#include "archive/verdict.h"
#include "platform/byte_file.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/entry_writers.h"
#include "platform/run.h"
#include "platform/work_ahead.h"

namespace {

// What unbindle refuses before it creates an entry's file, in the order it
// asks, with the status and the place of each refusal. Data that the archive
// does not hold fail as their positioning or their read would, but before
// the file is created, so that an existing file of the name keeps its bytes.
struct Refusal {
    Problem problem;
    Status status;
    std::uint32_t place;
};
constexpr std::array refusals = {
    Refusal{Problem::names_other_folder, Status::invalid_filename, 0x00402080},
    // Creating such a file would cut the archive while it is being read.
    Refusal{Problem::reaches_archive, Status::sharing_violation, 0x00402090},
    Refusal{Problem::offset_out_of_reach, Status::position_out_of_range, 0x004020C0},
    Refusal{Problem::data_past_end, Status::short_read, 0x004020D0},
};

bool refused(const Verdict& verdict)
{
    return std::any_of(refusals.begin(), refusals.end(),
                       [&](const Refusal& refusal) { return verdict.has(refusal.problem); });
}

// Offers writers the entries from the current one on that its piece of the
// directory holds, up to the first that no writer may take: one of standard
// output, a large one, or one that is refused, so that they never work past
// an entry where the run may end, or one of the file of an entry that they
// may still be writing, so that the later's bytes are written after the
// earlier's into one file, as one thread writes them. The job of each entry
// is its index.
void offer_ahead(EntryWriters& writers, const DirectoryWalker<ByteFile>& directory)
{
    const std::size_t index = directory.index();
    const auto ahead = directory.ahead();
    for (std::size_t next = writers.offered(); next <= index + ahead.size() && writers.room(index); ++next) {
        const DirectoryEntry& entry = next == index ? directory.entry() : ahead[next - index - 1];
        std::string name = decode_name_field(entry.name);
        if (name.empty() || entry.size > EntryWriters::largest || refused(directory.verdict_of(entry)))
            break;
        std::string key = file_key(name);
        if (writers.holds(key))
            break;
        writers.offer(std::move(name), std::move(key), entry.offset, entry.size);
    }
    writers.start();
}

} // namespace

int unbindle_main(int argc, char** argv)
{
    start_run(argv[0]);
    console_write("ARC unpacker for Velmoran      TIQ");
    console_end_line();
    io_check(0x00402010);

    ByteFile archive_file;
    file_bind(archive_file, command_line_argument_1(argc, argv));
    file_open_existing(archive_file);
    io_check(0x00402020);
    // Refuses standard input that cannot be positioned, before it is read.
    file_seek(archive_file, 0);
    io_check(0x00402030);
    const std::int64_t archive_length = file_length(archive_file);
    io_check(0x00402038);
    std::uint32_t entry_count = 0;
    read_count(archive_file, entry_count);
    io_check(0x00402040);

    // A directory that the archive cannot hold ends the run before any file
    // is created, without reading it, whatever count it claims.
    DirectoryWalker directory(archive_file, static_cast<std::uint64_t>(archive_length), entry_count);
    if (!directory.whole())
        io_fail(Status::short_read);
    io_check(0x00402050);

    // Writers make the files of the entries ahead while the main thread goes
    // through them in order; an entry that they do not make (a name that
    // exists, a failure) ends them, and the main thread does it and the rest
    // alone, as one thread would find them. Progress lines that go to the
    // file system of the files would find it fuller than one thread leaves
    // it: then the main thread does all.
    std::optional<EntryWriters> writers;
    if (const unsigned threads = tool_threads();
        threads > 1 && directory.held() > 1 && !standard_output_shares_volume(".")) {
        writers.emplace(archive_file, threads - 1);
        if (!writers->ready())
            writers.reset();
    }
    // A failure ends the writers first, and with them their files ahead.
    const auto check = [&](std::uint32_t place) {
        if (io_status() != Status::ok && writers)
            writers->end();
        io_check(place);
    };

    // Where the archive stands before each entry: after the directory, then
    // where the last entry's data ended.
    std::uint64_t position = first_data_offset(entry_count);
    while (directory.advance()) {
        const DirectoryEntry& entry = directory.entry();
        if (writers)
            offer_ahead(*writers, directory);
        const std::string_view name_field(entry.name.data(), entry.name.size());
        console_write_number(static_cast<std::int64_t>(position));
        console_write(" ");
        console_write_name(name_field);
        console_end_line();
        check(0x00402070);
        if (writers) {
            if (writers->take(directory.index()) == EntryWriters::Turn::made) {
                position = std::uint64_t{entry.offset} + entry.size;
                continue;
            }
            writers.reset();
        }

        const std::string name = decode_name_field(entry.name);
        Verdict verdict = directory.verdict();
        // A file made anew cannot be the archive: the name needs asking only
        // when no file could be made of it, and only once the refusals before
        // that question have passed. None is made for an entry that is
        // refused, so that an existing file of the name keeps its bytes.
        ByteFile output_file;
        file_bind(output_file, name);
        const bool made_new = !refused(verdict) && file_create_new(output_file) == Status::ok;
        for (const Refusal& refusal : refusals) {
            if (refusal.problem == Problem::reaches_archive && !made_new && !name.empty() &&
                file_reaches(name, archive_file))
                verdict.add(Problem::reaches_archive);
            if (verdict.has(refusal.problem))
                io_fail(refusal.status);
            check(refusal.place);
        }

        if (!made_new)
            file_create_plain(output_file);
        check(0x004020A0);
        // Refuses standard output that cannot be positioned (an empty name).
        file_seek(output_file, 0);
        check(0x004020B0);

        file_seek(archive_file, entry.offset);
        check(0x004020C0);
        const CopyResult copied = file_copy(archive_file, output_file, entry.size);
        check(copied.reading ? 0x004020D0 : 0x004020E0);
        file_close(output_file);
        check(0x004020F0);
        position = std::uint64_t{entry.offset} + entry.size;
    }
    // A piece of the directory that could not be read.
    check(0x00402050);
    writers.reset();

    file_close(archive_file);
    io_check(0x00402100);
    end_run(0);
}
