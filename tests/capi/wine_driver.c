/* Uses velarc.dll as a Windows program does, through its import library:
 * opens ARCHIVE, lists its entries, prints the bytes of the entry NAME and
 * checks the archive, printing what each call found. A call that fails
 * prints its status and the library's message, and the driver exits 1.
 * With --wide, ARCHIVE may hold characters that the code page lacks: it
 * opens the code page's argv[2], which has lost them, and then lists the
 * archive that the UTF-16 command line names, through velarc_open_w and
 * through velarc_open of the path that velarc_path_from_wide makes.
 *
 *   wine_driver ARCHIVE NAME
 *   wine_driver --wide ARCHIVE */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <windows.h>

#include <shellapi.h>

#include "velarc.h"

static int failed(const char* call, velarc_status status, const velarc_archive* archive)
{
    printf("%s: %s: %s\n", call, velarc_status_name(status), velarc_message(archive));
    return EXIT_FAILURE;
}

static int told(void* context, const velarc_entry* entry, const char* message)
{
    (void)context;
    printf("problem: %s: %s\n", entry->name, message);
    return 1;
}

static int listed(velarc_archive* archive)
{
    uint32_t count = 0;
    velarc_status status = velarc_count(archive, &count);
    if (status != VELARC_OK) {
        return failed("velarc_count", status, archive);
    }
    velarc_entry* entries = calloc((size_t)count + 1, sizeof *entries);
    if (entries == NULL) {
        return failed("calloc", VELARC_NO_MEMORY, NULL);
    }
    size_t listed_count = 0;
    status = velarc_directory(archive, entries, count, &listed_count);
    if (status != VELARC_OK) {
        free(entries);
        return failed("velarc_directory", status, archive);
    }
    printf("%lu entries\n", (unsigned long)listed_count);
    for (size_t k = 0; k < listed_count; ++k) {
        printf("%u %u %u %s\n", entries[k].index, entries[k].offset, entries[k].size, entries[k].name);
    }
    free(entries);
    return EXIT_SUCCESS;
}

static int read_entry(velarc_archive* archive, const char* name)
{
    velarc_entry entry;
    velarc_status status = velarc_find(archive, name, &entry);
    if (status != VELARC_OK) {
        return failed("velarc_find", status, archive);
    }
    char bytes[4096];
    size_t got = 0;
    status = velarc_read(archive, entry.index, 0, bytes, sizeof bytes, &got);
    if (status != VELARC_OK) {
        return failed("velarc_read", status, archive);
    }
    printf("%s: %lu bytes: %.*s\n", entry.name, (unsigned long)got, (int)got, bytes);
    return EXIT_SUCCESS;
}

static int checked(velarc_archive* archive)
{
    uint64_t problems = 0;
    const velarc_status status = velarc_check(archive, told, NULL, &problems);
    if (status != VELARC_OK && status != VELARC_PROBLEMS) {
        return failed("velarc_check", status, archive);
    }
    printf("check: %s, %lu problems\n", velarc_status_name(status), (unsigned long)problems);
    return EXIT_SUCCESS;
}

/* Lists the archive that `call` opened, or tells why it did not. */
static int opened(const char* call, velarc_status status, velarc_archive* archive)
{
    printf("%s:\n", call);
    const int result = status == VELARC_OK ? listed(archive) : failed(call, status, archive);
    velarc_close(archive);
    return result;
}

static int opened_as_char(const wchar_t* path)
{
    size_t needed = 0;
    velarc_status status = velarc_path_from_wide(path, NULL, 0, &needed);
    char* converted = status == VELARC_SHORT_BUFFER ? malloc(needed) : NULL;
    if (converted == NULL) {
        printf("velarc_path_from_wide: %s, %lu bytes\n", velarc_status_name(status), (unsigned long)needed);
        return EXIT_FAILURE;
    }
    status = velarc_path_from_wide(path, converted, needed, &needed);
    velarc_archive* archive = NULL;
    if (status == VELARC_OK) {
        status = velarc_open(converted, &archive);
    }
    free(converted);
    return opened("velarc_open of velarc_path_from_wide's path", status, archive);
}

static int wide(const char* code_page_path)
{
    velarc_archive* archive = NULL;
    /* The status alone: the message holds the path as the code page spoiled it. */
    printf("velarc_open of the code page's argument: %s\n",
           velarc_status_name(velarc_open(code_page_path, &archive)));
    velarc_close(archive);

    int count = 0;
    wchar_t** const words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == NULL) {
        return failed("CommandLineToArgvW", VELARC_NO_MEMORY, NULL);
    }
    int result = EXIT_FAILURE;
    if (count != 3) {
        fputs("wine_driver: the UTF-16 command line splits otherwise than argv\n", stderr);
    } else {
        archive = NULL;
        const velarc_status status = velarc_open_w(words[2], &archive);
        result = opened("velarc_open_w", status, archive);
        if (result == EXIT_SUCCESS) {
            result = opened_as_char(words[2]);
        }
    }
    LocalFree(words);
    return result;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fputs("usage: wine_driver ARCHIVE NAME\n       wine_driver --wide ARCHIVE\n", stderr);
        return 2;
    }
    printf("velarc %s\n", velarc_version());
    if (strcmp(argv[1], "--wide") == 0) {
        return wide(argv[2]);
    }
    velarc_archive* archive = NULL;
    const velarc_status status = velarc_open(argv[1], &archive);
    int result = status == VELARC_OK ? listed(archive) : failed("velarc_open", status, archive);
    if (result == EXIT_SUCCESS) {
        result = read_entry(archive, argv[2]);
    }
    if (result == EXIT_SUCCESS) {
        result = checked(archive);
    }
    velarc_close(archive);
    return result;
}
