// The floors' progress lines, written out as the tools write theirs: text
// gathers in a buffer of 128 bytes that goes out when full, and after every
// line when standard output is a character device (a terminal, /dev/null).
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char console[128];
static size_t console_length;
static int console_is_device;

static void console_start(void)
{
    struct stat info;
    console_is_device = fstat(1, &info) == 0 && S_ISCHR(info.st_mode);
}

static void console_flush(void)
{
    if (console_length > 0 && write(1, console, console_length) != (ssize_t)console_length) {
        perror("standard output");
        _exit(1);
    }
    console_length = 0;
}

static void console_put(const char* text, size_t size)
{
    while (size > 0) {
        size_t piece = sizeof console - console_length;
        if (piece > size)
            piece = size;
        memcpy(console + console_length, text, piece);
        console_length += piece;
        text += piece;
        size -= piece;
        if (console_length == sizeof console)
            console_flush();
    }
}

// Shows what gathered at once on a device.
static void console_show(void)
{
    if (console_is_device)
        console_flush();
}

static void console_end_line(void)
{
    console_put("\r\n", 2);
    console_show();
}

// "POSITION NAME" and the line's end; the name as `size` bytes.
static void console_line(uint64_t position, const char* name, size_t size)
{
    char number[24];
    const int digits = snprintf(number, sizeof number, "%llu ", (unsigned long long)position);
    console_put(number, (size_t)digits);
    console_put(name, size);
    console_end_line();
}
