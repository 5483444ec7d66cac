"""extract and extractall write what velarc extract writes, and fail where
it fails, after writing what it writes."""
import os

import pytest
from conftest import archive_bytes, tree, velarc, write

import velarc as module

ENTRIES = [(b"level1.cfg", b"lives=3\n"), (b"tiles.dat", bytes(range(200))), (b"LEVEL2.CFG", b"x"),
           (b"empty", b""), (b"twice", b"first"), (b"TWICE", b"second")]
FLAWED = [(b"good.txt", b"good"), (b"a/b", b"no"), (b"..", b"no"), (b"after.txt", b"after")]


@pytest.mark.parametrize("entries, patterns, jobs", [
    (ENTRIES, None, None), (ENTRIES, None, 1), (ENTRIES, ["*.cfg"], 4), (ENTRIES, ["t*", "e*"], None),
    (FLAWED, None, 2), (FLAWED, ["*.txt"], 1),
])
def test_extractall_writes_what_velarc_extract_writes(folder, entries, patterns, jobs):
    write("game.arc", archive_bytes(entries))
    ran = velarc("extract", "game.arc", "-C", "cli", *(patterns or []))
    with module.open("game.arc") as arc:
        if ran.code == 0:
            written = arc.extractall("module", patterns=patterns, jobs=jobs)
        else:
            with pytest.raises(module.Error) as raised:
                arc.extractall("module", patterns=patterns, jobs=jobs)
            assert str(raised.value) == ran.message()
            written = None
    assert tree("module") == tree("cli")
    if written is not None:
        assert sorted(os.path.relpath(path, "module") for path in written) == [path for path, _ in tree("cli")]


def test_extract_gives_the_path_of_the_file_written(folder):
    write("game.arc", archive_bytes(ENTRIES))
    with module.open("game.arc") as arc:
        assert arc.extract("LEVEL1.cfg", "work") == os.path.join("work", "level1.cfg")
        assert arc.extract("tiles.dat") == "tiles.dat"
    assert tree("work") == [("level1.cfg", b"lives=3\n")]


@pytest.mark.parametrize("call", [
    lambda arc: arc.extract("missing", "work"),
    lambda arc: arc.extractall("work", patterns=["*.none"]),
])
def test_a_pattern_that_matches_nothing(folder, call):
    write("game.arc", archive_bytes(ENTRIES))
    with module.open("game.arc") as arc:
        with pytest.raises(module.EntryNotFound) as raised:
            call(arc)
    assert str(raised.value) == 'game.arc: "' + str(raised.value).split('"')[1] + '": no entry matches'


def test_keep_old_leaves_a_file_and_raises_after_the_rest(folder):
    write("game.arc", archive_bytes(ENTRIES[:2]))
    write("work/level1.cfg", b"mine")
    with module.open("game.arc") as arc:
        with pytest.raises(module.Error) as raised:
            arc.extractall("work", keep_old=True)
    assert str(raised.value) == velarc("extract", "-k", "game.arc", "-C", "work").message()
    assert tree("work") == [("level1.cfg", b"mine"), ("tiles.dat", bytes(range(200)))]


def test_progress_hears_each_file_and_false_cancels(folder):
    write("game.arc", archive_bytes(ENTRIES))
    heard = []
    with module.open("game.arc") as arc:
        written = arc.extractall("all", progress=lambda done, name: heard.append((done, name)))
        assert len(written) == len(tree("all"))
        assert heard == [(0, "")] + [(k + 1, name.decode()) for k, (name, _) in enumerate(ENTRIES)]
        with pytest.raises(module.Cancelled):
            arc.extractall("cut", progress=lambda done, name: done < 2)
    assert len(tree("cut")) <= 2


def test_an_exception_in_progress_stops_the_extraction_and_goes_on_up(folder):
    write("game.arc", archive_bytes(ENTRIES))

    def interrupted(done, name):
        if done == 1:
            raise KeyboardInterrupt

    with module.open("game.arc") as arc:
        with pytest.raises(KeyboardInterrupt):
            arc.extractall("cut", progress=interrupted)
