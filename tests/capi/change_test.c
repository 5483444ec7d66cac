/* A change as a transaction through the C API: its edits checked at once,
 * its archive the same as velarc's commands write one after the other, its
 * lock refused to a second change, and an abort or a cancel leaving
 * everything as it was. */
#include "harness.h"

#include <errno.h>
#include <sys/stat.h>
#include <sys/wait.h>

/* Set by main before the first case runs; run_velarc and printed_by_velarc need it. */
static const char* velarc_program = "";

/* Order and sizes appear in expected messages, such as entry 3 "c.txt" (counted from 1) and
   "updated a.txt: 5 -> 13 bytes", so a change here has to be made there too. */
static const struct fixture_entry game_entries[] = {
    {"a.txt", "alpha"},
    {"b.txt", "bravo!"},
    {"c.txt", "charlie"},
};

static void write_game(const char* path)
{
    write_archive(path, game_entries, 3);
}

/* Runs `velarc ARGUMENTS`, its messages dropped; its exit code. */
static int run_velarc(const char* arguments)
{
    char command[4200];
    int status;
    /* The quotes keep a program path with blanks in one piece. The arguments stand bare, so the
       shell splits them at blanks. */
    snprintf(command, sizeof command, "'%s' %s >/dev/null 2>&1", velarc_program, arguments);
    status = system(command);
    /* A program ended by a signal gives -1, which no exit code equals. */
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/* A NULL from file_bytes for either file makes them unequal, so two files that could not be read
   do not pass as the same. */
static int same_bytes(const char* first, const char* second)
{
    size_t first_size = 0;
    size_t second_size = 0;
    char* first_bytes = file_bytes(first, &first_size);
    char* second_bytes = file_bytes(second, &second_size);
    int same = first_bytes != NULL && second_bytes != NULL && first_size == second_size &&
               memcmp(first_bytes, second_bytes, first_size) == 0;
    free(first_bytes);
    free(second_bytes);
    return same;
}

/* When the source cannot be read, the check fails and nothing is written to the target. */
static void copy_file(const char* from, const char* to)
{
    size_t size = 0;
    char* bytes = file_bytes(from, &size);
    CHECK(bytes != NULL);
    if (bytes != NULL)
        write_file(to, bytes, size);
    free(bytes);
}

/* What `velarc ARGUMENTS` writes to standard output. */
static void printed_by_velarc(const char* arguments, char* printed, size_t room)
{
    char command[4200];
    FILE* run;
    size_t used = 0;
    snprintf(command, sizeof command, "'%s' %s 2>/dev/null", velarc_program, arguments);
    run = popen(command, "r");
    CHECK(run != NULL);
    if (run != NULL) {
        /* One byte is kept for the closing zero, and output beyond the room is cut. If the program
           could not be started, `used` is still 0 and the text is empty. The exit code is not
           looked at, so the callers judge by the text. */
        used = fread(printed, 1, room - 1, run);
        pclose(run);
    }
    printed[used] = '\0';
}

/* A folder that is there already will do; files in it stay. */
static void make_folder(const char* path)
{
    CHECK(mkdir(path, 0755) == 0 || errno == EEXIST);
}

/* The output told, end to end. */
struct heard {
    char output[4000];
    size_t used;
};

static void hear_output(void* context, const char* text, size_t length)
{
    struct heard* heard = context;
    /* The strict comparison keeps a byte for the closing zero. A piece that does not fit is
       dropped whole, so the text never ends in half a piece. */
    if (heard->used + length < sizeof heard->output) {
        memcpy(heard->output + heard->used, text, length);
        heard->used += length;
    }
    heard->output[heard->used] = '\0';
}

/* The events point to `heard`, which must live as long as they are used. It is emptied here, so
   that each call starts a new record, and the callbacks not set are NULL. */
static velarc_events hearing(struct heard* heard)
{
    velarc_events events;
    memset(&events, 0, sizeof events);
    memset(heard, 0, sizeof *heard);
    events.context = heard;
    events.output = hear_output;
    return events;
}

/* The caller ends the change with a commit or an abort and does not use the handle after that. */
static velarc_change* begun(const char* archive, int mode)
{
    velarc_change* change = NULL;
    CHECK_STATUS(velarc_change_begin(archive, mode, NULL, &change), VELARC_OK);
    return change;
}

/* Each sequence of edits against the velarc commands that make the same edits. */
static void edits_equal_the_commands_in_order(void)
{
    velarc_change* change;
    write_file("d.txt", "delta", 5);
    write_file("long.txt", "a longer charlie", 16);

    /* Renames alone keep every entry's data in place, a gap too. */
    write_game("renamed.arc");
    {
        size_t size = 0;
        char* bytes = file_bytes("renamed.arc", &size);
        /* Three bytes behind the last data that belong to no entry; both results must agree on
           them. */
        char* with_gap = malloc(size + 3);
        CHECK(bytes != NULL && with_gap != NULL);
        if (bytes != NULL && with_gap != NULL) {
            memcpy(with_gap, bytes, size);
            memcpy(with_gap + size, "end", 3);
            write_file("renamed.arc", with_gap, size + 3);
        }
        free(bytes);
        free(with_gap);
    }
    /* Copied after the gap is added and before the change begins, so that both archives start out
       equal. */
    copy_file("renamed.arc", "renamed-by-velarc.arc");
    change = begun("renamed.arc", VELARC_CHANGE_EDIT);
    /* An entry is found in any letter case: A.TXT is a.txt. */
    CHECK_STATUS(velarc_change_rename(change, "A.TXT", "first.txt"), VELARC_OK);
    CHECK_STATUS(velarc_change_rename(change, "c.txt", "third.txt"), VELARC_OK);
    CHECK_STATUS(velarc_change_commit(change, NULL), VELARC_OK);
    /* Two runs, each writing the archive, must give the same bytes as the two edits of one commit. */
    CHECK(run_velarc("rename renamed-by-velarc.arc A.TXT first.txt") == 0);
    CHECK(run_velarc("rename renamed-by-velarc.arc c.txt third.txt") == 0);
    CHECK(same_bytes("renamed.arc", "renamed-by-velarc.arc"));

    /* Every kind of edit, one after another. */
    write_game("edited.arc");
    write_game("edited-by-velarc.arc");
    change = begun("edited.arc", VELARC_CHANGE_EDIT);
    CHECK_STATUS(velarc_change_rename(change, "a.txt", "first.txt"), VELARC_OK);
    /* With NULL for the name the entry takes the file's own, as `velarc add` does without --as. */
    CHECK_STATUS(velarc_change_add_file(change, "d.txt", NULL), VELARC_OK);
    CHECK_STATUS(velarc_change_remove(change, "b.txt"), VELARC_OK);
    CHECK_STATUS(velarc_change_replace_file(change, "C.TXT", "long.txt"), VELARC_OK);
    /* The same file a second time needs another name, as entry d.txt exists by now. The next edit
       renames that entry, which is there only through this change: each edit works on the result
       of those before it. */
    CHECK_STATUS(velarc_change_add_file(change, "d.txt", "again.txt"), VELARC_OK);
    CHECK_STATUS(velarc_change_rename(change, "d.txt", "fourth.txt"), VELARC_OK);
    CHECK_STATUS(velarc_change_commit(change, NULL), VELARC_OK);
    CHECK(run_velarc("rename edited-by-velarc.arc a.txt first.txt") == 0);
    CHECK(run_velarc("add edited-by-velarc.arc d.txt") == 0);
    CHECK(run_velarc("remove edited-by-velarc.arc b.txt") == 0);
    CHECK(run_velarc("replace edited-by-velarc.arc C.TXT long.txt") == 0);
    CHECK(run_velarc("add edited-by-velarc.arc d.txt --as again.txt") == 0);
    CHECK(run_velarc("rename edited-by-velarc.arc d.txt fourth.txt") == 0);
    CHECK(same_bytes("edited.arc", "edited-by-velarc.arc"));
    CHECK(!file_exists("edited.arc.lock"));

    /* A new archive of files, as velarc create makes it. */
    change = begun("new.arc", VELARC_CHANGE_CREATE);
    /* The order of the adds is the order of the entries, so it has to match the order of the files
       given to velarc create below. */
    CHECK_STATUS(velarc_change_add_file(change, "d.txt", NULL), VELARC_OK);
    CHECK_STATUS(velarc_change_add_file(change, "long.txt", NULL), VELARC_OK);
    CHECK_STATUS(velarc_change_commit(change, NULL), VELARC_OK);
    CHECK(run_velarc("create new-by-velarc.arc d.txt long.txt") == 0);
    CHECK(same_bytes("new.arc", "new-by-velarc.arc"));
}

/* Bytes in memory are entries as files of those bytes are. */
static void bytes_entries(void)
{
    velarc_change* change;
    write_game("game.arc");
    write_game("game-by-velarc.arc");
    /* These files serve the commands alone; the change gets the same bytes from memory. */
    write_file("e.txt", "echo", 4);
    write_file("b.txt", "BRAVO", 5);
    write_file("nothing.txt", "", 0);
    change = begun("game.arc", VELARC_CHANGE_EDIT);
    CHECK_STATUS(velarc_change_add_bytes(change, "e.txt", "echo", 4), VELARC_OK);
    /* NULL is allowed for the bytes when their number is 0, and gives an entry like that of the
       empty file. */
    CHECK_STATUS(velarc_change_add_bytes(change, "nothing.txt", NULL, 0), VELARC_OK);
    CHECK_STATUS(velarc_change_replace_bytes(change, "b.txt", "BRAVO", 5), VELARC_OK);
    CHECK_STATUS(velarc_change_commit(change, NULL), VELARC_OK);
    CHECK(run_velarc("add game-by-velarc.arc e.txt nothing.txt") == 0);
    CHECK(run_velarc("replace game-by-velarc.arc b.txt b.txt") == 0);
    CHECK(same_bytes("game.arc", "game-by-velarc.arc"));
}

/* A create with no edit writes the empty archive; a create over a file is refused. */
static void creates(void)
{
    /* A count of 0 with nothing after it: the whole of an archive without entries. */
    static const char empty[4] = {0, 0, 0, 0};
    velarc_change* change = NULL;
    size_t size = 0;
    char* bytes;
    /* Create mode refuses a file that exists, so empty.arc must not be there before this line. */
    CHECK_STATUS(velarc_change_commit(begun("empty.arc", VELARC_CHANGE_CREATE), NULL), VELARC_OK);
    bytes = file_bytes("empty.arc", &size);
    CHECK(bytes != NULL && size == 4 && memcmp(bytes, empty, 4) == 0);
    free(bytes);

    write_game("game.arc");
    /* A refused begin still hands out a change, which carries the message. Edits and a commit on
       it give VELARC_MISUSE, and the existing archive has no lock left beside it. */
    CHECK_STATUS(velarc_change_begin("game.arc", VELARC_CHANGE_CREATE, NULL, &change), VELARC_REFUSED);
    CHECK_TEXT(velarc_change_message(change), "game.arc: exists already; nothing was changed");
    CHECK_STATUS(velarc_change_add_bytes(change, "x", "x", 1), VELARC_MISUSE);
    CHECK_STATUS(velarc_change_commit(change, NULL), VELARC_MISUSE);
    CHECK(!file_exists("game.arc.lock"));
    /* This mode accepts the existing file: a commit without edits puts the empty archive in its
       place. */
    CHECK_STATUS(velarc_change_commit(begun("game.arc", VELARC_CHANGE_CREATE_OR_REPLACE), NULL), VELARC_OK);
    CHECK(same_bytes("game.arc", "empty.arc"));
}

/* One edit that must be refused, as a function so that a table can hold calls of different kinds,
   with the status and the exact message it must give. */
struct refused_edit {
    const char* what;
    velarc_status (*edit)(velarc_change* change);
    velarc_status status;
    const char* message;
};

static velarc_status add_cut_folder(velarc_change* change)
{
    return velarc_change_add_bytes(change, "sub/x.txt", "x", 1);
}
static velarc_status add_taken_name(velarc_change* change)
{
    /* Differs from b.txt in letter case alone, which is enough to be refused. */
    return velarc_change_add_bytes(change, "B.TXT", "x", 1);
}
static velarc_status add_missing_file(velarc_change* change)
{
    return velarc_change_add_file(change, "missing.txt", NULL);
}
static velarc_status rename_to_taken(velarc_change* change)
{
    /* Both names are entries of the game archive, so it is the new name that is refused. */
    return velarc_change_rename(change, "a.txt", "c.txt");
}
static velarc_status rename_missing(velarc_change* change)
{
    return velarc_change_rename(change, "nothere", "new.txt");
}
static velarc_status remove_missing(velarc_change* change)
{
    return velarc_change_remove(change, "nothere");
}
static velarc_status replace_missing(velarc_change* change)
{
    return velarc_change_replace_bytes(change, "nothere", "x", 1);
}
static velarc_status replace_from_missing_file(velarc_change* change)
{
    /* The entry exists, so the missing file is the one reason for the refusal. */
    return velarc_change_replace_file(change, "a.txt", "missing.txt");
}
static velarc_status update_from_missing_folder(velarc_change* change)
{
    return velarc_change_update(change, "missing", NULL);
}
static velarc_status update_from_a_file(velarc_change* change)
{
    /* game.arc is on disk because the test writes it anew before each row. */
    return velarc_change_update(change, "game.arc", NULL);
}
static velarc_status update_from_null(velarc_change* change)
{
    return velarc_change_update(change, NULL, NULL);
}
static velarc_status null_name(velarc_change* change)
{
    return velarc_change_remove(change, NULL);
}

/* An update among other edits sees the entries that those before it made,
 * and tells the lines that velarc update prints. */
static void updates_equal_the_command_in_order(void)
{
    /* The folder brings one file of each sort: new bytes for a.txt, the same bytes for b.txt, a
       file for an entry added in this very change, and extra.txt without an entry. Entry c.txt,
       renamed to third.txt, has no file. */
    struct heard heard;
    velarc_events events = hearing(&heard);
    char printed[4000];
    velarc_change* change;
    write_file("d.txt", "delta", 5);
    make_folder("mods");
    write_file("mods/a.txt", "ALPHA, longer", 13);
    write_file("mods/b.txt", "bravo!", 6);
    /* As long as the entry's "delta", so a comparison by size alone would miss the difference. */
    write_file("mods/d.txt", "DELTA", 5);
    write_file("mods/extra.txt", "extra", 5);
    write_game("updated.arc");
    write_game("updated-by-velarc.arc");
    /* The update stands between other edits on purpose: it must see the added d.txt and the new
       name third.txt, and the removal of b.txt must work on its result. */
    change = begun("updated.arc", VELARC_CHANGE_EDIT);
    CHECK_STATUS(velarc_change_add_file(change, "d.txt", NULL), VELARC_OK);
    CHECK_STATUS(velarc_change_rename(change, "c.txt", "third.txt"), VELARC_OK);
    CHECK_STATUS(velarc_change_update(change, "mods", &events), VELARC_OK);
    CHECK_STATUS(velarc_change_remove(change, "b.txt"), VELARC_OK);
    CHECK_STATUS(velarc_change_commit(change, NULL), VELARC_OK);
    CHECK(run_velarc("add updated-by-velarc.arc d.txt") == 0);
    CHECK(run_velarc("rename updated-by-velarc.arc c.txt third.txt") == 0);
    /* Not just a look at the output: this run is the update step for the second archive, and so
       has to stay between the rename and the remove. */
    printed_by_velarc("update updated-by-velarc.arc mods", printed, sizeof printed);
    CHECK(run_velarc("remove updated-by-velarc.arc b.txt") == 0);
    CHECK(same_bytes("updated.arc", "updated-by-velarc.arc"));
    CHECK(strstr(printed, "updated a.txt: 5 -> 13 bytes\n") != NULL);
    CHECK(strstr(printed, "updated d.txt: 5 -> 5 bytes\n") != NULL);
    CHECK_TEXT(heard.output, printed);

    /* A second update compares with the files that the first gave. */
    change = begun("updated.arc", VELARC_CHANGE_EDIT);
    CHECK_STATUS(velarc_change_update(change, "mods", NULL), VELARC_OK);
    /* Puts the old 5 bytes back, so the second update has a.txt to change again. It must measure
       against these bytes, 5 -> 13, and not against the archive on disk, which has 13 already. */
    CHECK_STATUS(velarc_change_replace_bytes(change, "a.txt", "alpha", 5), VELARC_OK);
    events = hearing(&heard);
    CHECK_STATUS(velarc_change_update(change, "mods", &events), VELARC_OK);
    /* 29 is the length of the line with its newline: the line must come first, whatever follows. */
    CHECK(strncmp(heard.output, "updated a.txt: 5 -> 13 bytes\n", 29) == 0);
    /* b.txt has a file but no entry any more, since the change before removed it. */
    CHECK(strstr(heard.output, "not in the archive: b.txt\n") != NULL);
    CHECK(strstr(heard.output, "not in the archive: extra.txt\n") != NULL);
    CHECK_STATUS(velarc_change_commit(change, NULL), VELARC_OK);
    /* The last update gives a.txt the folder's bytes again, so the archive ends as it began. */
    CHECK(same_bytes("updated.arc", "updated-by-velarc.arc"));
}

/* An update that changes nothing says so, as velarc update does, and the
 * change writes nothing. */
static void updates_that_change_nothing(void)
{
    struct heard heard;
    velarc_events events = hearing(&heard);
    char printed[4000];
    velarc_change* change;
    make_folder("same");
    /* A folder inside the folder is not a file, so no line may speak of it. */
    make_folder("same/sub");
    write_file("same/b.txt", "bravo!", 6);
    write_game("same.arc");
    copy_file("same.arc", "same-before.arc");
    change = begun("same.arc", VELARC_CHANGE_EDIT);
    CHECK_STATUS(velarc_change_update(change, "same", &events), VELARC_OK);
    CHECK_STATUS(velarc_change_commit(change, NULL), VELARC_OK);
    CHECK(same_bytes("same.arc", "same-before.arc"));
    /* Run on the same path as the change, since the message names the archive; it too finds
       nothing to change. */
    printed_by_velarc("update same.arc same", printed, sizeof printed);
    CHECK_TEXT(printed, "no entry changed; same.arc is left as it is\n");
    CHECK_TEXT(heard.output, printed);

    /* The archive's own folder: neither the archive nor its lock is a file of it. */
    make_folder("beside");
    write_game("beside/game.arc");
    copy_file("beside/game.arc", "beside-before.arc");
    change = begun("beside/game.arc", VELARC_CHANGE_EDIT);
    events = hearing(&heard);
    /* The change is open here, so its lock lies in the folder while the files are listed. */
    CHECK_STATUS(velarc_change_update(change, "beside", &events), VELARC_OK);
    CHECK_TEXT(heard.output, "no entry changed; beside/game.arc is left as it is\n");
    CHECK_STATUS(velarc_change_commit(change, NULL), VELARC_OK);
    CHECK(same_bytes("beside/game.arc", "beside-before.arc"));
}

/* Each refused edit tells why and its command's first message, and leaves
 * the change as it was: it still commits the edits before and after it. */
static void refused_edits_leave_the_change_open(void)
{
    /* A message begins with the name that is at fault, the file or new entry to be added or the
       folder to update from, and otherwise with the archive's. */
    static const struct refused_edit cases[] = {
        {"a name naming a folder", add_cut_folder, VELARC_NAME_REFUSED,
         "sub/x.txt: new entry \"sub/x.txt\": name holds \"/\", which unpacking refuses"},
        {"a name taken", add_taken_name, VELARC_NAME_REFUSED,
         "B.TXT: new entry \"B.TXT\": gives the same file as entry 2 \"b.txt\"; velarc replace gives an "
         "entry "
         "new bytes"},
        {"a file missing", add_missing_file, VELARC_NOT_FOUND, "missing.txt: no such file"},
        {"a new name taken", rename_to_taken, VELARC_NAME_REFUSED,
         "game.arc: new name \"c.txt\": gives the same file as entry 3 \"c.txt\""},
        {"a rename of no entry", rename_missing, VELARC_NOT_FOUND, "game.arc: no entry named \"nothere\""},
        {"a removal of no entry", remove_missing, VELARC_NOT_FOUND, "game.arc: no entry named \"nothere\""},
        {"a replace of no entry", replace_missing, VELARC_NOT_FOUND, "game.arc: no entry named \"nothere\""},
        {"a replace from a file missing", replace_from_missing_file, VELARC_NOT_FOUND,
         "missing.txt: no such file"},
        {"an update from a folder missing", update_from_missing_folder, VELARC_NOT_FOUND,
         "missing: no such folder"},
        {"an update from a file", update_from_a_file, VELARC_REFUSED, "game.arc: a file, not a folder"},
        {"an update from NULL", update_from_null, VELARC_MISUSE,
         "game.arc: a NULL pointer where one is needed"},
        {"a NULL name", null_name, VELARC_MISUSE, "game.arc: a NULL pointer where one is needed"},
    };
    size_t k;
    for (k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        velarc_change* change;
        velarc_status status;
        /* Both archives are written anew for each row, so no row builds on what another left. */
        write_game("game.arc");
        write_game("game-by-velarc.arc");
        change = begun("game.arc", VELARC_CHANGE_EDIT);
        /* One edit before the refused one and one after it: the commit must hold both and no trace
           of the refused edit, which the commands below never make. */
        CHECK_STATUS(velarc_change_add_bytes(change, "d.txt", "delta", 5), VELARC_OK);
        status = cases[k].edit(change);
        /* Tells which row failed, as the check below is the same line for all rows. */
        if (status != cases[k].status)
            fprintf(stderr, "%s: %s\n", cases[k].what, velarc_status_name((int)status));
        CHECK(status == cases[k].status);
        CHECK_TEXT(velarc_change_message(change), cases[k].message);
        CHECK_STATUS(velarc_change_remove(change, "a.txt"), VELARC_OK);
        CHECK_STATUS(velarc_change_commit(change, NULL), VELARC_OK);
        write_file("d.txt", "delta", 5);
        CHECK(run_velarc("add game-by-velarc.arc d.txt") == 0);
        CHECK(run_velarc("remove game-by-velarc.arc a.txt") == 0);
        CHECK(same_bytes("game.arc", "game-by-velarc.arc"));
    }
}

/* What cannot be begun: each status, and no lock left. */
static void begins_refused(void)
{
    static const struct {
        const char* archive;
        int mode;
        velarc_status status;
        /* NULL where the text is not compared. */
        const char* message;
    } cases[] = {
        {"missing.arc", VELARC_CHANGE_EDIT, VELARC_NOT_FOUND, "missing.arc: no such file"},
        {"short.arc", VELARC_CHANGE_EDIT, VELARC_NOT_AN_ARCHIVE,
         "short.arc: not an ARC archive (2 bytes, fewer than the 4 of its count)"},
        {".", VELARC_CHANGE_EDIT, VELARC_REFUSED, NULL},
        {"short.arc", 7, VELARC_MISUSE, "velarc_change_begin: a mode outside the set"},
    };
    size_t k;
    write_file("short.arc", "ab", 2);
    for (k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        velarc_change* change = NULL;
        /* With mode 7, short.arc gives VELARC_MISUSE and not VELARC_NOT_AN_ARCHIVE, so the mode is
           judged ahead of the file's content. */
        CHECK_STATUS(velarc_change_begin(cases[k].archive, cases[k].mode, NULL, &change), cases[k].status);
        CHECK(change != NULL);
        if (cases[k].message != NULL)
            CHECK_TEXT(velarc_change_message(change), cases[k].message);
        /* A change that could not begin has a handle all the same, and the caller has to end it. */
        velarc_change_abort(change);
    }
    CHECK(!file_exists("missing.arc.lock") && !file_exists("missing.arc") && !file_exists("short.arc.lock"));
    /* Without a place for the handle there is nothing to ask for a message but NULL, which has a
       fixed text of its own. */
    CHECK_STATUS(velarc_change_begin(NULL, VELARC_CHANGE_EDIT, NULL, NULL), VELARC_MISUSE);
    CHECK_TEXT(velarc_change_message(NULL), "out of memory");
}

/* A lock held by another change of this process, or by another process,
 * refuses a change and a command alike; an abort leaves no lock behind. */
static void held_locks_refused(void)
{
    /* Two pipes keep the processes in step: on `ready` the child tells that it has tried for the
       lock, on `go` the parent tells it to let go. */
    int ready[2];
    int go[2];
    pid_t child;
    char byte = 0;
    velarc_change* holder;
    velarc_change* second = NULL;
    write_game("game.arc");
    write_file("x.txt", "x", 1);
    holder = begun("game.arc", VELARC_CHANGE_EDIT);
    CHECK_STATUS(velarc_change_begin("game.arc", VELARC_CHANGE_EDIT, NULL, &second), VELARC_LOCKED);
    /* strstr must find the text at the very start of the message; what follows it is left open. */
    CHECK(strstr(velarc_change_message(second), "game.arc: another velarc is changing it") ==
          velarc_change_message(second));
    velarc_change_abort(second);
    /* The call that replaces in one step and the command as its own process meet the same lock. */
    CHECK_STATUS(velarc_replace("game.arc", "a.txt", "x.txt", NULL, NULL), VELARC_LOCKED);
    CHECK(run_velarc("replace game.arc a.txt x.txt") == 1);
    /* Must come before the fork, so that the lock is free for the child to take. */
    velarc_change_abort(holder);
    CHECK(!file_exists("game.arc.lock"));

    CHECK(pipe(ready) == 0 && pipe(go) == 0);
    child = fork();
    if (child == 0) {
        velarc_change* held = NULL;
        const char begun_byte = velarc_change_begin("game.arc", VELARC_CHANGE_EDIT, NULL, &held) == VELARC_OK;
        /* The read blocks until the parent has made its attempt, so the lock is held all that
           time. If a pipe fails, the child leaves at once without an abort. */
        if (write(ready[1], &begun_byte, 1) != 1 || read(go[0], &byte, 1) != 1)
            _exit(2);
        velarc_change_abort(held);
        /* _exit and not exit: the child must not flush output that it copied from the parent, nor
           run the parent's exit handlers. */
        _exit(0);
    }
    /* Waits for the child's byte, which is 1 if its begin succeeded; trying earlier could find the
       lock not yet taken. */
    CHECK(child > 0 && read(ready[0], &byte, 1) == 1 && byte == 1);
    CHECK_STATUS(velarc_change_begin("game.arc", VELARC_CHANGE_EDIT, NULL, &second), VELARC_LOCKED);
    velarc_change_abort(second);
    CHECK(write(go[1], &byte, 1) == 1);
    /* The child aborts its change before it ends, so once it has been waited for, the lock must be
       gone; looking sooner could still find it. */
    CHECK(child > 0 && waitpid(child, NULL, 0) == child);
    CHECK(!file_exists("game.arc.lock"));
    /* After all the refusals the archive can be changed again. */
    CHECK_STATUS(velarc_change_commit(begun("game.arc", VELARC_CHANGE_EDIT), NULL), VELARC_OK);
}

static int cancel_at_once(void* context, uint64_t done, uint64_t total, const char* entry)
{
    (void)done;
    (void)total;
    (void)entry;
    /* The context is the caller's counter, and the 0 returned asks for the cancel. */
    ++*(int*)context;
    return 0;
}

/* An abort and a cancelled commit, of a renaming and of a new layout, leave
 * the archive byte for byte and no lock. */
static void abort_and_cancel_change_nothing(void)
{
    int calls = 0;
    velarc_events events;
    int k;
    memset(&events, 0, sizeof events);
    events.context = &calls;
    events.progress = cancel_at_once;
    write_game("game.arc");
    write_game("before.arc");
    /* Round 0 has a rename alone, round 1 an added entry too, which needs a new layout. */
    for (k = 0; k < 2; ++k) {
        velarc_change* change = begun("game.arc", VELARC_CHANGE_EDIT);
        CHECK_STATUS(velarc_change_rename(change, "a.txt", "z.txt"), VELARC_OK);
        if (k == 1)
            CHECK_STATUS(velarc_change_add_bytes(change, "new.txt", "new", 3), VELARC_OK);
        velarc_change_abort(change);
        CHECK(same_bytes("game.arc", "before.arc") && !file_exists("game.arc.lock"));

        change = begun("game.arc", VELARC_CHANGE_EDIT);
        CHECK_STATUS(velarc_change_rename(change, "a.txt", "z.txt"), VELARC_OK);
        if (k == 1)
            CHECK_STATUS(velarc_change_add_bytes(change, "new.txt", "new", 3), VELARC_OK);
        /* Counts the calls of this commit alone; the check that follows shows that the cancel came
           from the callback. */
        calls = 0;
        CHECK_STATUS(velarc_change_commit(change, &events), VELARC_CANCELLED);
        CHECK(calls > 0);
        CHECK(same_bytes("game.arc", "before.arc") && !file_exists("game.arc.lock"));
    }
}

/* The threads that a change with jobs 0 reads its files on. */
static void default_threads_as_velarc_takes_them(void)
{
    const unsigned threads = velarc_default_threads();
    /* The same bound as the "at most 8" of velarc's --jobs. */
    CHECK(threads >= 1 && threads <= 8);
}

int main(int argc, char** argv)
{
    static const struct test_case cases[] = {
        {"edits_equal_the_commands_in_order", edits_equal_the_commands_in_order},
        {"bytes_entries", bytes_entries},
        {"creates", creates},
        {"updates_equal_the_command_in_order", updates_equal_the_command_in_order},
        {"updates_that_change_nothing", updates_that_change_nothing},
        {"refused_edits_leave_the_change_open", refused_edits_leave_the_change_open},
        {"begins_refused", begins_refused},
        {"held_locks_refused", held_locks_refused},
        {"abort_and_cancel_change_nothing", abort_and_cancel_change_nothing},
        {"default_threads_as_velarc_takes_them", default_threads_as_velarc_takes_them},
    };
    /* The one argument is the path of the velarc program to compare with; a wrong call ends with 2
       before any case runs. */
    if (argc != 2) {
        fprintf(stderr, "usage: %s VELARC\n", argv[0]);
        return 2;
    }
    velarc_program = argv[1];
    return run_cases(cases, sizeof cases / sizeof cases[0]);
}
