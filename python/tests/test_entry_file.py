"""An entry as a binary file, by io's conventions."""
import io

import pytest
from conftest import archive_bytes, write

import velarc

DATA = bytes(range(256)) * 4


@pytest.fixture
def arc(folder):
    write("game.arc", archive_bytes([(b"tiles.dat", DATA), (b"empty", b"")]))
    with velarc.open("game.arc") as opened:
        yield opened


@pytest.mark.parametrize("steps, want", [
    ([("read", -1)], DATA),
    ([("read", None)], DATA),
    ([("read", 0)], b""),
    ([("seek", 64, 0), ("read", 16)], DATA[64:80]),
    ([("seek", 10, 0), ("seek", 5, 1), ("read", 3)], DATA[15:18]),
    ([("seek", -4, 2), ("read", 100)], DATA[-4:]),
    ([("seek", len(DATA) + 10, 0), ("read", 5)], b""),
    ([("read", 1000), ("read", 1000), ("read", -1)], b""),
])
def test_reads_and_seeks(arc, steps, want):
    with arc.open("tiles.dat") as file:
        got = None
        for step in steps:
            got = getattr(file, step[0])(*step[1:])
        assert got == want


def test_tell_follows_reads_and_seeks(arc):
    with arc.open("tiles.dat") as file:
        assert (file.readable(), file.seekable(), file.tell()) == (True, True, 0)
        file.read(10)
        assert file.tell() == 10
        assert file.seek(0, io.SEEK_END) == len(DATA) == file.tell()


def test_readinto_fills_the_buffer(arc):
    with arc.open("tiles.dat") as file:
        file.seek(1000)
        buffer = bytearray(50)
        assert file.readinto(buffer) == 24
        assert bytes(buffer[:24]) == DATA[1000:]
        assert file.readinto(memoryview(buffer)) == 0


@pytest.mark.parametrize("offset, whence", [(-1, 0), (-8, 1), (-len(DATA) - 1, 2)])
def test_a_seek_before_the_start_raises_and_keeps_the_position(arc, offset, whence):
    with arc.open("tiles.dat") as file:
        file.seek(7)
        with pytest.raises((ValueError, OSError)):
            file.seek(offset, whence)
        assert file.tell() == 7


def test_an_entry_of_no_bytes(arc):
    with arc.open("empty") as file:
        assert (file.read(), file.read(10), file.readinto(bytearray(4)), file.tell()) == (b"", b"", 0, 0)


def test_a_closed_file(arc):
    file = arc.open("tiles.dat")
    file.close()
    assert file.closed
    for call in (file.read, file.tell, lambda: file.seek(0), lambda: file.readinto(bytearray(1))):
        with pytest.raises(ValueError):
            call()


def test_buffered_and_text_wrappers(arc):
    with io.TextIOWrapper(io.BufferedReader(arc.open("tiles.dat")), encoding="latin-1") as text:
        assert text.read(5) == DATA[:5].decode("latin-1")
