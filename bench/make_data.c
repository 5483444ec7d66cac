// Makes a benchmark folder, the same on every run: COUNT files named
// f000000.dat, f000001.dat, ... of pseudo-random sizes from 0 to MAX_SIZE bytes
// (the first file empty, the last one of MAX_SIZE bytes) and pseudo-random
// bytes. With MATCHING given, only that many files, spread evenly over the
// names, end in .dat; the others end in .txt.
// Usage: make_data FOLDER COUNT MAX_SIZE [MATCHING]
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { block_size = 1 << 20 };
static uint64_t block[block_size / 8];
static uint64_t state = 0x9E3779B97F4A7C15u;

// xorshift64: fast, and the same sequence everywhere.
static uint64_t next_random(void)
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

static void fail(const char* what)
{
    perror(what);
    exit(1);
}

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        fputs("usage: make_data FOLDER COUNT MAX_SIZE [MATCHING]\n", stderr);
        return 2;
    }
    const unsigned long count = strtoul(argv[2], NULL, 10);
    const unsigned long long max_size = strtoull(argv[3], NULL, 10);
    const unsigned long matching = argc == 5 ? strtoul(argv[4], NULL, 10) : count;
    if (mkdir(argv[1], 0777) != 0 && errno != EEXIST)
        fail(argv[1]);
    if (chdir(argv[1]) != 0)
        fail(argv[1]);
    for (unsigned long k = 0; k < count; ++k) {
        const unsigned long long size =
            k + 1 == count ? max_size : k == 0 ? 0 : next_random() % (max_size + 1);
        const int dat = matching == count || (k * matching) % count < matching;
        char name[32];
        snprintf(name, sizeof name, "f%06lu.%s", k, dat ? "dat" : "txt");
        const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd == -1)
            fail(name);
        for (unsigned long long left = size; left > 0;) {
            const size_t piece = left < block_size ? (size_t)left : block_size;
            for (size_t w = 0; w < (piece + 7) / 8; ++w)
                block[w] = next_random();
            if (write(fd, block, piece) != (ssize_t)piece)
                fail(name);
            left -= piece;
        }
        if (close(fd) != 0)
            fail(name);
    }
    return 0;
}
