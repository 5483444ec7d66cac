/* velarc's commands through the C API: their statuses, their messages and
 * their output, the same as the command line's, and a cancelled extract. */
#include "harness.h"

/* Runs the library's commands on small archives built from a.txt and b.txt, then compares what
   they report with fixed texts or with what the program itself prints. A case passes its struct
   told to events_of, whose callbacks gather messages and output and count progress calls while a
   command runs; printed_by_velarc then asks the program about the same archive. The cases share
   the program's path, which main stores before run_cases starts. They run after a change of
   folder, so a relative path with a slash in it would be looked up from the scratch folder, not
   from where the test was started. */
static const char* velarc_program = "";

struct told {
    char messages[2000];
    char output[8000];
    int progress_calls;
    int cancel_at; /* the progress call that returns 0; 0 for none */
};

/* Adds length bytes to the string in to and keeps it terminated, cutting what does not fit. With
   room 2000, 1995 bytes used and 10 to add, 4 are copied and the zero lands at 1999. The buffer
   must already hold a terminated string, which the memset in events_of provides. */
static void append(char* to, size_t room, const char* text, size_t length)
{
    size_t used = strlen(to);
    if (used + length >= room)
        length = room - used - 1;
    memcpy(to + used, text, length);
    to[used + length] = '\0';
}

/* Joins the two parts into a line "subject: what", so that a case can compare the whole text, as
   with the missing entry of game.arc. */
static void hear_message(void* context, const char* subject, const char* what)
{
    struct told* told = context;
    append(told->messages, sizeof told->messages, subject, strlen(subject));
    append(told->messages, sizeof told->messages, ": ", 2);
    append(told->messages, sizeof told->messages, what, strlen(what));
    append(told->messages, sizeof told->messages, "\n", 1);
}

static void hear_output(void* context, const char* text, size_t length)
{
    struct told* told = context;
    append(told->output, sizeof told->output, text, length);
}

/* Returning 0 asks the command to stop. The count is raised before it is compared, so the first
   call sees 1, and a cancel_at of 0 is not met. */
static int hear_progress(void* context, uint64_t done, uint64_t total, const char* entry)
{
    struct told* told = context;
    (void)done;
    (void)total;
    (void)entry;
    return ++told->progress_calls != told->cancel_at;
}

/* Clears told and returns callbacks that write into it, so told must outlive the events. Calling
   it again drops the text and counts gathered so far, and cancel_at with them: a case sets
   cancel_at afterwards. */
static velarc_events events_of(struct told* told)
{
    velarc_events events;
    memset(told, 0, sizeof *told);
    events.context = told;
    events.message = hear_message;
    events.output = hear_output;
    events.progress = hear_progress;
    return events;
}

/* What `velarc ARGUMENTS` writes to standard output. */
static void printed_by_velarc(const char* arguments, char* printed, size_t room)
{
    char command[4200];
    FILE* run;
    size_t used = 0;
    /* The quotes keep a program path with blanks in one piece. Standard error is dropped because
       the callers compare printed with told.output, which holds no messages. */
    snprintf(command, sizeof command, "'%s' %s 2>/dev/null", velarc_program, arguments);
    run = popen(command, "r");
    CHECK(run != NULL);
    if (run != NULL) {
        used = fread(printed, 1, room - 1, run);
        pclose(run);
    }
    /* Ends the text even when popen failed: used is then still 0 and printed becomes an empty
       string instead of staying unset. Reading at most room - 1 bytes leaves space for this zero. */
    printed[used] = '\0';
}

/* The sizes differ, 5 and 6 bytes, so an entry's size alone tells which file its data came from. */
static void writes_files(void)
{
    write_file("a.txt", "alpha", 5);
    write_file("b.txt", "bravo!", 6);
}

/* The order matters: edits_through_commands passes two_files + 1 to add b.txt alone. */
static const char* const two_files[] = {"a.txt", "b.txt"};

static void create_then_check_as_velarc_does(void)
{
    struct told told;
    velarc_events events = events_of(&told);
    char printed[8000];
    writes_files();
    CHECK_STATUS(velarc_create("new.arc", NULL, two_files, 2, NULL, &events), VELARC_OK);
    CHECK(file_exists("new.arc"));
    /* The 1 asks for the JSON form, compared below with --json. told is not cleared after the
       create, so the comparison also fails if the create sent text to the output callback. */
    CHECK_STATUS(velarc_check_report("new.arc", 1, &events), VELARC_OK);
    printed_by_velarc("check --json new.arc", printed, sizeof printed);
    CHECK_TEXT(told.output, printed);
    /* Starts from empty output; otherwise the plain report would be appended to the JSON one. */
    events = events_of(&told);
    CHECK_STATUS(velarc_check_report("new.arc", 0, &events), VELARC_OK);
    printed_by_velarc("check new.arc", printed, sizeof printed);
    CHECK_TEXT(told.output, printed);
}

static void failures_change_nothing(void)
{
    static const char* const missing[] = {"missing.txt"};
    static const char* const unknown[] = {"nothere"};
    const velarc_write_options writing = {0, 0, 2};
    struct told told;
    velarc_events events = events_of(&told);
    char* before;
    char* after;
    size_t before_size = 0;
    size_t after_size = 0;
    writes_files();
    CHECK_STATUS(velarc_create("game.arc", NULL, two_files, 2, &writing, &events), VELARC_OK);
    /* Taken once the archive is complete, to be compared byte for byte after all the failing
       commands. */
    before = file_bytes("game.arc", &before_size);

    /* A create that fails must leave no archive behind, not even an empty one. */
    CHECK(velarc_create("other.arc", NULL, missing, 1, NULL, &events) != VELARC_OK);
    CHECK(!file_exists("other.arc"));
    CHECK(strstr(told.messages, "missing.txt: no such file") != NULL);

    /* Drops the message about missing.txt, since the next text is compared whole and not searched. */
    events = events_of(&told);
    CHECK_STATUS(velarc_replace("game.arc", "nothere", "a.txt", NULL, &events), VELARC_PROBLEMS);
    CHECK_TEXT(told.messages, "game.arc: no entry named \"nothere\"\n");
    CHECK_STATUS(velarc_remove("game.arc", unknown, 1, NULL, &events), VELARC_PROBLEMS);
    events = events_of(&told);
    /* The new name is refused for its slash; a.txt itself is in the archive. */
    CHECK(velarc_rename("game.arc", "a.txt", "up/a.txt", NULL, &events) != VELARC_OK);
    CHECK(strstr(told.messages, "which unpacking refuses") != NULL);
    /* Both names are already in game.arc, so adding them is a problem and not a silent
       replacement. */
    CHECK_STATUS(velarc_add("game.arc", two_files, 2, NULL, NULL, &events), VELARC_PROBLEMS);
    CHECK(velarc_check_report("missing.arc", 0, NULL) == VELARC_REFUSED);

    after = file_bytes("game.arc", &after_size);
    /* The pointers and sizes are tested first, so memcmp runs on two buffers of the same length. */
    CHECK(before != NULL && after != NULL && before_size == after_size &&
          memcmp(before, after, before_size) == 0);
    /* The failed commands must not leave their lock file behind either. */
    CHECK(!file_exists("game.arc.lock"));
    free(before);
    free(after);
}

/* Each step builds on the one before: a.txt is packed, b.txt added, a.txt given the 6 bytes of
   b.txt, then renamed to c.txt, and b.txt removed. The names A.TXT and B.TXT show that entries are
   found whatever their case. */
static void edits_through_commands(void)
{
    static const char* const one[] = {"a.txt"};
    static const char* const removed[] = {"B.TXT"};
    velarc_archive* archive = NULL;
    velarc_entry entry;
    uint32_t count = 0;
    writes_files();
    CHECK_STATUS(velarc_create("game.arc", NULL, one, 1, NULL, NULL), VELARC_OK);
    CHECK_STATUS(velarc_add("game.arc", two_files + 1, 1, NULL, NULL, NULL), VELARC_OK);
    CHECK_STATUS(velarc_replace("game.arc", "A.TXT", "b.txt", NULL, NULL), VELARC_OK);
    CHECK_STATUS(velarc_rename("game.arc", "a.txt", "c.txt", NULL, NULL), VELARC_OK);
    CHECK_STATUS(velarc_remove("game.arc", removed, 1, NULL, NULL), VELARC_OK);
    CHECK_STATUS(velarc_open("game.arc", &archive), VELARC_OK);
    CHECK_STATUS(velarc_count(archive, &count), VELARC_OK);
    CHECK(count == 1);
    CHECK_STATUS(velarc_find(archive, "c.txt", &entry), VELARC_OK);
    /* 6 is the size of "bravo!"; 5 would mean that the replace had not taken effect before the
       rename. */
    CHECK(entry.size == 6);
    velarc_close(archive);
}

static void extract_and_its_cancel(void)
{
    static const char* const pattern[] = {"b.*"};
    struct told told;
    velarc_events events = events_of(&told);
    size_t size = 0;
    char* bytes;
    writes_files();
    CHECK_STATUS(velarc_create("game.arc", NULL, two_files, 2, NULL, NULL), VELARC_OK);
    CHECK(mkdir("out", 0755) == 0);
    CHECK_STATUS(velarc_extract("game.arc", "out", pattern, 1, 0, 1, &events), VELARC_OK);
    bytes = file_bytes("out/b.txt", &size);
    CHECK(bytes != NULL && size == 6 && memcmp(bytes, "bravo!", 6) == 0);
    /* The pattern b.* matches one of the two entries, and the other must not be written. */
    CHECK(!file_exists("out/a.txt"));
    free(bytes);

    CHECK(mkdir("cancelled", 0755) == 0);
    events = events_of(&told);
    /* Set after events_of, which zeroes it. The first progress call then returns 0. */
    told.cancel_at = 1;
    CHECK_STATUS(velarc_extract("game.arc", "cancelled", NULL, 0, 0, 2, &events), VELARC_CANCELLED);
    /* At least one call, not exactly one: the count may go on after the call that asked to stop. */
    CHECK(told.progress_calls >= 1);
    CHECK(!file_exists("cancelled/a.txt") && !file_exists("cancelled/b.txt"));
}

static void diff_as_velarc_does(void)
{
    static const char* const one[] = {"a.txt"};
    struct told told;
    velarc_events events = events_of(&told);
    char printed[8000];
    writes_files();
    CHECK_STATUS(velarc_create("first.arc", NULL, one, 1, NULL, NULL), VELARC_OK);
    CHECK_STATUS(velarc_create("second.arc", NULL, two_files, 2, NULL, NULL), VELARC_OK);
    velarc_diff("first.arc", "second.arc", NULL, 1, &events);
    printed_by_velarc("diff --json first.arc second.arc", printed, sizeof printed);
    /* Two empty texts would compare equal, for instance if the program could not be run, so there
       must be some output first. */
    CHECK(told.output[0] != '\0');
    CHECK_TEXT(told.output, printed);
}

static void mods_round(void)
{
    static const char* const mod_files[] = {"b.txt"};
    static const char* const mods[] = {"mod.arc"};
    static const char* const names[] = {"mod"};
    velarc_mod_request request;
    struct told told;
    velarc_events events = events_of(&told);
    char printed[8000];
    writes_files();
    CHECK_STATUS(velarc_create("game.arc", NULL, two_files, 2, NULL, NULL), VELARC_OK);
    /* Rewritten after game.arc was packed, so the game holds "bravo!" and the mod holds "modded"
       under the same name. */
    write_file("b.txt", "modded", 6);
    CHECK_STATUS(velarc_create("mod.arc", NULL, mod_files, 1, NULL, NULL), VELARC_OK);
    /* Zeroes the fields of the request that this case does not set. */
    memset(&request, 0, sizeof request);
    request.action = VELARC_MOD_INSTALL;
    request.game = "game.arc";
    request.mods = mods;
    request.mod_count = 1;
    CHECK_STATUS(velarc_mod(&request, &events), VELARC_OK);
    events = events_of(&told);
    CHECK_STATUS(velarc_mod_list("game.arc", 1, 0, &events), VELARC_OK);
    printed_by_velarc("mod list --json game.arc", printed, sizeof printed);
    CHECK_TEXT(told.output, printed);
    CHECK_STATUS(velarc_mod_verify("game.arc", NULL), VELARC_OK);
    /* a.txt is in the game and b.txt is on disk, so neither is missing: the replace is turned down
       while the mod is installed. */
    CHECK_STATUS(velarc_replace("game.arc", "a.txt", "b.txt", NULL, NULL), VELARC_PROBLEMS);
    request.action = VELARC_MOD_UNINSTALL;
    /* Installing takes the path of the mod's archive, uninstalling takes the mod's name, here
       mod.arc without its ending. */
    request.mods = names;
    CHECK_STATUS(velarc_mod(&request, NULL), VELARC_OK);
    /* The other fields still hold a complete request, so the unknown action is what makes this
       misuse. */
    request.action = 99;
    CHECK_STATUS(velarc_mod(&request, NULL), VELARC_MISUSE);
}

static void misuse(void)
{
    static const char* const with_null[] = {"a.txt", NULL};
    CHECK_STATUS(velarc_check_report(NULL, 0, NULL), VELARC_MISUSE);
    /* The count covers the NULL in the second place. a.txt does not exist in this case's folder,
       yet the status is misuse and not that of a missing file. */
    CHECK_STATUS(velarc_create("x.arc", NULL, with_null, 2, NULL, NULL), VELARC_MISUSE);
    CHECK_STATUS(velarc_create("x.arc", NULL, NULL, 1, NULL, NULL), VELARC_MISUSE);
    CHECK_STATUS(velarc_mod(NULL, NULL), VELARC_MISUSE);
    CHECK_STATUS(velarc_mod_verify(NULL, NULL), VELARC_MISUSE);
    CHECK(!file_exists("x.arc"));
}

int main(int argc, char** argv)
{
    static const struct test_case cases[] = {
        {"create_then_check_as_velarc_does", create_then_check_as_velarc_does},
        {"failures_change_nothing", failures_change_nothing},
        {"edits_through_commands", edits_through_commands},
        {"extract_and_its_cancel", extract_and_its_cancel},
        {"diff_as_velarc_does", diff_as_velarc_does},
        {"mods_round", mods_round},
        {"misuse", misuse},
    };
    if (argc != 2) {
        fprintf(stderr, "usage: %s VELARC\n", argv[0]);
        return 2;
    }
    velarc_program = argv[1];
    return run_cases(cases, sizeof cases / sizeof cases[0]);
}
