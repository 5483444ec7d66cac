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
 * only ever added, and a struct only ever grows at its end where the caller
 * passes its size; those additions keep the SONAME. Only an incompatible
 * change (a function removed or changed, a struct's layout changed) gives a
 * new SONAME and a new version node. */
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
    VELARC_OK = 0,           /* done */
    VELARC_PROBLEMS = 1,     /* problems found (a check), or the work done in part */
    VELARC_REFUSED = 2,      /* nothing done: no archive, one cut inside its directory, a name or an
                                argument that velarc refuses, an entry whose data are out of reach */
    VELARC_CANCELLED = 3,    /* stopped by the caller's callback: nothing changed, nothing left behind */
    VELARC_NO_MEMORY = 4,    /* out of memory: nothing changed */
    VELARC_NOT_FOUND = 5,    /* no such file, or no entry of the name */
    VELARC_RANGE = 6,        /* an index past the last entry, a position past an entry's end */
    VELARC_LOCKED = 7,       /* another velarc, or another change of this process, is changing it */
    VELARC_MISUSE = 8,       /* a NULL where a pointer is needed, a change used after its end */
    VELARC_SHORT_BUFFER = 9, /* the caller's buffer is too small: the length needed is told */
    VELARC_IO_ERROR = 10     /* a file could not be read or written */
} velarc_status;

/* The status's own name, e.g. "VELARC_OK"; "VELARC_UNKNOWN" for a number
 * outside the set. Static text. */
VELARC_API const char* velarc_status_name(velarc_status status);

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

#ifdef __cplusplus
}
#endif

#endif
