/* velarc's work as a C library: reading, checking and changing a game's ARC
 * archives (a 4-byte count, 24-byte directory entries of a 16-byte name
 * field, a 4-byte offset and a 4-byte size, then the files' bytes), and
 * managing its mods, without velarc's command line.
 *
 * Conventions, for every function:
 * - Each returns a velarc_status from the one closed set below (but
 *   velarc_version, velarc_status_name and velarc_message, which return
 *   text). No C++ exception leaves the library; running out of memory is
 *   VELARC_NO_MEMORY.
 * - Handles are opaque; the caller closes each one that it was given, once.
 *   NULL for a handle or another pointer that a function needs is
 *   VELARC_MISUSE.
 * - Buffers are the caller's: it passes a buffer and its capacity and gets
 *   the length needed; when that is more than the capacity the function
 *   writes nothing into the buffer and returns VELARC_SHORT_BUFFER.
 * - Paths and names are char strings, as velarc names files: UTF-8 on
 *   Linux, the ANSI code page on Windows. A Windows caller that holds a path
 *   as UTF-16 that the code page cannot hold passes it to velarc_open_w, or
 *   turns it into a char path with velarc_path_from_wide.
 * - A name is an entry's name as text (the name field's bytes before its
 *   first zero byte); the field is its 16 bytes as the directory holds them.
 *   Names match by velarc's rule: as Windows, where the game reads its
 *   archives, makes one file of them (letters in any case, ASCII and the
 *   Western code page's; trailing dots and blanks dropped).
 * - What went wrong is told as text too: a handle keeps the message of the
 *   calling thread's last call on it that failed (velarc_message), as
 *   velarc's command line would print it after "velarc: ".
 *
 * ABI: the library is libvelarc.so.1 (velarc.dll on Windows) and every symbol
 * is of the version node VELARC_1. Functions, statuses and constants are
 * only ever added, and a struct keeps its layout (more fields come as a new
 * struct, with new functions); those additions keep the SONAME. Only an
 * incompatible change (a function removed or changed, a struct's layout
 * changed) gives a new SONAME and a new version node. */
#ifndef VELARC_H
#define VELARC_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define VELARC_API __declspec(dllimport)
#else
#define VELARC_API
#endif
#if defined(VELARC_BUILDING)
#undef VELARC_API
#if defined(_WIN32)
#define VELARC_API __declspec(dllexport)
#else
#define VELARC_API __attribute__((visibility("default")))
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* How a call ended: a closed set; each value keeps its number. */
typedef enum velarc_status {
    VELARC_OK = 0,             /* done */
    VELARC_PROBLEMS = 1,       /* problems found (a check), or the work done in part */
    VELARC_REFUSED = 2,        /* nothing done: no archive, one cut inside its directory, a name or an
                                  argument that velarc refuses, an entry whose data are out of reach */
    VELARC_CANCELLED = 3,      /* stopped by the caller's callback: nothing changed, nothing left behind */
    VELARC_NO_MEMORY = 4,      /* out of memory: nothing changed */
    VELARC_NOT_FOUND = 5,      /* no such file, or no entry of the name */
    VELARC_RANGE = 6,          /* an index past the last entry, a position past an entry's end */
    VELARC_LOCKED = 7,         /* another velarc, or another change of this process, is changing it */
    VELARC_MISUSE = 8,         /* a NULL where a pointer is needed, a change used after its end */
    VELARC_SHORT_BUFFER = 9,   /* the caller's buffer is too small: the length needed is told */
    VELARC_IO_ERROR = 10,      /* a file could not be read or written */
    VELARC_NAME_REFUSED = 11,  /* a name that velarc refuses, or one that gives an entry's file already */
    VELARC_GAME_CHANGED = 12,  /* velarc mod finds the game changed behind its back: rebase or restore */
    VELARC_NOT_AN_ARCHIVE = 13 /* too short for a count, or a directory that runs past its end */
} velarc_status;

/* The status's own name, e.g. "VELARC_OK"; "VELARC_UNKNOWN" for a number
 * outside the set (an int, so that any number may be asked). Static text. */
VELARC_API const char* velarc_status_name(int status);

/* The version, as `velarc --version` prints it after "velarc ", e.g.
 * "1.0.0". Static text. */
VELARC_API const char* velarc_version(void);

/* ---- Reading an archive ---- */

typedef struct velarc_archive velarc_archive;

/* The problems that `velarc check` reports of an entry, one bit each. */
#define VELARC_PROBLEM_EMPTY_NAME (1u << 0)          /* no file: unpacking writes to standard output */
#define VELARC_PROBLEM_NAMES_OTHER_FOLDER (1u << 1)  /* the name holds "/", "\" or ":" */
#define VELARC_PROBLEM_NAMES_FOLDER (1u << 2)        /* "." or ".." */
#define VELARC_PROBLEM_CONTROL_BYTES (1u << 3)       /* a byte below 0x20, or 0x7F */
#define VELARC_PROBLEM_WINDOWS_DEVICE (1u << 4)      /* CON, PRN, AUX, NUL, COM1, LPT1, ... */
#define VELARC_PROBLEM_WINDOWS_CHARACTER (1u << 5)   /* one of < > " | ? * */
#define VELARC_PROBLEM_WINDOWS_TRAILING (1u << 6)    /* ends with a dot or a blank */
#define VELARC_PROBLEM_OFFSET_OUT_OF_REACH (1u << 7) /* the data begin at 2^31 or later */
#define VELARC_PROBLEM_DATA_PAST_END (1u << 8)       /* the data run past the archive's end */
#define VELARC_PROBLEM_WRITTEN_AGAIN (1u << 10)      /* a later entry writes the same file */

/* One entry of the directory. */
typedef struct velarc_entry {
    uint32_t index;     /* counted from 0 */
    uint32_t offset;    /* where its data begin in the archive */
    uint32_t size;      /* the bytes of its data */
    uint32_t problems;  /* VELARC_PROBLEM_* bits */
    uint32_t kept_from; /* with VELARC_PROBLEM_WRITTEN_AGAIN: the later entry whose bytes the file keeps */
    char field[16];     /* the name field's 16 bytes as they are */
    char name[17];      /* the name: the field's bytes before its first zero byte, then a zero byte */
} velarc_entry;

/* Opens the archive at `path` for reading and checks that its directory
 * lies inside it. Always sets *archive to a handle (NULL only when even
 * that takes more memory than there is), which the caller closes with
 * velarc_close, so that a failed open's message can be asked for.
 * VELARC_NOT_FOUND: no such file; VELARC_REFUSED: a folder, a device, a
 * file too short for a count, or one whose count claims a directory that
 * runs past its end; VELARC_IO_ERROR: it cannot be read. On failure every
 * other call on the handle but velarc_message returns VELARC_MISUSE. */
VELARC_API velarc_status velarc_open(const char* path, velarc_archive** archive);

#if defined(_WIN32)
/* velarc_open for a path as UTF-16, which may hold characters that the code
 * page lacks. */
VELARC_API velarc_status velarc_open_w(const wchar_t* path, velarc_archive** archive);

/* The char path, for any function here, that reaches the file that the
 * UTF-16 `path` names, even where the code page lacks some of its
 * characters; written with its closing zero byte into `buffer` of
 * `capacity` bytes, *needed the bytes that takes. */
VELARC_API velarc_status velarc_path_from_wide(const wchar_t* path, char* buffer, size_t capacity,
                                               size_t* needed);
#endif

/* Closes the archive and frees the handle; NULL is allowed. No other call
 * on the handle may run or follow. */
VELARC_API void velarc_close(velarc_archive* archive);

/* The message of the calling thread's last call on `archive` that failed,
 * e.g. "game.arc: no such file"; "" when none failed. The text stays the
 * handle's, unchanged until that thread's next call on it; NULL gives the
 * message of a handle that could not be made: "out of memory". */
VELARC_API const char* velarc_message(const velarc_archive* archive);

/* The archive's entry count, as its first four bytes claim, and its length
 * in bytes. */
VELARC_API velarc_status velarc_count(velarc_archive* archive, uint32_t* count);
VELARC_API velarc_status velarc_length(velarc_archive* archive, uint64_t* length);

/* The whole directory in one call, in directory order: *needed is set to the
 * count, and the entries are written into `entries` of `capacity` entries.
 * VELARC_IO_ERROR: the directory cannot be read. */
VELARC_API velarc_status velarc_directory(velarc_archive* archive, velarc_entry* entries, size_t capacity,
                                          size_t* needed);

/* The entry `index` (counted from 0). VELARC_RANGE: no such entry. Telling
 * VELARC_PROBLEM_WRITTEN_AGAIN reads the entries after it: for the whole
 * directory velarc_directory does the work once. */
VELARC_API velarc_status velarc_entry_at(velarc_archive* archive, uint32_t index, velarc_entry* entry);

/* What `velarc check` reports of the entry `index`, one message per
 * problem, each ended by "\n", in the order check tells them (e.g. "name
 * holds \"/\", which unpacking refuses\n"); "" for a sound entry. Written
 * with a closing zero byte into `buffer` of `capacity` bytes, *needed the
 * bytes that takes. VELARC_RANGE: no such entry. */
VELARC_API velarc_status velarc_entry_messages(velarc_archive* archive, uint32_t index, char* buffer,
                                               size_t capacity, size_t* needed);

/* The first entry whose name gives the same file as `name` by velarc's name
 * rule, as velarc replace and rename take it. VELARC_NOT_FOUND: none;
 * VELARC_REFUSED: a name that the code page cannot hold (Windows). */
VELARC_API velarc_status velarc_find(velarc_archive* archive, const char* name, velarc_entry* entry);

/* Reads entry `index`'s bytes from `position` (counted from the entry's
 * first byte) into `buffer` of `capacity` bytes; *got is how many: fewer
 * than `capacity` only where the entry ends first (0 at its end).
 * Several threads may read one handle at once. VELARC_RANGE: no such
 * entry, or `position` past the entry's end; VELARC_REFUSED: the entry's
 * data lie outside the archive (see its problems); VELARC_IO_ERROR: the
 * read failed. */
VELARC_API velarc_status velarc_read(velarc_archive* archive, uint32_t index, uint64_t position, void* buffer,
                                     size_t capacity, size_t* got);

/* Called for each problem that `velarc check` reports, in its order, with
 * the entry and the problem's message as check prints it after the entry's
 * label. Returning 0 stops the check. */
typedef int (*velarc_problem_callback)(void* context, const velarc_entry* entry, const char* message);

/* Checks the archive as `velarc check` does: `found` (which may be NULL)
 * hears each problem; *problems (which may be NULL) counts them.
 * VELARC_OK: none; VELARC_PROBLEMS: some; VELARC_CANCELLED: `found`
 * returned 0; VELARC_IO_ERROR: the directory cannot be read. */
VELARC_API velarc_status velarc_check(velarc_archive* archive, velarc_problem_callback found, void* context,
                                      uint64_t* problems);

/* ---- velarc's commands ---- */

/* What a command tells while it runs; any callback may be NULL, and so may
 * the whole struct: the text is then dropped. The callbacks run on the
 * caller's thread, one at a time; their texts are valid during the call. */
typedef struct velarc_events {
    void* context; /* passed to each callback */
    /* A message about `subject` (a path or an archive's name, as given):
     * what the command line prints as "velarc: SUBJECT: WHAT". */
    void (*message)(void* context, const char* subject, const char* what);
    /* A piece of the result, `length` bytes: what the command line writes
     * to standard output (its lines, or with `json` its JSON). */
    void (*output)(void* context, const char* text, size_t length);
    /* A copy has moved on: `done` of `total` bytes, now of `entry`.
     * Returning 0 cancels the work: VELARC_CANCELLED, nothing changed and
     * nothing left behind. */
    int (*progress)(void* context, uint64_t done, uint64_t total, const char* entry);
} velarc_events;

/* How a command that changes an archive writes it. */
typedef struct velarc_write_options {
    int backup;    /* nonzero: the old archive stays as ARCHIVE.bak */
    int force;     /* nonzero: changes an archive whose mods velarc mod manages, all the same */
    unsigned jobs; /* the threads that read the new entries' files; 0 is 1 */
} velarc_write_options;

/* Each command below does what the velarc command of its name does, with
 * its messages, its output and its progress told through `events` (which
 * may be NULL), and gives the command's end: VELARC_OK (exit 0),
 * VELARC_PROBLEMS (exit 1: problems found, or the work done in part),
 * VELARC_REFUSED (exit 2: nothing done), VELARC_CANCELLED (stopped by the
 * progress callback: nothing changed), VELARC_NO_MEMORY; VELARC_MISUSE for
 * a NULL where a path is needed. Two refusals are told apart from the exit
 * code's: VELARC_LOCKED (another velarc or another change holds the
 * archive's lock, or a stopped one left it) and VELARC_GAME_CHANGED (velarc
 * mod finds the game changed behind its back). A change (velarc_change_*)
 * tells every refusal apart. Lists of paths or names are `count`
 * pointers. `writing` may be NULL: no backup, no force, one thread. */

/* velarc check [--json] ARCHIVE: its lines, or its JSON, as output. */
VELARC_API velarc_status velarc_check_report(const char* archive, int json, const velarc_events* events);

/* velarc extract [-k] [-j JOBS] ARCHIVE [-C FOLDER] [PATTERN...]: `folder`
 * NULL for the current one; no patterns for every entry. */
VELARC_API velarc_status velarc_extract(const char* archive, const char* folder, const char* const* patterns,
                                        size_t count, int keep_old, unsigned jobs,
                                        const velarc_events* events);

/* velarc create [-C FOLDER] ARCHIVE FILE...: `folder` NULL for the current one. */
VELARC_API velarc_status velarc_create(const char* archive, const char* folder, const char* const* files,
                                       size_t count, const velarc_write_options* writing,
                                       const velarc_events* events);

/* velarc add ARCHIVE FILE... [--as NAME]: `as_name` NULL for the files' own
 * names, or the name of the one file. */
VELARC_API velarc_status velarc_add(const char* archive, const char* const* files, size_t count,
                                    const char* as_name, const velarc_write_options* writing,
                                    const velarc_events* events);

/* velarc replace ARCHIVE NAME FILE. */
VELARC_API velarc_status velarc_replace(const char* archive, const char* name, const char* file,
                                        const velarc_write_options* writing, const velarc_events* events);

/* velarc remove ARCHIVE NAME... */
VELARC_API velarc_status velarc_remove(const char* archive, const char* const* names, size_t count,
                                       const velarc_write_options* writing, const velarc_events* events);

/* velarc rename ARCHIVE OLD NEW. */
VELARC_API velarc_status velarc_rename(const char* archive, const char* old_name, const char* new_name,
                                       const velarc_write_options* writing, const velarc_events* events);

/* velarc update [--dry-run] ARCHIVE FOLDER. */
VELARC_API velarc_status velarc_update(const char* archive, const char* folder, int dry_run,
                                       const velarc_write_options* writing, const velarc_events* events);

/* velarc diff [--json] FIRST SECOND [--changes-to MOD]: `changes_to` NULL for none. */
VELARC_API velarc_status velarc_diff(const char* first, const char* second, const char* changes_to, int json,
                                     const velarc_events* events);

/* velarc overlay [--json] [--strict] [--force] [-j JOBS] OUT BASE MOD... */
VELARC_API velarc_status velarc_overlay(const char* out, const char* base, const char* const* mods,
                                        size_t count, int json, int strict, int force, unsigned jobs,
                                        const velarc_events* events);

/* The changes of `velarc mod`. */
typedef enum velarc_mod_action {
    VELARC_MOD_INSTALL = 0,
    VELARC_MOD_UNINSTALL = 1,
    VELARC_MOD_ORDER = 2,
    VELARC_MOD_RESTORE = 3,
    VELARC_MOD_REBASE = 4,
    VELARC_MOD_REPAIR = 5
} velarc_mod_action;

typedef struct velarc_mod_request {
    int action;              /* a velarc_mod_action */
    const char* game;        /* GAME */
    const char* const* mods; /* install: the MODs' paths; uninstall, order: installed mods' names */
    size_t mod_count;
    const char* name; /* install: the one MOD's name in place of its own; NULL for its own */
    int replace;      /* install: a mod of an installed name takes that one's place */
    int force;        /* install: a MOD that looks like a game; restore, rebase: as --force */
    int dry_run;
    int json;
    int strict;
    int undo; /* rebase: the original before the last rebase back */
} velarc_mod_request;

/* velarc mod install, uninstall, order, restore, rebase or repair, as
 * `request` asks. VELARC_MISUSE: an action outside the set. */
VELARC_API velarc_status velarc_mod(const velarc_mod_request* request, const velarc_events* events);

/* velarc mod list [--json] [--entries] GAME. */
VELARC_API velarc_status velarc_mod_list(const char* game, int json, int entries,
                                         const velarc_events* events);

/* velarc mod verify GAME. */
VELARC_API velarc_status velarc_mod_verify(const char* game, const velarc_events* events);

/* The threads that velarc runs on unless told (its -j default): the
 * processors available to the process, at most 8. */
VELARC_API unsigned velarc_default_threads(void);

/* ---- A change as a transaction ---- */

/* A change of one archive made of several edits: velarc_change_begin locks
 * the archive before anything of it is read, each edit is checked at once
 * as the velarc command of its name checks it, and velarc_change_commit
 * writes the new archive into the lock and renames it over the old one
 * (flushed first, as every change of velarc's). The committed archive is
 * byte for byte what the edits' velarc commands, run one after the other,
 * write: renames alone rewrite only the directory, every entry's data where
 * they were; any other edit lays the data out anew, end to end in
 * directory order. Until the commit nothing has changed, and no other
 * velarc (nor another change of this process) can change the archive.
 *
 * An edit that is refused changes nothing of the change, which stays open:
 * later edits and the commit go on from where it stood. Its status tells
 * why: VELARC_NAME_REFUSED (a name that velarc refuses, or one that gives
 * the file of an entry there already), VELARC_NOT_FOUND (no such file, no
 * entry of the name), VELARC_PROBLEMS (another refusal of the command, e.g.
 * an entry whose data lie outside the archive); velarc_change_message then
 * tells the command line's first message, e.g. `game.arc: no entry named
 * "x.txt"`. The handle is one thread's at a time. Files given to an edit
 * are read at the commit; bytes given are copied at once. */
typedef struct velarc_change velarc_change;

typedef enum velarc_change_mode {
    VELARC_CHANGE_EDIT = 0,             /* an archive that exists */
    VELARC_CHANGE_CREATE = 1,           /* a new archive: refused when the file exists */
    VELARC_CHANGE_CREATE_OR_REPLACE = 2 /* a new archive in place of whatever the file holds */
} velarc_change_mode;

typedef struct velarc_change_options {
    int backup;    /* nonzero: the old archive stays as ARCHIVE.bak */
    int force;     /* nonzero: changes an archive whose mods velarc mod manages, all the same (--force) */
    unsigned jobs; /* the threads that read the new entries' files; 0: velarc_default_threads() */
} velarc_change_options;

/* Locks `archive` (a velarc_change_mode in `mode`) and, to edit it, reads
 * its directory; `options` may be NULL: no backup, no force, the default
 * threads. Always sets *change to a handle (NULL only when even that takes
 * more memory than there is), which velarc_change_commit or
 * velarc_change_abort frees, so that a failed begin's message can be asked
 * for; after a failed begin every edit returns VELARC_MISUSE.
 * VELARC_LOCKED: another velarc or another change holds its lock, or a
 * stopped one left it (velarc_change_message names it); VELARC_NOT_FOUND:
 * to edit, no such file; VELARC_NOT_AN_ARCHIVE: to edit, a file too short
 * for a count or whose directory runs past its end; VELARC_REFUSED: a
 * folder, a device, or to create, a file that exists; VELARC_PROBLEMS: it
 * cannot be replaced, or velarc mod manages its mods (without force);
 * VELARC_MISUSE: a NULL `archive` or `change`, or a mode outside the set. */
VELARC_API velarc_status velarc_change_begin(const char* archive, int mode,
                                             const velarc_change_options* options, velarc_change** change);

/* velarc add ARCHIVE FILE [--as NAME]: a new entry at the end of the
 * directory with the bytes of the file at `path`; `name` NULL for the
 * file's own name. The file must be readable now; it is read at the commit. */
VELARC_API velarc_status velarc_change_add_file(velarc_change* change, const char* path, const char* name);

/* A new entry `name` at the end of the directory with `size` bytes copied
 * from `bytes` (which may be NULL when `size` is 0), checked as add checks a
 * file's name. */
VELARC_API velarc_status velarc_change_add_bytes(velarc_change* change, const char* name, const void* bytes,
                                                 size_t size);

/* velarc replace ARCHIVE NAME FILE: the first entry named `name` gets the
 * bytes of the file at `path` (readable now, read at the commit), its name
 * field kept. */
VELARC_API velarc_status velarc_change_replace_file(velarc_change* change, const char* name,
                                                    const char* path);

/* The first entry named `name` gets `size` bytes copied from `bytes`. */
VELARC_API velarc_status velarc_change_replace_bytes(velarc_change* change, const char* name,
                                                     const void* bytes, size_t size);

/* velarc remove ARCHIVE NAME: every entry of the name goes. */
VELARC_API velarc_status velarc_change_remove(velarc_change* change, const char* name);

/* velarc rename ARCHIVE OLD NEW: the first entry named `old_name` gets the
 * name field of `new_name`. */
VELARC_API velarc_status velarc_change_rename(velarc_change* change, const char* old_name,
                                              const char* new_name);

/* velarc update ARCHIVE FOLDER on the change as it stands: each entry whose
 * file in `folder` (not its subfolders) holds other bytes gets that file,
 * read at the commit, its name field kept. The lines that update prints
 * ("updated NAME: OLD -> NEW bytes", "not in the archive: FILE", ...) are
 * told as output through `events` (which may be NULL), and so are its
 * messages and progress; a progress callback that returns 0 cancels:
 * VELARC_CANCELLED. An update that changes nothing or fails leaves the
 * change as it was. VELARC_NOT_FOUND: no such folder; VELARC_REFUSED: a
 * file, not a folder; VELARC_PROBLEMS: a file that cannot be compared, or
 * an entry whose data lie outside the archive. The caller keeps `folder`
 * and `events`. */
VELARC_API velarc_status velarc_change_update(velarc_change* change, const char* folder,
                                              const velarc_events* events);

/* Writes the new archive into the lock and renames it in place, the old one
 * kept as ARCHIVE.bak when asked; an edit of an archive with no edit writes
 * nothing, and a create with none writes the 4-byte empty archive. The
 * messages (the notes of names that the name field cut too) and the
 * progress are told through `events` (which may be NULL); a progress
 * callback that returns 0 cancels: VELARC_CANCELLED, the archive as it was,
 * no lock left. VELARC_PROBLEMS: the writing or the rename failed, the
 * archive as it was; VELARC_MISUSE: after a failed begin. Frees the handle,
 * whatever the status. */
VELARC_API velarc_status velarc_change_commit(velarc_change* change, const velarc_events* events);

/* Gives the change up: the archive as it was, no lock left. Frees the
 * handle; NULL is allowed. */
VELARC_API void velarc_change_abort(velarc_change* change);

/* The message of the calling thread's last call on `change` that failed
 * (the first that its velarc command prints, after "velarc: "); "" when
 * none failed. The text stays the handle's, unchanged until that thread's
 * next call on it; NULL gives "out of memory". */
VELARC_API const char* velarc_change_message(const velarc_change* change);

#ifdef __cplusplus
}
#endif

#endif
