/* The read side of the C API: opening, the directory, entries and their
 * problems, finding by name, reading bytes (on several threads too) and
 * the check, against archives written byte by byte and velarc's own check. */
#include "harness.h"

#include <pthread.h>

/* Opens archives whose bytes are laid out by hand and checks the statuses, values and message
   texts the read calls give back. Most cases write a fixture into their scratch folder, open it
   through opened, query the handle and close it. Two fixtures serve several cases: three.arc,
   which has no problems, and problems.arc, where six of seven entries have one. The thread cases
   share one handle and check that a message belongs to the thread whose call failed. main must
   store the program's path before run_cases, since check_as_velarc_does runs that program. */
static const char* velarc_program = "";

/* Returns the handle even when the check fails, and the caller closes it. */
static velarc_archive* opened(const char* path)
{
    velarc_archive* archive = NULL;
    CHECK_STATUS(velarc_open(path, &archive), VELARC_OK);
    return archive;
}

/* The directory takes 4 + 3 * 24 = 76 bytes, so the data start at 76, 81 and 91, and the file ends
   at 91. Other cases rely on these numbers and on the sizes 5, 10 and 0. */
static void writes_three(void)
{
    static const struct fixture_entry entries[] = {
        {"readme.txt", "hello"}, {"data.bin", "0123456789"}, {"empty", ""}};
    write_archive("three.arc", entries, 3);
}

static void version_and_status_names(void)
{
    CHECK(strcmp(velarc_version(), PROJECT_VERSION) == 0);
    CHECK_TEXT(velarc_status_name(VELARC_OK), "VELARC_OK");
    CHECK_TEXT(velarc_status_name(VELARC_LOCKED), "VELARC_LOCKED");
    CHECK_TEXT(velarc_status_name(VELARC_IO_ERROR), "VELARC_IO_ERROR");
    /* A number that is no status still gets a name, so the result can be printed without a test
       for NULL. */
    CHECK_TEXT(velarc_status_name(99), "VELARC_UNKNOWN");
}

/* Every open that fails hands back a handle that tells why, and refuses
 * everything else. */
static void failed_opens(void)
{
    /* Too short for the 4 bytes of the count, so the open fails before there is a directory to
       measure. */
    static const unsigned char too_short[] = {1, 0};
    /* A count of 3 with the directory cut inside its second entry. */
    unsigned char cut[4 + 24 + 10] = {3};
    /* The messages are compared whole, numbers included. For cut.arc, a count of 3 needs 4 + 3 *
       24 = 76 bytes, while the file has 4 + 24 + 10 = 38. */
    static const struct {
        const char* path;
        velarc_status status;
        const char* message;
    } cases[] = {
        {"missing.arc", VELARC_NOT_FOUND, "missing.arc: no such file"},
        {"", VELARC_NOT_FOUND, ": no such file"},
        {"folder", VELARC_REFUSED, "folder: a folder, not a file"},
        {"/dev/null", VELARC_REFUSED, "/dev/null: a device, not a file"},
        {"short.arc", VELARC_REFUSED,
         "short.arc: not an ARC archive (2 bytes, fewer than the 4 of its count)"},
        {"cut.arc", VELARC_REFUSED,
         "cut.arc: not an ARC archive, or cut inside its directory (its count, 3, needs a directory of 76 "
         "bytes; the file has 38)"},
    };
    size_t k;
    /* The folder and the two bad files must exist before the loop; missing.arc must not. */
    CHECK(mkdir("folder", 0755) == 0);
    write_file("short.arc", too_short, sizeof too_short);
    write_file("cut.arc", cut, sizeof cut);
    for (k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        velarc_archive* archive = NULL;
        uint32_t count = 0;
        CHECK_STATUS(velarc_open(cases[k].path, &archive), cases[k].status);
        CHECK(archive != NULL);
        CHECK_TEXT(velarc_message(archive), cases[k].message);
        /* The handle of a failed open serves for its message and for closing; asking it for the
           count is misuse. */
        CHECK_STATUS(velarc_count(archive, &count), VELARC_MISUSE);
        /* A failed open still hands over a handle, which has to be closed like any other. */
        velarc_close(archive);
    }
}

static void misuse(void)
{
    velarc_archive* archive;
    velarc_entry entry;
    uint32_t count;
    size_t needed;
    CHECK_STATUS(velarc_open("three.arc", NULL), VELARC_MISUSE);
    /* archive has no value before this call, so the open must store a handle even when it refuses
       the path; the next two calls use it. */
    CHECK_STATUS(velarc_open(NULL, &archive), VELARC_MISUSE);
    CHECK_TEXT(velarc_message(archive), "velarc_open: a NULL path");
    velarc_close(archive);
    CHECK_STATUS(velarc_count(NULL, &count), VELARC_MISUSE);
    /* The message and the close both accept NULL, so a caller can report and clean up without
       testing the handle first. */
    CHECK_TEXT(velarc_message(NULL), "out of memory");
    velarc_close(NULL);

    writes_three();
    archive = opened("three.arc");
    CHECK_STATUS(velarc_count(archive, NULL), VELARC_MISUSE);
    /* The missing needed pointer is the misuse here. A NULL array with capacity 0 is allowed, as
       directory_in_one_call shows. */
    CHECK_STATUS(velarc_directory(archive, NULL, 0, NULL), VELARC_MISUSE);
    CHECK_STATUS(velarc_entry_at(archive, 0, NULL), VELARC_MISUSE);
    CHECK_STATUS(velarc_find(archive, NULL, &entry), VELARC_MISUSE);
    CHECK_STATUS(velarc_entry_messages(archive, 0, NULL, 0, NULL), VELARC_MISUSE);
    /* A NULL buffer is refused because the capacity claims 5 bytes. */
    CHECK_STATUS(velarc_read(archive, 0, 0, NULL, 5, &needed), VELARC_MISUSE);
    velarc_close(archive);
}

static void directory_in_one_call(void)
{
    velarc_entry entries[3];
    velarc_archive* archive;
    uint32_t count = 0;
    uint64_t length = 0;
    size_t needed = 0;
    writes_three();
    archive = opened("three.arc");
    CHECK_STATUS(velarc_count(archive, &count), VELARC_OK);
    CHECK(count == 3);
    CHECK_STATUS(velarc_length(archive, &length), VELARC_OK);
    /* 91 bytes: the count, three directory entries of 24 bytes, and 5 + 10 + 0 bytes of data. */
    CHECK(length == 4 + 3 * 24 + 15);

    /* Asking with no room is how a caller learns the number of entries. The status says the buffer
       is short, but needed is filled in. */
    CHECK_STATUS(velarc_directory(archive, NULL, 0, &needed), VELARC_SHORT_BUFFER);
    CHECK(needed == 3);
    /* A pattern no real index has, so that a partial write by the next call would show. */
    memset(entries, 0x55, sizeof entries);
    CHECK_STATUS(velarc_directory(archive, entries, 2, &needed), VELARC_SHORT_BUFFER);
    CHECK(entries[0].index == 0x55555555u); /* nothing written */
    CHECK_STATUS(velarc_directory(archive, entries, 3, &needed), VELARC_OK);
    CHECK(entries[1].index == 1);
    CHECK_TEXT(entries[0].name, "readme.txt");
    /* The raw field is 16 bytes: the 10 of the name and 6 zeros after it. */
    CHECK(memcmp(entries[0].field, "readme.txt\0\0\0\0\0\0", 16) == 0);
    CHECK(entries[0].offset == 76 && entries[0].size == 5);
    /* 81 is 76 + 5: the second entry's data follow the first's without a gap. */
    CHECK(entries[1].offset == 81 && entries[1].size == 10);
    CHECK(strcmp(entries[2].name, "empty") == 0 && entries[2].size == 0);
    CHECK(entries[0].problems == 0 && entries[1].problems == 0 && entries[2].problems == 0);
    velarc_close(archive);
}

/* The entries of every kind of problem, a name field of 16 bytes without
 * a zero among them, and two names of one file on Windows. */
static void writes_problems(void)
{
    /* Entries 0 and 5 are one file on Windows, which ignores case and drops the final dot. The
       name of index 1 fills its field and is the one entry without a problem. The check cases
       count on the six others, so a change here changes their numbers too. */
    static const struct fixture_entry entries[] = {
        {"Save.dat", "first"}, {"sixteen_bytes_16", "x"}, {"../up", "y"}, {"", "z"},
        {"con.txt", "c"},      {"SAVE.DAT.", "second"},   {"what?", "q"}};
    write_archive("problems.arc", entries, 7);
}

static void entry_problems(void)
{
    /* Rows are in index order, because row k is also compared with directory[k]. Of the two names
       of one file, the earlier is marked as lost, while the later is marked just for its final
       dot. Messages number entries from 1, so index 5 is "entry 6". */
    static const struct {
        uint32_t index;
        uint32_t problems;
        const char* messages;
    } cases[] = {
        {0, VELARC_PROBLEM_WRITTEN_AGAIN,
         "lost: its file keeps the bytes of entry 6 \"SAVE.DAT.\", which writes it later\n"},
        {1, 0, ""},
        {2, VELARC_PROBLEM_NAMES_OTHER_FOLDER, "name holds \"/\", which unpacking refuses\n"},
        {3, VELARC_PROBLEM_EMPTY_NAME, "empty name: no file, unpacking writes the data to standard output\n"},
        {4, VELARC_PROBLEM_WINDOWS_DEVICE, "names a device on Windows, not a file\n"},
        {5, VELARC_PROBLEM_WINDOWS_TRAILING, "name ends with a dot or a blank, which Windows drops\n"},
        {6, VELARC_PROBLEM_WINDOWS_CHARACTER, "name holds \"?\", which Windows refuses in a file name\n"},
    };
    velarc_entry directory[7];
    velarc_archive* archive;
    size_t needed = 0;
    size_t k;
    writes_problems();
    archive = opened("problems.arc");
    CHECK_STATUS(velarc_directory(archive, directory, 7, &needed), VELARC_OK);
    for (k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        velarc_entry entry;
        char messages[200];
        CHECK_STATUS(velarc_entry_at(archive, cases[k].index, &entry), VELARC_OK);
        CHECK(entry.problems == cases[k].problems);
        /* Compares the whole struct, any padding included, so both calls must fill an entry in the
           same way down to its unused bytes. */
        CHECK(memcmp(&entry, &directory[k], sizeof entry) == 0);
        CHECK_STATUS(velarc_entry_messages(archive, cases[k].index, messages, sizeof messages, &needed),
                     VELARC_OK);
        /* needed includes the final zero: an entry without problems needs 1 byte, not 0. */
        CHECK(needed == strlen(cases[k].messages) + 1);
        CHECK_TEXT(messages, cases[k].messages);
    }
    /* kept_from is an index counted from 0, unlike the "entry 6" in the message about the same
       entry. */
    CHECK(directory[0].kept_from == 5);
    CHECK_TEXT(directory[1].name, "sixteen_bytes_16");
    CHECK(memcmp(directory[1].field, "sixteen_bytes_16", 16) == 0);
    {
        char small[10];
        velarc_entry entry;
        /* The text of index 2 needs 41 bytes and small has 10. The full need is still reported, so
           a caller can allocate and ask again. */
        CHECK_STATUS(velarc_entry_messages(archive, 2, small, sizeof small, &needed), VELARC_SHORT_BUFFER);
        CHECK(needed == strlen(cases[2].messages) + 1);
        /* Index 7 is the first one past the end; the message counts from 1 and calls it entry 8. */
        CHECK_STATUS(velarc_entry_at(archive, 7, &entry), VELARC_RANGE);
        CHECK_TEXT(velarc_message(archive), "problems.arc: no entry 8 (it has 7)");
        CHECK_STATUS(velarc_entry_messages(archive, 7, small, sizeof small, &needed), VELARC_RANGE);
    }
    velarc_close(archive);
}

static void find_by_name(void)
{
    /* Finding ignores case and drops dots and blanks at the end, so "Data.Bin. " finds data.bin.
       It does not match on a beginning: "readme" is not readme.txt. An empty name finds nothing
       here. */
    static const struct {
        const char* name;
        velarc_status status;
        uint32_t index;
    } cases[] = {
        {"readme.txt", VELARC_OK, 0}, {"README.TXT", VELARC_OK, 0},    {"Data.Bin. ", VELARC_OK, 1},
        {"empty", VELARC_OK, 2},      {"readme", VELARC_NOT_FOUND, 0}, {"", VELARC_NOT_FOUND, 0},
    };
    velarc_archive* archive;
    size_t k;
    writes_three();
    archive = opened("three.arc");
    for (k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        velarc_entry entry;
        CHECK_STATUS(velarc_find(archive, cases[k].name, &entry), cases[k].status);
        /* The index is compared for names that were found; the 0 in the other rows is a filler. */
        if (cases[k].status == VELARC_OK)
            CHECK(entry.index == cases[k].index);
    }
    CHECK_STATUS(velarc_find(archive, "nothere", &(velarc_entry){0}), VELARC_NOT_FOUND);
    CHECK_TEXT(velarc_message(archive), "three.arc: no entry named \"nothere\"");
    velarc_close(archive);
}

static void read_at_positions(void)
{
    /* For the 10 bytes of data.bin, position 10 is the end and reads nothing with success, while
       11 is out of range. A capacity beyond the end gives what is left: 100 bytes asked at 7 yield
       "789". A capacity of 0 succeeds as well, and index 3 is past the last entry. */
    static const struct {
        uint32_t index;
        uint64_t position;
        size_t capacity;
        velarc_status status;
        const char* bytes;
    } cases[] = {
        {1, 0, 10, VELARC_OK, "0123456789"},
        {1, 3, 4, VELARC_OK, "3456"},
        {1, 7, 100, VELARC_OK, "789"},
        {1, 10, 5, VELARC_OK, ""},
        {1, 11, 5, VELARC_RANGE, ""},
        {2, 0, 5, VELARC_OK, ""},
        {0, 0, 0, VELARC_OK, ""},
        {3, 0, 5, VELARC_RANGE, ""},
    };
    velarc_archive* archive;
    size_t k;
    writes_three();
    archive = opened("three.arc");
    for (k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        char buffer[100];
        /* Starts at a wrong value, so a failed read has to set it to 0 for the check below to
           hold. */
        size_t got = 99;
        CHECK_STATUS(velarc_read(archive, cases[k].index, cases[k].position, buffer, cases[k].capacity, &got),
                     cases[k].status);
        CHECK(got == strlen(cases[k].bytes));
        CHECK(memcmp(buffer, cases[k].bytes, got) == 0);
    }
    {
        char buffer[4];
        size_t got = 0;
        CHECK_STATUS(velarc_read(archive, 1, 11, buffer, sizeof buffer, &got), VELARC_RANGE);
        /* The entry is counted from 1 in the message, the byte from 0. */
        CHECK_TEXT(velarc_message(archive), "three.arc: entry 2 \"data.bin\": no byte 11 (it has 10)");
    }
    velarc_close(archive);
}

/* An entry whose data run past the archive's end is refused, not read short. */
static void read_past_the_archive(void)
{
    /* 31 bytes in all: the count of 1, one directory entry, and 3 bytes of data. */
    unsigned char bytes[4 + 24 + 3] = {1};
    velarc_archive* archive;
    char buffer[8];
    size_t got = 0;
    velarc_entry entry;
    memcpy(bytes + 4, "cut.bin", 7);
    /* The entry starts at 4, so its offset field is at 4 + 16 = 20 and its size field at 4 + 20 =
       24. Data of 8 bytes from 28 would end at 36, past the file's 31. */
    put_u32(bytes + 20, 28);
    put_u32(bytes + 24, 8);
    write_file("cut.arc", bytes, sizeof bytes);
    archive = opened("cut.arc");
    /* The open and the directory still work; the entry carries the problem, and the read is what
       gets refused. */
    CHECK_STATUS(velarc_entry_at(archive, 0, &entry), VELARC_OK);
    CHECK(entry.problems == VELARC_PROBLEM_DATA_PAST_END);
    CHECK_STATUS(velarc_read(archive, 0, 0, buffer, sizeof buffer, &got), VELARC_REFUSED);
    /* None of the 3 bytes that do exist are handed out. */
    CHECK(got == 0);
    CHECK_TEXT(velarc_message(archive),
               "cut.arc: entry 1 \"cut.bin\": data end at byte 36, past the archive's end at 31");
    velarc_close(archive);
}

/* One for each thread. Errors are counted in wrong and checked after the join, because the
   harness's failure count is a plain int that threads must not raise at the same time. */
struct reader_work {
    velarc_archive* archive;
    unsigned seed;
    int wrong;
};

/* Mixes good and failing reads on the shared handle and counts wrong answers. Seed and round
   choose the entry and a position from 0 to 4, inside both texts: seed 3 in round 0 gives index 1
   and position 21 % 5 = 1, so 9 bytes, "123456789", are expected. The buffer of 16 holds either
   text, so a short read counts as wrong. */
static void* read_many(void* argument)
{
    struct reader_work* work = argument;
    static const char* const contents[] = {"hello", "0123456789"};
    unsigned round;
    for (round = 0; round < 2000; ++round) {
        const uint32_t index = (work->seed + round) % 2;
        const uint64_t position = (work->seed * 7 + round) % 5;
        char buffer[16];
        size_t got = 0;
        velarc_entry entry;
        if (velarc_read(work->archive, index, position, buffer, sizeof buffer, &got) != VELARC_OK ||
            got != strlen(contents[index]) - position || memcmp(buffer, contents[index] + position, got) != 0)
            ++work->wrong;
        if (velarc_entry_at(work->archive, index, &entry) != VELARC_OK || entry.index != index)
            ++work->wrong;
        /* Byte 20 is past both entries, so this read fails in each round, and the message must be
           there for the same thread to read while others are reading too. */
        if (velarc_read(work->archive, index, 20, buffer, sizeof buffer, &got) != VELARC_RANGE ||
            strstr(velarc_message(work->archive), "no byte 20") == NULL)
            ++work->wrong;
    }
    return NULL;
}

static void threads_share_a_handle(void)
{
    /* An enum constant, because the arrays below need a size known when compiling. */
    enum { threads = 8 };
    pthread_t thread[threads];
    struct reader_work work[threads];
    velarc_archive* archive;
    unsigned k;
    writes_three();
    archive = opened("three.arc");
    for (k = 0; k < threads; ++k) {
        work[k].archive = archive;
        /* Neighbouring seeds start on different entries, so the threads do not all read the same
           one in step. */
        work[k].seed = k;
        work[k].wrong = 0;
        CHECK(pthread_create(&thread[k], NULL, read_many, &work[k]) == 0);
    }
    for (k = 0; k < threads; ++k) {
        /* Joined before wrong is read and before the handle is closed, as the threads use both
           until they end. */
        CHECK(pthread_join(thread[k], NULL) == 0);
        CHECK(work[k].wrong == 0);
    }
    CHECK_TEXT(velarc_message(archive), ""); /* this thread's own: none failed */
    velarc_close(archive);
}

/* Leaves a message behind in its own thread: byte 20 is past the 5 bytes of "hello". The status
   does not matter here. */
static void* fail_a_read(void* argument)
{
    char buffer[4];
    size_t got = 0;
    velarc_read(argument, 0, 20, buffer, sizeof buffer, &got);
    return NULL;
}

/* Hands the message out as the thread's result, so the text is read after the thread has ended and
   must still be valid then. The cast drops the const that a thread's result type has no place for. */
static void* ask_the_message(void* argument)
{
    return (void*)velarc_message(argument);
}

/* A thread that starts after another ended, where the system may give it the
 * ended one's stack and thread storage, has no message of the ended one's. */
static void new_threads_have_no_message(void)
{
    velarc_archive* archive;
    int round;
    writes_three();
    archive = opened("three.arc");
    /* Repeated because reuse of the ended thread's storage is up to the system and may not happen
       in a given round. */
    for (round = 0; round < 20; ++round) {
        pthread_t failing;
        pthread_t asking;
        void* message = NULL;
        CHECK(pthread_create(&failing, NULL, fail_a_read, archive) == 0);
        /* The failing thread must have ended before the next is created, or its storage could not
           be reused. */
        CHECK(pthread_join(failing, NULL) == 0);
        CHECK(pthread_create(&asking, NULL, ask_the_message, archive) == 0);
        CHECK(pthread_join(asking, &message) == 0);
        /* No message is an empty string, not NULL. */
        CHECK(message != NULL && strcmp(message, "") == 0);
    }
    velarc_close(archive);
}

/* stop_after is the number of the call that returns 0; with 0 the check runs to its end. */
struct heard {
    char lines[1000];
    int stop_after;
    int calls;
};

/* Appends one line in the form the program prints, with the entry counted from 1, and returns 0 to
   stop the check. snprintf gets the room that is left and ends the text inside it, so a text too
   long is cut. */
static int hear_problem(void* context, const velarc_entry* entry, const char* message)
{
    struct heard* heard = context;
    size_t used = strlen(heard->lines);
    snprintf(heard->lines + used, sizeof heard->lines - used, "entry %u \"%s\": %s\n",
             (unsigned)entry->index + 1, entry->name, message);
    return ++heard->calls != heard->stop_after;
}

/* The same lines as `velarc check` prints, from the same archive. */
static void check_as_velarc_does(void)
{
    struct heard heard = {{0}, 0, 0};
    velarc_archive* archive;
    uint64_t problems = 0;
    char command[4200];
    char printed[1000] = {0};
    size_t used = 0;
    FILE* check;
    writes_problems();
    archive = opened("problems.arc");
    CHECK_STATUS(velarc_check(archive, hear_problem, &heard, &problems), VELARC_PROBLEMS);
    /* Six problems from seven entries: sixteen_bytes_16 has none. */
    CHECK(problems == 6);

    /* Both streams are read together, so the lines are compared whichever one the program prints
       them to. */
    snprintf(command, sizeof command, "'%s' check problems.arc 2>&1", velarc_program);
    check = popen(command, "r");
    CHECK(check != NULL);
    if (check != NULL) {
        used = fread(printed, 1, sizeof printed - 1, check);
        /* Finding problems must also show in the program's exit status. */
        CHECK(pclose(check) != 0);
    }
    printed[used] = '\0';
    CHECK_TEXT(heard.lines, printed);
    velarc_close(archive);
}

static void check_outcomes(void)
{
    /* Set to stop at the second problem. The same struct serves both archives, which works because
       the check of three.arc makes no call and leaves calls at 0. */
    struct heard heard = {{0}, 2, 0};
    velarc_archive* archive;
    uint64_t problems = 0;
    writes_three();
    archive = opened("three.arc");
    CHECK_STATUS(velarc_check(archive, hear_problem, &heard, &problems), VELARC_OK);
    CHECK(problems == 0 && heard.calls == 0);
    velarc_close(archive);

    writes_problems();
    archive = opened("problems.arc");
    /* Without a callback the check still counts all the problems. */
    CHECK_STATUS(velarc_check(archive, NULL, NULL, &problems), VELARC_PROBLEMS);
    CHECK(problems == 6);
    CHECK_STATUS(velarc_check(archive, hear_problem, &heard, &problems), VELARC_CANCELLED);
    /* After a stop, problems holds the number reported so far, the one that stopped it included:
       2, not 6. */
    CHECK(heard.calls == 2 && problems == 2);
    CHECK_TEXT(velarc_message(archive), "problems.arc: the check was stopped");
    velarc_close(archive);
}

int main(int argc, char** argv)
{
    static const struct test_case cases[] = {
        {"version_and_status_names", version_and_status_names},
        {"failed_opens", failed_opens},
        {"misuse", misuse},
        {"directory_in_one_call", directory_in_one_call},
        {"entry_problems", entry_problems},
        {"find_by_name", find_by_name},
        {"read_at_positions", read_at_positions},
        {"read_past_the_archive", read_past_the_archive},
        {"threads_share_a_handle", threads_share_a_handle},
        {"new_threads_have_no_message", new_threads_have_no_message},
        {"check_as_velarc_does", check_as_velarc_does},
        {"check_outcomes", check_outcomes},
    };
    /* The path is required even though a single case uses it, so the program is not started
       without it. */
    if (argc != 2) {
        fprintf(stderr, "usage: %s VELARC\n", argv[0]);
        return 2;
    }
    velarc_program = argv[1];
    return run_cases(cases, sizeof cases / sizeof cases[0]);
}
