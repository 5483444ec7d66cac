/* The C API's tests: a table of cases per program, each run in a scratch
 * folder of its own, and the archives they read written byte by byte. */
#ifndef CAPI_HARNESS_H
#define CAPI_HARNESS_H

#define _POSIX_C_SOURCE 200809L

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "velarc.h"

static int failures = 0;

static inline void check_that(int holds, const char* condition, const char* file, int line)
{
    if (holds)
        return;
    fprintf(stderr, "%s:%d: failed: %s\n", file, line, condition);
    ++failures;
}
#define CHECK(condition) check_that((condition) != 0, #condition, __FILE__, __LINE__)
#define CHECK_STATUS(call, status) CHECK((call) == (status))

static inline void check_text(const char* actual, const char* expected, const char* file, int line)
{
    if (strcmp(actual, expected) == 0)
        return;
    fprintf(stderr, "%s:%d: failed: the text\n%s\nis not\n%s\n", file, line, actual, expected);
    ++failures;
}
#define CHECK_TEXT(actual, expected) check_text((actual), (expected), __FILE__, __LINE__)

struct test_case {
    const char* name;
    void (*run)(void);
};

/* Runs each case in a new folder under the system's temporary folder, left
 * there when the case fails; the exit code counts the failed cases. */
static inline int run_cases(const struct test_case* cases, size_t count)
{
    const char* base = getenv("TMPDIR");
    int failed_cases = 0;
    size_t k;
    for (k = 0; k < count; ++k) {
        char folder[4096];
        char back[4096];
        int before = failures;
        snprintf(folder, sizeof folder, "%s/capi-XXXXXX", base != NULL && *base != '\0' ? base : "/tmp");
        if (mkdtemp(folder) == NULL || getcwd(back, sizeof back) == NULL || chdir(folder) != 0) {
            perror("scratch folder");
            return 2;
        }
        cases[k].run();
        if (chdir(back) != 0) {
            perror("back from the scratch folder");
            return 2;
        }
        if (failures == before) {
            char remove_command[4200];
            snprintf(remove_command, sizeof remove_command, "rm -rf '%s'", folder);
            if (system(remove_command) != 0)
                fprintf(stderr, "cannot remove %s\n", folder);
            printf("ok %s\n", cases[k].name);
        } else {
            printf("FAILED %s (its files: %s)\n", cases[k].name, folder);
            ++failed_cases;
        }
    }
    return failed_cases > 255 ? 255 : failed_cases;
}

static inline void write_file(const char* path, const void* bytes, size_t size)
{
    FILE* file = fopen(path, "wb");
    CHECK(file != NULL);
    if (file == NULL)
        return;
    CHECK(fwrite(bytes, 1, size, file) == size);
    CHECK(fclose(file) == 0);
}

/* The file's bytes, malloc'ed, and their count; NULL when it cannot be read. */
static inline char* file_bytes(const char* path, size_t* size)
{
    FILE* file = fopen(path, "rb");
    char* bytes;
    long length;
    *size = 0;
    if (file == NULL)
        return NULL;
    fseek(file, 0, SEEK_END);
    length = ftell(file);
    fseek(file, 0, SEEK_SET);
    bytes = malloc((size_t)length + 1);
    if (bytes != NULL && fread(bytes, 1, (size_t)length, file) == (size_t)length)
        *size = (size_t)length;
    fclose(file);
    return bytes;
}

static inline int file_exists(const char* path)
{
    struct stat status;
    return stat(path, &status) == 0;
}

static inline void put_u32(unsigned char* at, uint32_t value)
{
    at[0] = (unsigned char)value;
    at[1] = (unsigned char)(value >> 8);
    at[2] = (unsigned char)(value >> 16);
    at[3] = (unsigned char)(value >> 24);
}

struct fixture_entry {
    const char* name; /* up to 16 bytes, as the field holds them */
    const char* data;
};

/* An archive of the entries, their data end to end after the directory. */
static inline void write_archive(const char* path, const struct fixture_entry* entries, uint32_t count)
{
    size_t size = 4 + 24 * (size_t)count;
    size_t offset;
    unsigned char* bytes;
    uint32_t k;
    for (k = 0; k < count; ++k)
        size += strlen(entries[k].data);
    bytes = calloc(size, 1);
    CHECK(bytes != NULL);
    if (bytes == NULL)
        return;
    put_u32(bytes, count);
    offset = 4 + 24 * (size_t)count;
    for (k = 0; k < count; ++k) {
        unsigned char* entry = bytes + 4 + 24 * (size_t)k;
        size_t length = strlen(entries[k].data);
        memcpy(entry, entries[k].name, strlen(entries[k].name) < 16 ? strlen(entries[k].name) : 16);
        put_u32(entry + 16, (uint32_t)offset);
        put_u32(entry + 20, (uint32_t)length);
        memcpy(bytes + offset, entries[k].data, length);
        offset += length;
    }
    write_file(path, bytes, size);
    free(bytes);
}

#endif
