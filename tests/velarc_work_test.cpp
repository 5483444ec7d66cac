// Unit tests of velarc's work without its command line: the writer's and
// the transaction's failures in velarc's own words, each made through the
// backend's failure table, and the reading of LIST files from bytes.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "archive_bytes.h"
#include "engine/archive_writer.h"
#include "engine/change.h"
#include "engine/path_list.h"
#include "engine/reporting.h"
#include "platform/internal/injected_failure.h"
#include "test_files.h"
#include "velarc/printer.h"

namespace {

using sys::Call;

// Standard error, caught while the object lives.
class CaughtErrors {
  public:
    // rdbuf with an argument returns the buffer it replaces, so one call starts the catching and
    // keeps what the destructor must put back.
    CaughtErrors() : old_(std::cerr.rdbuf(caught_.rdbuf())) {}
    // The destructor's body runs before the members go, so std::cerr never points at a buffer that
    // is already destroyed.
    ~CaughtErrors() { std::cerr.rdbuf(old_); }
    CaughtErrors(const CaughtErrors&) = delete;
    CaughtErrors& operator=(const CaughtErrors&) = delete;
    std::string text() const { return caught_.str(); }

  private:
    // Must stay declared before old_: members are initialised in declaration order, and old_'s
    // initialiser already uses this stream's buffer.
    std::ostringstream caught_;
    std::streambuf* old_;
};

// One row of the failure table: the nth call of one kind fails with status, and errors is what
// velarc must then print.
struct WriterFault {
    const char* label;
    Call call;
    // Counted from 1 within one kind of call: the first write is the one told as the count, the
    // second the one told as the directory.
    int nth;
    Status status;
    // Whether the old archive is kept as game.arc.bak. It decides what the first rename_over is:
    // the new archive moving into place without a backup, the old one moving aside with it.
    bool backup;
    std::string errors; // after "velarc: game.arc: ", game.arc standing for its path
};

// Each row gets a fresh folder and tries to replace the second entry of a two-entry archive while
// one backend call fails. The message must match exactly, the archive must keep its bytes, and the
// folder must hold the same names as before, so no lock file or backup stays behind.
TEST(VelarcWork, EveryFailureOfAChangeIsToldAndLeavesTheArchiveAsItWas)
{
    const std::string why = reason(Status::device_error);
    const WriterFault faults[] = {
        {"another velarc", Call::create_new, 1, Status::file_exists, false,
         "another velarc is changing it, or one was stopped (game.arc.lock exists, holding the unfinished "
         "new "
         "archive; remove it if no velarc is running)\n"},
        {"the lock", Call::create_new, 1, Status::device_error, false, "cannot lock it: " + why + "\n"},
        {"the count", Call::write, 1, Status::device_error, false,
         "cannot write the new archive: " + why + "\nvelarc: game.arc: nothing was changed\n"},
        {"the directory", Call::write, 2, Status::device_error, false,
         "cannot write the new archive: " + why + "\nvelarc: game.arc: nothing was changed\n"},
        {"the flush", Call::flush, 1, Status::device_error, false,
         "cannot flush the new archive to disk: " + why + "\nvelarc: game.arc: nothing was changed\n"},
        {"the rename", Call::rename_over, 1, Status::device_error, false,
         "cannot put the new archive in its place: " + why + "\nvelarc: game.arc: nothing was changed\n"},
        {"the backup", Call::rename_over, 1, Status::device_error, true,
         "cannot keep the old archive as game.arc.bak: " + why + "\nvelarc: game.arc: nothing was changed\n"},
    };
    for (const WriterFault& fault : faults) {
        SCOPED_TRACE(fault.label);
        ScratchFolder folder;
        const std::string old = packed({{"one.txt", "abc"}, {"two.dat", "hello"}});
        write_file(folder / "game.arc", old);
        write_file(folder / "new.bin", "new bytes");
        const std::string archive = (folder / "game.arc").string();
        const std::vector<std::string> before = names_in(folder.path());
        // Set after the folder is laid out and just before the change begins, so that the first
        // failing call belongs to the change.
        sys::fail_call(fault.call, fault.nth, fault.status);
        std::string errors;
        bool done = false;
        {
            const CaughtErrors caught;
            Printer printer(true);
            Change change;
            // When the change cannot begin, the body is skipped and done stays false, as the row
            // expects.
            if (change_begin(printer, change, archive) == Outcome::ok) {
                ArchiveFile source;
                ASSERT_TRUE(open_archive(printer, archive, source, change_target(change)));
                std::vector<NewEntry> entries;
                ASSERT_TRUE(walk_entries(printer, source, [&](std::uint32_t, const DirectoryEntry& entry) {
                    entries.push_back(kept_entry(entry));
                    return true;
                }));
                // Entry 0 stays a copy from the old archive and entry 1 keeps its name but takes
                // its bytes from new.bin, so the plan uses both kinds of source.
                entries[1] = file_entry(entries[1].name, (folder / "new.bin").string());
                ArchiveFile* const sources[] = {&source};
                done = write_change(printer, change, sources, entries, {fault.backup, true}) == Outcome::ok;
            }
            errors = caught.text();
        }
        // A count of 0 with ok ends the injected failure, so that it cannot reach the next row or
        // a later test.
        sys::fail_call(fault.call, 0, Status::ok);
        EXPECT_FALSE(done);
        // The messages name the archive as it was given: here by its whole path.
        std::string expected = "velarc: game.arc: " + fault.errors;
        // The path put in ends in "game.arc" itself, so the search must go on behind it or it
        // would find the same name forever. The first hit is at 8, after "velarc: ", and the next
        // search starts at 8 plus the path's length. The backup row has three hits; game.arc.bak
        // becomes the path with .bak after it.
        for (std::size_t at = 0; (at = expected.find("game.arc", at)) != std::string::npos;
             at += archive.size())
            expected.replace(at, 8, archive);
        EXPECT_EQ(errors, expected);
        EXPECT_EQ(read_file(folder / "game.arc"), old);
        // Compared once the block above has ended, so the Change object is already destroyed and
        // has had its chance to tidy up.
        EXPECT_EQ(names_in(folder.path()), before);
    }
}

// One plan takes entries from several archives and files at once.
TEST(VelarcWork, APlanTakesEntriesFromSeveralArchivesAndFiles)
{
    ScratchFolder folder;
    write_file(folder / "base.arc", packed({{"a.txt", "base a"}, {"b.txt", "base b"}}));
    write_file(folder / "mod.arc", packed({{"b.txt", "mod b"}}));
    write_file(folder / "c.txt", "file c");
    ArchiveFile base;
    ArchiveFile mod;
    Printer printer(true);
    Change change;
    ASSERT_EQ(change_begin(printer, change, (folder / "base.arc").string()), Outcome::ok);
    // The archive being changed is read through change_target, while mod.arc, which is only read,
    // is opened by its plain path.
    ASSERT_TRUE(open_archive(printer, "base.arc", base, change_target(change)));
    ASSERT_TRUE(open_archive(printer, "mod.arc", mod, (folder / "mod.arc").string()));
    std::vector<DirectoryEntry> base_entries;
    std::vector<DirectoryEntry> mod_entries;
    walk_entries(printer, base, [&](std::uint32_t, const DirectoryEntry& entry) {
        base_entries.push_back(entry);
        return true;
    });
    walk_entries(printer, mod, [&](std::uint32_t, const DirectoryEntry& entry) {
        mod_entries.push_back(entry);
        return true;
    });
    // The number given to kept_entry is the index in sources below: 0 is base and 1 is mod. So
    // b.txt comes out as "mod b", and base's own b.txt is dropped because no entry of the plan
    // names it.
    const std::vector<NewEntry> entries = {
        kept_entry(base_entries[0], 0), kept_entry(mod_entries[0], 1),
        file_entry(encode_name_field("c.txt"), (folder / "c.txt").string())};
    ArchiveFile* const sources[] = {&base, &mod};
    ASSERT_EQ(write_change(printer, change, sources, entries, {false, true}), Outcome::ok);
    EXPECT_EQ(read_file(folder / "base.arc"),
              packed({{"a.txt", "base a"}, {"b.txt", "mod b"}, {"c.txt", "file c"}}));
    // Neither a lock file nor a backup is left, since the backup option is false here.
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"base.arc", "c.txt", "mod.arc"}));
}

TEST(VelarcWork, ListLinesFromBytes)
{
    struct Case {
        std::string text;
        bool read;
        std::vector<std::string> lines;
        std::string errors;
    };
    const Case cases[] = {
        {"", true, {}, ""},
        {"a\n\nb", true, {"a", "", "b"}, ""},
        {"\xef\xbb\xbf"
         "a\r\nb\r\n",
         true,
         {"a", "b"},
         ""},
        {std::string("\xff\xfe"
                     "a\0\n\0",
                     6),
         true,
         {"a"},
         ""},
        {std::string("\xfe\xff\0a\0\r\0\n\0b", 10), true, {"a", "b"}, ""},
        {std::string("\xff\xfe"
                     "a",
                     3),
         false,
         {},
         "velarc: l: UTF-16 text of an odd number of bytes\n"},
        {"a\rb\nc\r",
         false,
         {},
         "velarc: l: line 1 holds a CR that ends no line\n"
         "velarc: l: line 2 holds a CR that ends no line\n"},
        {std::string("a\n\0", 3), false, {}, "velarc: l: line 2 holds a NUL byte\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(shown_name(test.text));
        std::vector<std::string> lines;
        std::string errors;
        bool read = false;
        {
            const CaughtErrors caught;
            Printer printer(true);
            read = read_path_lines(printer, test.text, "l", lines);
            errors = caught.text();
        }
        EXPECT_EQ(read, test.read);
        EXPECT_EQ(errors, test.errors);
        // After a refused text only the result and the messages are checked; what lines then holds
        // is left open.
        if (test.read) {
            EXPECT_EQ(lines, test.lines);
        }
    }
}

} // namespace
