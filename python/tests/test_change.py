"""Changes: what the module writes is byte for byte what velarc writes for
the same edits run as separate commands; a change holds the archive's lock
from its opening and writes nothing before its commit; one that fails
leaves the archive as it was, and no lock."""
import fcntl
import os
import tempfile

import pytest
from conftest import archive_bytes, read, velarc, write
from hypothesis import given, settings
from hypothesis import strategies as st

import velarc as module

NAMES = st.sampled_from(["a.txt", "A.TXT", "b.dat", "c", "sub/d", "e."])
DATA = st.binary(max_size=30)
EDITS = st.lists(st.one_of(
    st.tuples(st.just("add"), NAMES, DATA, st.booleans()),
    st.tuples(st.just("write"), NAMES, DATA),
    st.tuples(st.just("replace"), NAMES, DATA),
    st.tuples(st.just("remove"), NAMES),
    st.tuples(st.just("rename"), NAMES, NAMES),
), max_size=6)
START = archive_bytes([(b"a.txt", b"alpha"), (b"b.dat", b"bravo"), (b"A.TXT", b"again")])


def by_command_line(edit, step):
    """The edit as velarc's command line, and whether its message is the
    module's (a file that the module makes of bytes is named by its entry)."""
    kind = edit[0]
    if kind == "add":
        _, name, data, as_name = edit
        path = write(os.path.join("files%d" % step, "x" if as_name else os.path.basename(name)), data)
        return ["add", "game.arc", path] + (["--as", name] if as_name else []), True
    if kind == "write":
        return ["add", "game.arc", write("bytes%d" % step, edit[2]), "--as", edit[1]], False
    if kind == "replace":
        return ["replace", "game.arc", edit[1], write("bytes%d" % step, edit[2])], False
    if kind == "remove":
        return ["remove", "game.arc", edit[1]], True
    return ["rename", "game.arc", edit[1], edit[2]], True


def by_module(arc, edit, step):
    kind = edit[0]
    if kind == "add":
        _, name, _, as_name = edit
        path = os.path.join("files%d" % step, "x" if as_name else os.path.basename(name))
        return arc.add(path, name=name if as_name else None)
    if kind == "write":
        return arc.write(edit[1], edit[2])
    if kind == "replace":
        return arc.replace(edit[1], edit[2])
    if kind == "remove":
        return arc.remove(edit[1])
    return arc.rename(edit[1], edit[2])


@settings(max_examples=40, deadline=None)
@given(edits=EDITS)
def test_a_change_writes_what_the_commands_write(edits):
    with tempfile.TemporaryDirectory() as root:
        old = os.getcwd()
        try:
            os.makedirs(os.path.join(root, "cli"))
            os.chdir(os.path.join(root, "cli"))
            write("game.arc", START)
            ran = []
            for step, edit in enumerate(edits):
                arguments, same_message = by_command_line(edit, step)
                ran.append((velarc(*arguments), same_message))
            os.chdir(root)
            os.rename("cli", "module")
            os.chdir("module")
            write("game.arc", START)
            with module.open("game.arc", "a") as arc:
                for step, (edit, (done, same_message)) in enumerate(zip(edits, ran)):
                    if done.code == 0:
                        by_module(arc, edit, step)
                        continue
                    with pytest.raises(module.Error) as raised:
                        by_module(arc, edit, step)
                    if same_message:
                        assert str(raised.value) == done.message()
            wanted = read(os.path.join(root, "module", "game.arc"))
            os.chdir(root)
        finally:
            os.chdir(old)
    assert wanted == read_cli_result(edits)


def read_cli_result(edits):
    # The command line's run again, in a folder of its own, for its bytes.
    with tempfile.TemporaryDirectory() as root:
        old = os.getcwd()
        os.chdir(root)
        try:
            write("game.arc", START)
            for step, edit in enumerate(edits):
                velarc(*by_command_line(edit, step)[0])
            return read("game.arc")
        finally:
            os.chdir(old)


def test_update_gives_the_changed_names_and_writes_what_velarc_update_writes(folder):
    write("game.arc", START)
    write("cli.arc", START)
    write("work/b.dat", b"new bytes")
    write("work/a.txt", b"alpha")
    assert module.update("game.arc", "work") == ["b.dat"]
    assert module.update("game.arc", "work") == []
    assert velarc("update", "cli.arc", "work").code == 0
    assert read("game.arc") == read("cli.arc")


def test_update_refuses_a_folder_that_is_not_there(folder):
    write("game.arc", START)
    with pytest.raises(module.Error) as raised:
        module.update("game.arc", "no such folder")
    assert str(raised.value) == velarc("update", "game.arc", "no such folder").message()
    assert read("game.arc") == START


def test_update_inside_a_change_writes_what_the_commands_in_order_write(folder):
    write("game.arc", START)
    write("cli.arc", START)
    write("work/b.dat", b"new bytes")
    with module.open("game.arc", "a") as arc:
        arc.remove("a.txt")
        assert arc.update("work") == ["b.dat"]
        assert arc.update("work") == []
    assert velarc("remove", "cli.arc", "a.txt").code == 0
    assert velarc("update", "cli.arc", "work").code == 0
    assert read("game.arc") == read("cli.arc")


def test_an_update_refused_inside_a_change_leaves_it_open(folder):
    write("game.arc", START)
    with module.open("game.arc", "a") as arc:
        with pytest.raises(module.Error) as raised:
            arc.update("no such folder")
        arc.remove("a.txt")
    assert str(raised.value) == velarc("update", "game.arc", "no such folder").message()
    assert module.open("game.arc").names() == ["b.dat"]


def left_behind(folder):
    return sorted(name for name in os.listdir(folder) if name != "game.arc")


def unlocked(path):
    """Whether a change of the archive can begin: no lock is left."""
    module.open(path, "a").abort()
    return True


@pytest.mark.parametrize("raised", [RuntimeError, KeyboardInterrupt])
def test_an_exception_inside_the_change_aborts_it(folder, raised):
    write("game.arc", START)
    with pytest.raises(raised):
        with module.open("game.arc", "a") as arc:
            arc.write("new.txt", b"new")
            arc.remove("a.txt")
            raise raised
    assert read("game.arc") == START
    assert left_behind(folder) == []
    assert unlocked("game.arc")


def test_a_change_reads_the_archive_as_it_was_at_its_opening(folder):
    write("game.arc", START)
    with module.open("game.arc", "a") as arc:
        arc.write("new.txt", b"new")
        arc.remove("a.txt")
        arc.replace("b.dat", b"changed")
        assert arc.names() == ["a.txt", "b.dat", "A.TXT"]
        assert arc.read("b.dat") == b"bravo"
        assert "new.txt" not in arc
    assert module.open("game.arc").names() == ["b.dat", "new.txt"]


@pytest.mark.parametrize("mode", ["w", "x"])
def test_a_change_of_a_new_archive_reads_as_one_of_no_entries(folder, mode):
    with module.open("new.arc", mode) as arc:
        arc.write("one.txt", b"1")
        assert arc.names() == []
        assert "one.txt" not in arc
        with pytest.raises(module.EntryNotFound):
            arc.read("one.txt")
    assert module.open("new.arc").names() == ["one.txt"]


def test_another_reader_sees_the_old_archive_until_the_commit(folder):
    write("game.arc", START)
    with module.open("game.arc", "a") as arc:
        arc.remove("a.txt")
        arc.write("new.txt", b"new")
        assert module.open("game.arc").names() == ["a.txt", "b.dat", "A.TXT"]
        assert velarc("extract", "game.arc", "-C", "out", "a.txt").code == 0
        assert read("out/a.txt") == b"alpha"
        assert read("game.arc") == START
    assert module.open("game.arc").names() == ["b.dat", "new.txt"]


def test_abort_and_commit_by_hand(folder):
    write("game.arc", START)
    arc = module.open("game.arc", "a")
    arc.rename("b.dat", "z.dat")
    arc.abort()
    assert read("game.arc") == START
    arc = module.open("game.arc", "a")
    arc.rename("b.dat", "z.dat")
    arc.commit()
    assert module.open("game.arc").names() == ["a.txt", "z.dat", "A.TXT"]
    assert left_behind(folder) == []
    with pytest.raises(ValueError):
        arc.remove("a.txt")


@pytest.mark.parametrize("edit, kind", [
    (lambda arc: arc.rename("missing", "x"), module.EntryNotFound),
    (lambda arc: arc.remove("missing"), module.EntryNotFound),
    (lambda arc: arc.replace("missing", b"x"), module.EntryNotFound),
    (lambda arc: arc.write("B.DAT", b"x"), module.NameRefused),
    (lambda arc: arc.write("a/b", b"x"), module.NameRefused),
    (lambda arc: arc.rename("a.txt", "B.dat"), module.NameRefused),
    (lambda arc: arc.add("no such file"), module.Error),
    # replace's one status for a missing entry and a missing file
    (lambda arc: arc.replace("a.txt", path="no such file"), module.EntryNotFound),
])
def test_a_refused_edit_raises_and_leaves_the_change_open(folder, edit, kind):
    write("game.arc", START)
    with module.open("game.arc", "a") as arc:
        with pytest.raises(kind) as raised:
            edit(arc)
        assert type(raised.value) is kind
        arc.write("later.txt", b"later")
    assert module.open("game.arc").names() == ["a.txt", "b.dat", "A.TXT", "later.txt"]


def test_removing_several_names_stops_at_the_first_refused(folder):
    write("game.arc", START)
    with module.open("game.arc", "a") as arc:
        with pytest.raises(module.EntryNotFound):
            arc.remove("b.dat", "missing", "a.txt")
    assert module.open("game.arc").names() == ["a.txt", "A.TXT"]


def test_a_refused_edit_s_message_is_the_command_line_s(folder):
    write("game.arc", START)
    with module.open("game.arc", "a") as arc:
        with pytest.raises(module.NameRefused) as raised:
            arc.rename("a.txt", "B.dat")
    assert str(raised.value) == velarc("rename", "game.arc", "a.txt", "B.dat").message()


@pytest.mark.parametrize("mode", ["a", "w"])
def test_locked_at_the_opening_while_another_velarc_holds_the_lock(folder, mode):
    write("game.arc", START)
    with open("game.arc.lock", "wb") as lock:
        lock.write(b"unfinished")
        lock.flush()
        fcntl.lockf(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)  # as a live velarc holds it
        refused = velarc("remove", "game.arc", "a.txt")
        with pytest.raises(module.Locked) as raised:
            module.open("game.arc", mode)
    assert refused.code == 1
    assert str(raised.value) == refused.message()
    assert read("game.arc") == START


def test_a_change_locks_out_another_change_and_velarc_until_its_end(folder):
    write("game.arc", START)
    with module.open("game.arc", "a") as arc:
        arc.remove("a.txt")
        with pytest.raises(module.Locked):
            module.open("game.arc", "a")
        refused = velarc("rename", "game.arc", "b.dat", "z.dat")
        assert refused.code == 1
        assert "another velarc is changing it" in refused.message()
    assert unlocked("game.arc")
    assert module.open("game.arc").names() == ["b.dat"]


@pytest.mark.parametrize("stop", [lambda: False, KeyboardInterrupt])
def test_a_commit_stopped_by_its_progress_leaves_the_archive_as_it_was(folder, stop):
    def progress(_done, _total, _entry):
        if stop is KeyboardInterrupt:
            raise KeyboardInterrupt
        return stop()

    write("game.arc", START)
    with pytest.raises(module.Cancelled if stop is not KeyboardInterrupt else KeyboardInterrupt):
        with module.open("game.arc", "a", progress=progress) as arc:
            arc.write("new.txt", b"new" * 1000)
    assert read("game.arc") == START
    assert left_behind(folder) == []
    assert unlocked("game.arc")


def test_a_commit_s_progress_hears_the_copy(folder):
    heard = []
    write("game.arc", START)
    with module.open("game.arc", "a", progress=lambda *told: heard.append(told)) as arc:
        arc.write("new.txt", b"new")
    assert heard[-1][0] == len(b"alpha" b"bravo" b"again" b"new")
    assert b"new.txt" in [entry for _, _, entry in heard]


@pytest.mark.parametrize("mode, make, kind", [
    ("a", lambda: None, module.Error),
    ("a", lambda: os.makedirs("game.arc"), module.NotAnArchive),
    ("a", lambda: write("game.arc", b"\1\0"), module.NotAnArchive),
    ("a", lambda: write("game.arc", b"\5\0\0\0"), module.NotAnArchive),
    ("x", lambda: write("game.arc", START), module.Error),
    ("w", lambda: os.makedirs("game.arc"), module.Error),
])
def test_a_refused_opening_raises_and_leaves_no_lock(folder, mode, make, kind):
    make()
    with pytest.raises(kind) as raised:
        module.open("game.arc", mode)
    assert type(raised.value) is kind
    assert left_behind(folder) == []


@pytest.mark.parametrize("mode", ["w", "x"])
def test_a_new_archive_without_edits_is_empty(folder, mode):
    with module.open("new.arc", mode):
        pass
    assert read("new.arc") == bytes(4)
    assert left_behind(folder) == ["new.arc"]


def test_x_refuses_a_path_that_exists_and_w_replaces_it(folder):
    write("game.arc", START)
    with pytest.raises(module.Error) as raised:
        module.open("game.arc", "x")
    assert str(raised.value) == "game.arc: exists already; nothing was changed"
    with module.open("game.arc", "w") as arc:
        arc.write("one.txt", b"1")
    assert module.open("game.arc").names() == ["one.txt"]
    write("work/one.txt", b"1")
    assert velarc("create", "cli.arc", "one.txt", folder="work").code == 0
    assert read("game.arc") == read("work/cli.arc")


def test_an_aborted_new_archive_is_gone(folder):
    with pytest.raises(RuntimeError):
        with module.open("new.arc", "x") as arc:
            arc.write("one.txt", b"1")
            raise RuntimeError
    assert os.listdir(folder) == []


def test_an_aborted_replacement_leaves_the_old_archive(folder):
    write("game.arc", START)
    with pytest.raises(RuntimeError):
        with module.open("game.arc", "w") as arc:
            arc.write("one.txt", b"1")
            raise RuntimeError
    assert read("game.arc") == START
    assert left_behind(folder) == []
    assert unlocked("game.arc")


def test_a_change_dropped_without_its_end_changes_nothing(folder):
    write("game.arc", START)
    arc = module.open("game.arc", "a")
    arc.remove("a.txt")
    del arc
    assert read("game.arc") == START
    assert unlocked("game.arc")


def test_a_commit_that_cannot_read_a_file_raises_and_changes_nothing(folder):
    write("game.arc", START)
    write("new.txt", b"new")
    with pytest.raises(module.Error) as raised:
        with module.open("game.arc", "a") as arc:
            arc.add("new.txt")
            os.remove("new.txt")
    assert "new.txt" in str(raised.value)
    assert read("game.arc") == START
    assert left_behind(folder) == []
    assert unlocked("game.arc")


def test_backup_keeps_the_archive_before_the_change(folder):
    write("game.arc", START)
    with module.open("game.arc", "a", backup=True) as arc:
        arc.remove("a.txt")
        arc.remove("b.dat")
    assert read("game.arc.bak") == START


def test_an_unknown_mode(folder):
    with pytest.raises(ValueError):
        module.open("game.arc", "q")
