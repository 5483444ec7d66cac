"""Reading an archive: its entries against velarc list --json, look-ups by
velarc's name rule, check against velarc check, and every failure as the
command line fails."""
import json
import os
import tempfile
import threading

import pytest
from conftest import archive_bytes, velarc, write
from hypothesis import given, settings
from hypothesis import strategies as st

import velarc as module

FIELD_BYTES = st.binary(min_size=0, max_size=16)
ARCHIVES = st.lists(st.tuples(FIELD_BYTES, st.binary(max_size=40)), max_size=8)


def entry_json(entry):
    return {"index": entry.index + 1, "offset": entry.offset, "size": entry.size,
            "name": entry.name, "field": entry.field.hex()}


@settings(max_examples=60, deadline=None)
@given(entries=ARCHIVES, cut=st.integers(min_value=0, max_value=30))
def test_entries_are_list_json(entries, cut):
    with tempfile.TemporaryDirectory() as folder:
        entries_are_list_json(os.path.join(folder, "game.arc"), entries, cut)


def entries_are_list_json(path, entries, cut):
    data = archive_bytes(entries)
    write(path, data[:max(len(data) - cut, 4 + 24 * len(entries))])
    listed = json.loads(velarc("list", "--json", path).out)
    with module.open(path) as arc:
        assert (arc.size, arc.count, len(arc)) == (listed["length"], listed["count"], listed["count"])
        # list --json writes each name as UTF-8 text, its other bytes as code points.
        got = [dict(entry_json(e), name=e.field.split(b"\0")[0].decode("latin-1")) for e in arc]
        want = [dict(e, name=bytes.fromhex(e["field"]).split(b"\0")[0].decode("latin-1")) for e in listed["entries"]]
        assert got == want
        assert [os.fsencode(e.name) for e in arc] == [e.field.split(b"\0")[0] for e in arc]
        assert arc.names() == [e.name for e in arc]
        lines = [line for line in velarc("check", path).out.decode("latin-1").splitlines()
                 if not line.startswith("ok: ")]
        assert [line.encode("latin-1") for line in lines] == [os.fsencode(p) for p in arc.check()]
        labelled = [(e, p) for e in arc for p in e.problems]
        assert [os.fsencode(line.split(": ", 1)[1]) for line in arc.check()] == \
            [os.fsencode(p) for _, p in labelled]


@pytest.fixture
def game(folder):
    return write("game.arc", archive_bytes([(b"LEVEL1.CFG", b"lives=3\n"), (b"tiles.dat", bytes(range(100))),
                                            (b"level1.cfg", b"again"), (b"empty", b""), (b"\xe9t\xe9", b"x")]))


@pytest.mark.parametrize("name, index", [
    ("level1.cfg", 0), ("LEVEL1.CFG", 0), (b"Level1.Cfg", 0), ("level1.cfg. ", 0), ("TILES.DAT", 1),
    (os.fsdecode(b"\xe9t\xe9"), 4), (b"\xc9T\xc9", 4),
])
def test_look_ups_take_the_first_entry_by_the_name_rule(game, name, index):
    with module.open(game) as arc:
        assert name in arc
        assert arc[name] == arc[index] == arc.get(name)
        assert arc[name].index == index


def test_a_missing_name_or_index(game):
    with module.open(game) as arc:
        assert "nothing" not in arc and 3 not in arc
        assert arc.get("nothing") is None
        with pytest.raises(module.EntryNotFound) as raised:
            arc["nothing"]
        assert isinstance(raised.value, KeyError)
        assert str(raised.value) == 'game.arc: no entry named "nothing"'
        with pytest.raises(module.EntryNotFound):
            arc.read("nothing")
        with pytest.raises(IndexError):
            arc[5]


def test_read_gives_the_entry_s_bytes(game):
    with module.open(game) as arc:
        assert arc.read("tiles.dat") == bytes(range(100))
        assert arc.read(arc[2]) == b"again"
        assert arc.read("empty") == b""


@pytest.mark.parametrize("content, kind, command", [
    (None, module.Error, "list"),
    (b"\1\0", module.NotAnArchive, "list"),
    (b"\5\0\0\0" + bytes(30), module.NotAnArchive, "list"),
])
def test_an_open_fails_as_velarc_fails(folder, content, kind, command):
    if content is not None:
        write("game.arc", content)
    with pytest.raises(kind) as raised:
        module.open("game.arc")
    assert type(raised.value) is kind
    assert str(raised.value) == velarc(command, "game.arc").message()


def test_a_folder_is_no_archive(folder):
    os.mkdir("game.arc")
    with pytest.raises(module.NotAnArchive) as raised:
        module.open("game.arc")
    assert str(raised.value) == "game.arc: a folder, not a file"


def test_data_past_the_end_are_refused_as_extract_refuses_them(folder):
    data = archive_bytes([(b"far", b"0123456789"), (b"none", b"")])
    write("game.arc", data[:-4])
    refused = velarc("extract", "game.arc", "far", "-C", "out")
    with module.open("game.arc") as arc:
        for reading in (lambda: arc.read("far"), lambda: arc.open("far").read()):
            with pytest.raises(module.Error) as raised:
                reading()
            assert str(raised.value) == refused.message()
        assert arc["far"].problems == ("data end at byte 62, past the archive's end at 58",)


def test_two_threads_read_one_archive(folder):
    entries = [(b"f%02d" % k, os.urandom(5000 + k)) for k in range(40)]
    write("game.arc", archive_bytes(entries))
    failures = []
    with module.open("game.arc") as arc:
        def reader(order):
            for k in order:
                with arc.open(arc[k]) as file:
                    pieces = iter(lambda: file.read(333), b"")
                    if b"".join(pieces) != entries[k][1]:
                        failures.append(k)

        threads = [threading.Thread(target=reader, args=(order,))
                   for order in (range(40), reversed(range(40)))]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    assert failures == []


def test_a_closed_archive(game):
    arc = module.open(game)
    arc.close()
    arc.close()
    with pytest.raises(ValueError):
        arc.read("tiles.dat")


def test_the_version_is_velarc_s():
    assert "velarc " + module.__version__ == velarc("--version").out.decode().strip()
