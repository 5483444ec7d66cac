// bindle: packs the files that a wildcard pattern matches into "archive.arc".
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "archive/directory_codec.h"
#include "archive/directory_entry.h"
#include "archive/layout.h"
#include "platform/byte_file.h"
#include "platform/console.h"
#include "platform/file_jobs.h"
#include "platform/file_search.h"
#include "platform/name_text.h"
#include "platform/run.h"
#include "platform/work_ahead.h"

namespace {

const std::string archive_name = "archive.arc";

// How far readers may be ahead of the main thread: in files, and in the bytes
// that they hold for it. A larger file than the game's own limit the main
// thread copies itself.
constexpr std::size_t readers_window = 64;
constexpr std::size_t readers_bytes = std::size_t{1} << 20;
constexpr std::uint64_t largest_read_ahead = 276004;
// How many files before its read a file is opened, with a hint to the system
// to read it into its cache: from the disk, the reads of files so far apart
// run side by side, beyond what the ring's bytes hold. Only files from a size
// on, where the disk's wait is long enough to pay for it.
constexpr std::size_t opened_before = 16;
constexpr std::uint64_t opened_from = std::uint64_t{128} << 10;

// On Windows a name that the code page cannot hold names no file that the
// tool can open, as the game's tools name files by the code page: its turn
// fails as a missing file's does, and no other file's bytes stand for it.
bool openable(const FoundFile& file)
{
    return code_page_holds(file.name);
}

bool opened_ahead(const FoundFile& file)
{
    return openable(file) && file.size >= opened_from && file.size <= largest_read_ahead;
}

// The ring's size: no more than the files of one window hold, with the end
// of the ring that one of them may leave unused, so that small files touch
// few of its pages; at most readers_bytes.
std::size_t ring_size(const std::vector<FoundFile>& files)
{
    const auto read_ahead = [&](std::size_t k) {
        return files[k].size <= largest_read_ahead ? files[k].size : 0;
    };
    std::uint64_t in_window = 0;
    std::uint64_t most = 0;
    std::uint64_t largest = 0;
    for (std::size_t k = 0; k < files.size(); ++k) {
        in_window += read_ahead(k);
        if (k >= readers_window)
            in_window -= read_ahead(k - readers_window);
        most = std::max(most, in_window);
        largest = std::max(largest, read_ahead(k));
    }
    return static_cast<std::size_t>(std::min<std::uint64_t>(readers_bytes, most + largest));
}

// A file read whole by a reader, into the ring of bytes.
struct Reading {
    std::size_t begin = 0; // in the ring
    std::size_t size = 0;
    std::size_t held = 0; // of the ring, with what was left at its end before the file
    Status status = Status::ok;
};

// Files read whole that follow one another in the ring, from the one whose
// turn has come: they go to the archive in one write.
struct Run {
    std::span<const std::byte> bytes;
    std::size_t files = 0;
};

// Readers ahead of the main thread open and read the next files whole, as
// the main thread would, into a ring of bytes that the main thread writes to
// the archive from, strictly in order. A file that a reader cannot open or
// read whole, or that is too large for it, ends them: the main thread then
// opens and copies it and the rest itself, and meets the failure in its own
// turn, after the file's progress line.
//
// The reader of file j also opens file j + opened_before ahead, where it is
// large enough, and such a file is offered only once that reader is done, so
// that its read finds it opened or opens it itself, never both. An opened
// file's place is free again once its read is done: the window holds no job
// of the file that last had the place.
class Readers {
  public:
    Readers(const FoundFiles& found, unsigned threads, bool joined)
        : found_(found), joined_(joined), ring_bytes_(ring_size(found.files)),
          ring_(new std::byte[ring_bytes_]), slots_(readers_window),
          opened_(readers_window + opened_before, -1),
          crew_(threads, readers_window, [this](std::size_t job, unsigned /*worker*/) { read(job); })
    {
    }
    ~Readers()
    {
        crew_.stop();
        for (const std::intptr_t opened : opened_)
            if (opened != -1)
                close_file_ahead(opened);
    }
    Readers(const Readers&) = delete;
    Readers& operator=(const Readers&) = delete;
    bool ready() const { return crew_.workers() > 0; }

    // Offers the files after `index`, the current one, while they fit.
    void offer_ahead(std::size_t index)
    {
        const std::size_t end = std::min(found_.files.size(), index + readers_window - 1);
        for (; offered_ < end; ++offered_) {
            const std::uint64_t size = found_.files[offered_].size;
            if (size > largest_read_ahead)
                break;
            if (offered_ >= opened_before && opened_ahead(found_.files[offered_]) &&
                !crew_.done(offered_ - opened_before))
                break;
            Reading slot{next_byte_, static_cast<std::size_t>(size), static_cast<std::size_t>(size)};
            if (slot.begin + slot.size > ring_bytes_) {
                slot.held += ring_bytes_ - slot.begin;
                slot.begin = 0;
            }
            if (held_ + slot.held > ring_bytes_)
                break;
            held_ += slot.held;
            next_byte_ = slot.begin + slot.size;
            slots_[offered_ % readers_window] = slot;
        }
        crew_.offer(offered_);
    }

    // File `index`, read whole by a reader, with the files after it that
    // readers have read whole already and that follow it in the ring, where
    // files may be joined; none when the readers have ended, and the file is
    // the main thread's.
    std::optional<Run> run_from(std::size_t index)
    {
        if (index < offered_) {
            crew_.await(index);
            if (const Reading& first = slots_[index % readers_window]; first.status == Status::ok) {
                Run run{std::span<const std::byte>(ring_.get() + first.begin, first.size), 1};
                for (std::size_t next = index + 1; joined_ && next < offered_ && crew_.done(next); ++next) {
                    const Reading& slot = slots_[next % readers_window];
                    if (slot.status != Status::ok || slot.begin != first.begin + run.bytes.size())
                        break;
                    crew_.await(next);
                    run.bytes = std::span(run.bytes.data(), run.bytes.size() + slot.size);
                    ++run.files;
                }
                return run;
            }
        }
        crew_.stop();
        return std::nullopt;
    }

    // The main thread has written file `index`: its bytes are free again.
    void written(std::size_t index) { held_ -= slots_[index % readers_window].held; }

  private:
    void read(std::size_t job)
    {
        if (const std::size_t ahead = job + opened_before;
            ahead < found_.files.size() && opened_ahead(found_.files[ahead]))
            opened_[ahead % opened_.size()] = open_file_ahead(path(ahead));
        Reading& slot = slots_[job % readers_window];
        if (!openable(found_.files[job])) {
            slot.status = Status::file_not_found;
            return;
        }
        const auto bytes = std::span(ring_.get() + slot.begin, slot.size);
        std::intptr_t& opened = opened_[job % opened_.size()];
        slot.status = opened != -1 ? read_file_ahead(std::exchange(opened, -1), bytes, output_)
                                   : read_file_ahead(path(job), bytes, output_);
    }

    std::string path(std::size_t file) const { return found_.folder + found_.files[file].name; }

    const FoundFiles& found_;
    bool joined_; // files may go to the archive in runs
    // A file that takes the progress lines is read in the main thread's turn.
    StandardOutputFile output_;
    std::size_t ring_bytes_;
    std::unique_ptr<std::byte[]> ring_;
    std::vector<Reading> slots_;
    std::vector<std::intptr_t> opened_; // by file, in turn: the files opened ahead, -1 for none
    WorkAhead crew_;
    std::size_t offered_ = 0;   // the files below it are offered
    std::size_t next_byte_ = 0; // where the next file's bytes go in the ring
    std::size_t held_ = 0;      // the ring's bytes that offered files hold
};

// The directory of the files, written in pieces, so that a large one takes
// little memory.
void write_directory(ByteFile& archive, const std::vector<FoundFile>& files)
{
    constexpr std::size_t piece_entries = 1024;
    std::vector<DirectoryEntry> piece(std::min(files.size(), piece_entries));
    std::uint64_t offset = first_data_offset(files.size());
    for (std::size_t k = 0; k < files.size() && io_status() == Status::ok; k += piece.size()) {
        const auto some = std::span(piece).first(std::min(piece.size(), files.size() - k));
        for (std::size_t n = 0; n < some.size(); ++n)
            some[n] = {encode_name_field(code_page_name(files[k + n].name)), 0,
                       static_cast<std::uint32_t>(files[k + n].size)};
        offset = lay_out(some, offset);
        write_entries(archive, some);
    }
}

void write_progress_line(std::int64_t position, const std::string& name)
{
    console_write_number(position);
    console_write(" ");
    console_write_name(code_page_name(name));
    console_end_line();
}

} // namespace

int main(int /*argc*/, char** argv)
{
    start_run(argv[0]);
    console_write("ARC packer for Velmoran      TIQ");
    console_end_line();
    io_check(0x00401010);
    console_write("Enter shablon :");
    console_show_on_terminal();
    io_check(0x00401020);
    const std::string pattern = console_read_line();
    io_check(0x00401030);

    // One search gives the count, the directory and the data alike, so they
    // agree even if the folder changes meanwhile. An earlier archive.arc is
    // never packed into the new one.
    const unsigned threads = tool_threads();
    const FoundFiles found = find_files(pattern, archive_name, threads);
    const std::vector<FoundFile>& matches = found.files;
    if (matches.empty())
        end_run(0);

    std::uint64_t data_size = 0;
    for (const FoundFile& match : matches)
        data_size += match.size;
    // The unpack tool must reach every byte of it.
    if (!archive_fits(matches.size(), data_size))
        io_fail(Status::file_too_large);
    io_check(0x00401040);

    ByteFile archive_file;
    file_bind(archive_file, archive_name);
    file_create(archive_file);
    io_check(0x00401050);
    // Refuses a device or a pipe in the archive's place before a byte goes to it.
    file_seek(archive_file, 0);
    io_check(0x00401060);
    write_count(archive_file, static_cast<std::uint32_t>(matches.size()));
    io_check(0x00401070);
    write_directory(archive_file, matches);
    io_check(0x00401080);

    std::optional<Readers> readers;
    if (threads > 1 && matches.size() > 1) {
        // Progress lines that go into the archive itself, or into a file
        // whose room the archive takes, must go there in one thread's order
        // among the files' bytes: one write for each file.
        readers.emplace(found, threads - 1, !standard_output_shares_volume(archive_name));
        if (!readers->ready())
            readers.reset();
    }
    // A failure stops the readers before the run ends.
    const auto check = [&](std::uint32_t place) {
        if (io_status() != Status::ok)
            readers.reset();
        io_check(place);
    };

    for (std::size_t k = 0; k < matches.size();) {
        if (readers)
            readers->offer_ahead(k);
        const std::int64_t position = file_position(archive_file);
        check(0x00401090);
        if (readers) {
            if (const auto run = readers->run_from(k)) {
                // One write for the run, then its files' progress lines, each
                // as if its file's bytes had followed it: the first file that
                // the write did not take whole meets the write's failure after
                // its line, and a line that fails cuts the archive back to
                // where its file begins.
                std::size_t taken = 0;
                const Status written = file_write_joined(archive_file, run->bytes, taken);
                std::int64_t at = position;
                for (const std::size_t end = k + run->files; k < end; ++k) {
                    write_progress_line(at, matches[k].name);
                    if (io_status() != Status::ok)
                        file_cut(archive_file, at);
                    check(0x004010A0);
                    at += static_cast<std::int64_t>(matches[k].size);
                    if (written != Status::ok && at > position + static_cast<std::int64_t>(taken))
                        io_fail(written);
                    check(0x004010D0);
                    readers->written(k);
                }
                continue;
            }
            readers.reset();
        }

        const FoundFile& match = matches[k];
        write_progress_line(position, match.name);
        check(0x004010A0);
        ByteFile input_file;
        file_bind(input_file, found.folder + match.name);
        if (openable(match))
            file_open_existing(input_file);
        else
            io_fail(Status::file_not_found);
        check(0x004010B0);
        const CopyResult copied = file_copy(input_file, archive_file, match.size);
        check(copied.reading ? 0x004010C0 : 0x004010D0);
        file_close(input_file);
        check(0x004010E0);
        ++k;
    }
    readers.reset();

    file_close(archive_file);
    io_check(0x004010F0);
    end_run(0);
}
