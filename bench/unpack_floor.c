// The least work an unpacker can do, in system calls, for the job unbindle
// does: open the archive, read the entry count and the whole directory, then
// per entry print its progress line as unbindle does, and create, copy and
// close its file. The copy is a pread and a write, or with --kernel one
// copy_file_range.
// Usage: unpack_floor [--kernel] ARCHIVE, in the folder to unpack into.
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "floor_console.h"

// The tools' own copy buffer: every entry of the small sets moves in one read.
enum { piece_size = 276004, entry_size = 24, name_size = 16 };
static char piece[piece_size];

static void fail(const char* what)
{
    perror(what);
    exit(1);
}

static uint32_t get32(const unsigned char* at)
{
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

static void read_all(int fd, void* bytes, size_t size, off_t at)
{
    if (pread(fd, bytes, size, at) != (ssize_t)size)
        fail("archive cut short");
}

int main(int argc, char** argv)
{
    const int kernel = argc == 3 && strcmp(argv[1], "--kernel") == 0;
    if (argc != 2 + kernel) {
        fputs("usage: unpack_floor [--kernel] ARCHIVE\n", stderr);
        return 2;
    }
    console_start();
    console_put("ARC unpacker for Velmoran      TIQ", 34);
    console_end_line();
    const int archive = open(argv[1 + kernel], O_RDONLY);
    if (archive == -1)
        fail(argv[1 + kernel]);
    unsigned char count_bytes[4];
    read_all(archive, count_bytes, 4, 0);
    const size_t count = get32(count_bytes);
    unsigned char* directory = malloc(entry_size * count + 1);
    if (!directory)
        fail("malloc");
    read_all(archive, directory, entry_size * count, 4);

    uint64_t position = 4 + entry_size * (uint64_t)count;
    for (size_t k = 0; k < count; ++k) {
        const unsigned char* entry = directory + entry_size * k;
        char name[name_size + 1] = {0};
        memcpy(name, entry, name_size);
        console_line(position, name, name_size);
        const int output = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (output == -1)
            fail(name);
        off_t at = get32(entry + 16);
        for (size_t left = get32(entry + 20); left > 0;) {
            const size_t want = left < piece_size ? left : piece_size;
            if (kernel) {
                if (copy_file_range(archive, &at, output, NULL, want, 0) != (ssize_t)want)
                    fail(name);
            } else {
                read_all(archive, piece, want, at);
                if (write(output, piece, want) != (ssize_t)want)
                    fail(name);
                at += (off_t)want;
            }
            left -= want;
        }
        position = (uint64_t)at;
        if (close(output) != 0)
            fail(name);
    }
    close(archive);
    console_flush();
    return 0;
}
