"""The C API as Python's ctypes sees it: the entry struct's layout, the
directory in one call, the handle of a failed open, and a read."""
import ctypes
import os
import struct
import sys
import tempfile


class Entry(ctypes.Structure):
    _fields_ = [
        ("index", ctypes.c_uint32),
        ("offset", ctypes.c_uint32),
        ("size", ctypes.c_uint32),
        ("problems", ctypes.c_uint32),
        ("kept_from", ctypes.c_uint32),
        ("field", ctypes.c_char * 16),
        ("name", ctypes.c_char * 17),
    ]


def archive_bytes(entries):
    directory = b""
    data = b""
    offset = 4 + 24 * len(entries)
    for name, content in entries:
        directory += name.ljust(16, b"\0") + struct.pack("<II", offset + len(data), len(content))
        data += content
    return struct.pack("<I", len(entries)) + directory + data


def main(library_path):
    velarc = ctypes.CDLL(library_path)
    handle = ctypes.c_void_p
    velarc.velarc_open.argtypes = [ctypes.c_char_p, ctypes.POINTER(handle)]
    velarc.velarc_message.argtypes = [handle]
    velarc.velarc_message.restype = ctypes.c_char_p
    velarc.velarc_close.argtypes = [handle]
    velarc.velarc_directory.argtypes = [handle, ctypes.POINTER(Entry), ctypes.c_size_t,
                                        ctypes.POINTER(ctypes.c_size_t)]
    velarc.velarc_read.argtypes = [handle, ctypes.c_uint32, ctypes.c_uint64, ctypes.c_void_p,
                                   ctypes.c_size_t, ctypes.POINTER(ctypes.c_size_t)]
    velarc.velarc_version.restype = ctypes.c_char_p
    failures = []

    def expect(holds, what):
        if not holds:
            failures.append(what)

    expect(velarc.velarc_version() == os.environ["PROJECT_VERSION"].encode(), "the version")
    with tempfile.TemporaryDirectory() as folder:
        missing = handle()
        status = velarc.velarc_open(os.path.join(folder, "missing.arc").encode(), ctypes.byref(missing))
        expect(status == 5 and velarc.velarc_message(missing).endswith(b"missing.arc: no such file"),
               "a failed open's handle and message")
        velarc.velarc_close(missing)

        path = os.path.join(folder, "game.arc")
        with open(path, "wb") as file:
            file.write(archive_bytes([(b"a.txt", b"alpha"), (b"B.TXT", b"bravo!"), (b"a.TXT", b"again")]))
        archive = handle()
        expect(velarc.velarc_open(path.encode(), ctypes.byref(archive)) == 0, "the open")
        needed = ctypes.c_size_t()
        expect(velarc.velarc_directory(archive, None, 0, ctypes.byref(needed)) == 9 and needed.value == 3,
               "the directory's size")
        entries = (Entry * needed.value)()
        expect(velarc.velarc_directory(archive, entries, len(entries), ctypes.byref(needed)) == 0,
               "the directory")
        expect([e.name for e in entries] == [b"a.txt", b"B.TXT", b"a.TXT"], "the names")
        expect([(e.offset, e.size) for e in entries] == [(76, 5), (81, 6), (87, 5)], "the offsets and sizes")
        expect(entries[0].problems == 1 << 10 and entries[0].kept_from == 2, "the entry written again")
        buffer = ctypes.create_string_buffer(16)
        got = ctypes.c_size_t()
        expect(velarc.velarc_read(archive, 1, 2, buffer, 16, ctypes.byref(got)) == 0
               and buffer.raw[:got.value] == b"avo!", "a read")
        velarc.velarc_close(archive)
    for failure in failures:
        print("failed:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
