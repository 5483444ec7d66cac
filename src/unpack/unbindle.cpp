// unbindle: writes every entry of an archive into a file of the entry's name
// in the current folder.
#include "unpack/unbindle.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/directory_codec.h"
#include "archive/directory_entry.h"
#include "archive/directory_walker.h"
#include "archive/verdict.h"
#include "platform/byte_file.h"
#include "platform/command_line.h"
#include "platform/console.h"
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

// The entries that writers may be ahead of the main thread, the largest
// entry that a writer copies (the game's own limit), and the pieces of the
// archive that it reads: small, so that the writers' buffers add little to
// the memory, yet enough for the many small entries that lie in one piece.
constexpr std::size_t writers_window = 64;
constexpr std::uint32_t largest_written_beside = 276004;
constexpr std::size_t writers_piece = std::size_t{64} << 10;

// An entry's file, made by a writer beside the main thread.
struct Writing {
    std::string name;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    Status status = Status::ok; // of the writer's work; file_exists: none made
    bool made = false;          // the file exists, also when the writer failed later
};

// Writers beside the main thread create and fill the files of the entries
// ahead of it, each created only where no file has the name, while the main
// thread prints the progress lines and does every check in its turn. Nothing
// the main thread does with files runs beside them: an entry that a writer
// cannot do (a name that exists, a failure, an entry of standard output or a
// large one) ends them, and the main thread does it and the rest alone, as
// one thread would find them. Ending them removes every file that they made
// for an entry that the main thread has not reached, so the folder then holds
// what one thread leaves; they never take an entry that is refused, nor one
// after it.
class Writers {
  public:
    Writers(ByteFile& archive, unsigned threads)
        : archive_(archive), slots_(writers_window), buffers_(threads), pieces_(threads),
          crew_(threads, writers_window, [this](std::size_t job, unsigned worker) { write(job, worker); })
    {
    }
    bool ready() const { return archive_.open() && crew_.workers() > 0; }

    // Offers the entries after `index` (the current one) that its piece of the
    // directory holds, up to the first that no writer may take.
    void offer_ahead(const DirectoryWalker<ByteFile>& directory, std::size_t index)
    {
        const auto ahead = directory.ahead();
        const std::size_t end = std::min(index + 1 + ahead.size(), index + writers_window - 1);
        for (; offered_ < end; ++offered_) {
            const DirectoryEntry& entry = offered_ == index ? directory.entry() : ahead[offered_ - index - 1];
            Writing& slot = slots_[offered_ % writers_window];
            slot = {decode_name_field(entry.name), entry.offset, entry.size};
            if (slot.name.empty() || entry.size > largest_written_beside ||
                refused(directory.verdict_of(entry)))
                break;
        }
        crew_.offer(offered_);
    }

    // Whether entry `index` is done: its file made whole by a writer. Else
    // the writers have ended, and the entry is the main thread's.
    bool done(std::size_t index)
    {
        if (index < offered_) {
            crew_.await(index);
            const Writing& slot = slots_[index % writers_window];
            if (slot.status == Status::ok) {
                reached_ = index + 1;
                return true;
            }
        }
        end();
        return false;
    }

    // Stops the writers and removes the files that they made for the entries
    // from the one that the main thread is at on.
    void end()
    {
        crew_.stop();
        for (std::size_t job = reached_; job < crew_.started(); ++job)
            if (const Writing& slot = slots_[job % writers_window]; slot.made)
                remove_made_file(slot.name);
    }

  private:
    void write(std::size_t job, unsigned worker)
    {
        Writing& slot = slots_[job % writers_window];
        // Left untouched until used, so that an idle writer's costs no memory.
        std::unique_ptr<std::byte[]>& buffer = buffers_[worker];
        if (!buffer) {
            buffer.reset(new std::byte[writers_piece]);
            pieces_[worker].buffer = std::span(buffer.get(), writers_piece);
        }
        slot.status = archive_.write_new_file(slot.name, slot.offset, slot.size, pieces_[worker], slot.made);
    }

    SharedReading archive_;
    std::vector<Writing> slots_;
    std::vector<std::unique_ptr<std::byte[]>> buffers_; // one per writer
    std::vector<HeldPiece> pieces_;                     // of the archive, in each writer's buffer
    WorkAhead crew_;
    std::size_t offered_ = 0; // the entries below it are offered
    std::size_t reached_ = 0; // the entries below it have their files for good
};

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

    std::optional<Writers> writers;
    if (const unsigned threads = tool_threads(); threads > 1 && directory.held() > 1) {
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
            writers->offer_ahead(directory, directory.index());
        const std::string_view name_field(entry.name.data(), entry.name.size());
        console_write_number(static_cast<std::int64_t>(position));
        console_write(" ");
        console_write_name(name_field);
        console_end_line();
        check(0x00402070);
        if (writers) {
            if (writers->done(directory.index())) {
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
