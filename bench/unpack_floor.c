// The least work an unpacker can do, in system calls: open the archive, read
// the entry count and the whole directory, then per entry open, pread, write
// and close.
// Usage: unpack_floor ARCHIVE, in the folder to unpack into.
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// The tools' own copy buffer: every entry of the small sets moves in one read.
enum { piece_size = 276004, entry_size = 24 };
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
    if (argc != 2) {
        fputs("usage: unpack_floor ARCHIVE\n", stderr);
        return 2;
    }
    const int archive = open(argv[1], O_RDONLY);
    if (archive == -1)
        fail(argv[1]);
    unsigned char count_bytes[4];
    read_all(archive, count_bytes, 4, 0);
    const size_t count = get32(count_bytes);
    unsigned char* directory = malloc(entry_size * count + 1);
    if (!directory)
        fail("malloc");
    read_all(archive, directory, entry_size * count, 4);

    for (size_t k = 0; k < count; ++k) {
        const unsigned char* entry = directory + entry_size * k;
        char name[17] = {0};
        memcpy(name, entry, 16);
        const int output = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (output == -1)
            fail(name);
        off_t at = get32(entry + 16);
        for (size_t left = get32(entry + 20); left > 0;) {
            const size_t want = left < piece_size ? left : piece_size;
            read_all(archive, piece, want, at);
            if (write(output, piece, want) != (ssize_t)want)
                fail(name);
            at += (off_t)want;
            left -= want;
        }
        if (close(output) != 0)
            fail(name);
    }
    close(archive);
    return 0;
}
