// The least work a packer can do, in system calls: list the folder, take the
// size of each file whose name matches, write the whole directory in one
// write, then per file open, read, write and close.
// Usage: pack_floor PATTERN (fnmatch), in the folder to pack; writes floor.arc.
#define _POSIX_C_SOURCE 200809L
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// The tools' own copy buffer: every file of the small sets moves in one read.
enum { piece_size = 276004, entry_size = 24 };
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

int main(int argc, char** argv)
{
    if (argc != 2) {
        fputs("usage: pack_floor PATTERN\n", stderr);
        return 2;
    }
    DIR* folder = opendir(".");
    if (!folder)
        fail(".");
    struct file* files = NULL;
    size_t count = 0, room = 0;
    for (const struct dirent* entry; (entry = readdir(folder));) {
        if (entry->d_name[0] == '.' || fnmatch(argv[1], entry->d_name, 0) != 0)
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

    const size_t directory_size = 4 + entry_size * count;
    unsigned char* directory = calloc(directory_size, 1);
    if (!directory)
        fail("calloc");
    put32(directory, (uint32_t)count);
    uint32_t offset = (uint32_t)directory_size;
    for (size_t k = 0; k < count; ++k) {
        unsigned char* entry = directory + 4 + entry_size * k;
        strncpy((char*)entry, files[k].name, 16);
        put32(entry + 16, offset);
        put32(entry + 20, files[k].size);
        offset += files[k].size;
    }
    const int archive = open("floor.arc", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (archive == -1)
        fail("floor.arc");
    write_all(archive, directory, directory_size);

    for (size_t k = 0; k < count; ++k) {
        const int input = open(files[k].name, O_RDONLY);
        if (input == -1)
            fail(files[k].name);
        for (size_t left = files[k].size; left > 0;) {
            const size_t want = left < piece_size ? left : piece_size;
            if (read(input, piece, want) != (ssize_t)want)
                fail(files[k].name);
            write_all(archive, piece, want);
            left -= want;
        }
        close(input);
    }
    if (close(archive) != 0)
        fail("floor.arc");
    return 0;
}
