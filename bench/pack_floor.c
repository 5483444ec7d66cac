// The least work a packer can do, in system calls, for the job bindle does:
// list the folder, take the size of each file whose name matches, sort the
// names as bindle does, write the whole directory in one write, then per file
// print its progress line as bindle does, and open, copy and close it. The
// copy is a read and a write, or with --kernel one copy_file_range, in pieces
// of the tools' copy buffer; with --whole one copy_file_range of the whole file.
// Each file opens for reading and writing, as bindle opens it.
// Usage: pack_floor [--kernel|--whole] PATTERN (fnmatch), in the folder to pack;
// writes floor.arc, byte for byte the archive that bindle writes.
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "floor_console.h"

// The tools' own copy buffer: every file of the small sets moves in one read.
enum { piece_size = 276004, entry_size = 24, name_size = 16 };
static char piece[piece_size];

struct file {
    char* name;
    uint32_t size;
};

static void fail(const char* what)
{
    perror(what);
    exit(1);
}

static void put32(unsigned char* at, uint32_t value)
{
    for (int k = 0; k < 4; ++k)
        at[k] = (unsigned char)(value >> (8 * k));
}

static void write_all(int fd, const void* bytes, size_t size)
{
    if (write(fd, bytes, size) != (ssize_t)size)
        fail("write");
}

static unsigned char folded(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? (unsigned char)(c - 'a' + 'A') : c;
}

// bindle's order: by the names with ASCII letters upper-cased, bytewise; ties
// by the names' own bytes.
static int compare_names(const void* a, const void* b)
{
    const unsigned char* x = (const unsigned char*)((const struct file*)a)->name;
    const unsigned char* y = (const unsigned char*)((const struct file*)b)->name;
    for (size_t k = 0;; ++k) {
        if (folded(x[k]) != folded(y[k]))
            return folded(x[k]) < folded(y[k]) ? -1 : 1;
        if (x[k] == 0)
            return strcmp((const char*)x, (const char*)y);
    }
}

// bindle's name field: a stem of at most 12 bytes, the dot and at most 3.
static void encode_name(unsigned char* field, const char* name)
{
    const char* dot = strchr(name, '.');
    if (!dot) {
        strncpy((char*)field, name, name_size);
        return;
    }
    size_t stem = (size_t)(dot - name);
    if (stem > 12)
        stem = 12;
    memcpy(field, name, stem);
    field[stem] = '.';
    strncpy((char*)field + stem + 1, dot + 1, 3);
}

int main(int argc, char** argv)
{
    const int whole = argc == 3 && strcmp(argv[1], "--whole") == 0;
    const int kernel = whole || (argc == 3 && strcmp(argv[1], "--kernel") == 0);
    if (argc != 2 + kernel) {
        fputs("usage: pack_floor [--kernel|--whole] PATTERN\n", stderr);
        return 2;
    }
    const char* pattern = argv[1 + kernel];
    console_start();
    console_put("ARC packer for Velmoran      TIQ", 32);
    console_end_line();
    console_put("Enter shablon :", 15);
    console_show();

    DIR* folder = opendir(".");
    if (!folder)
        fail(".");
    struct file* files = NULL;
    size_t count = 0, room = 0;
    for (const struct dirent* entry; (entry = readdir(folder));) {
        if (entry->d_name[0] == '.' || fnmatch(pattern, entry->d_name, 0) != 0 ||
            strcmp(entry->d_name, "archive.arc") == 0 || strcmp(entry->d_name, "floor.arc") == 0)
            continue;
        struct stat info;
        if (stat(entry->d_name, &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (count == room) {
            room = room ? 2 * room : 1024;
            files = realloc(files, room * sizeof *files);
            if (!files)
                fail("realloc");
        }
        files[count].name = strdup(entry->d_name);
        files[count++].size = (uint32_t)info.st_size;
    }
    closedir(folder);
    if (count == 0) {
        console_flush();
        return 0;
    }
    qsort(files, count, sizeof *files, compare_names);

    const size_t directory_size = 4 + entry_size * count;
    unsigned char* directory = calloc(directory_size, 1);
    if (!directory)
        fail("calloc");
    put32(directory, (uint32_t)count);
    uint32_t offset = (uint32_t)directory_size;
    for (size_t k = 0; k < count; ++k) {
        unsigned char* entry = directory + 4 + entry_size * k;
        encode_name(entry, files[k].name);
        put32(entry + 16, offset);
        put32(entry + 20, files[k].size);
        offset += files[k].size;
    }
    const int archive = open("floor.arc", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (archive == -1)
        fail("floor.arc");
    write_all(archive, directory, directory_size);

    uint64_t position = directory_size;
    for (size_t k = 0; k < count; ++k) {
        console_line(position, files[k].name, strlen(files[k].name));
        const int input = open(files[k].name, O_RDWR);
        if (input == -1)
            fail(files[k].name);
        for (size_t left = files[k].size; left > 0;) {
            const size_t want = whole || left < piece_size ? left : piece_size;
            if (kernel) {
                if (copy_file_range(input, NULL, archive, NULL, want, 0) != (ssize_t)want)
                    fail(files[k].name);
            } else {
                if (read(input, piece, want) != (ssize_t)want)
                    fail(files[k].name);
                write_all(archive, piece, want);
            }
            left -= want;
        }
        position += files[k].size;
        close(input);
    }
    if (close(archive) != 0)
        fail("floor.arc");
    console_flush();
    return 0;
}
