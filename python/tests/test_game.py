"""velarc.Game against velarc mod's own report, and its failures."""
import json

import pytest
from conftest import archive_bytes, read, velarc, write

import velarc as module

GAME = archive_bytes([(b"level1.cfg", b"lives=3\n"), (b"tiles.dat", b"tiles")])


@pytest.fixture
def game(folder):
    write("game.arc", GAME)
    write("mods/hard/level1.cfg", b"lives=1\n")
    write("mods/hard/extra.dat", b"extra")
    write("mods/lives/level1.cfg", b"lives=9\n")
    return module.Game("game.arc")


def listed():
    told = json.loads(velarc("mod", "list", "--json", "game.arc").out)
    return ([(m["name"], m["supplies"], m["wins"], m["replaces"], m["adds"], m["same_as_game"]) for m in told["mods"]],
            [(c["entry"], tuple(c["suppliers"]), c["winner"]) for c in told["conflicts"]])


def test_mods_and_conflicts_are_mod_list_s(game):
    assert (game.mods, game.conflicts) == ([], [])
    report = game.install("mods/hard", "mods/lives")
    mods, conflicts = listed()
    assert [(m.name, m.supplies, m.wins, m.replaces, m.adds, m.same_as_game) for m in game.mods] == mods
    assert [tuple(c) for c in game.conflicts] == conflicts == [("level1.cfg", ("hard", "lives"), "lives")]
    assert [m.source for m in game.mods] == ["mods/hard", "mods/lives"]
    assert (report.action, report.names, report.dry_run) == ("install", ("hard", "lives"), False)
    assert report.mods == game.mods and report.added == [("extra.dat", "hard")]


def test_each_command_changes_the_game_as_velarc_mod_does(game):
    game.install("mods/hard", "mods/lives")
    assert game.order(["lives", "hard"]).mods[-1].name == "hard"
    assert module.open("game.arc").read("level1.cfg") == b"lives=1\n"
    assert game.verify() == []
    assert [m.name for m in game.uninstall("hard").mods] == ["lives"]
    game.restore()
    assert read("game.arc") == GAME and game.mods == []


def test_a_dry_run_changes_nothing(game):
    report = game.install("mods/hard", dry_run=True)
    assert report.dry_run and read("game.arc") == GAME and game.mods == []


@pytest.mark.parametrize("call, arguments, kind", [
    (lambda g: g.uninstall("nothere"), ["uninstall", "game.arc", "nothere"], module.Error),
    (lambda g: g.rebase(undo=True), ["rebase", "--undo", "game.arc"], module.Error),
    (lambda g: g.install("mods/missing"), ["install", "game.arc", "mods/missing"], module.Error),
])
def test_a_failure_is_velarc_mod_s(game, call, arguments, kind):
    game.install("mods/hard")
    ran = velarc("mod", *arguments)
    with pytest.raises(kind) as raised:
        call(game)
    assert str(raised.value) == ran.message()


def test_a_game_changed_behind_velarc_s_back(game):
    game.install("mods/hard")
    write("game.arc", archive_bytes([(b"level1.cfg", b"an update")]))
    ran = velarc("mod", "install", "game.arc", "mods/lives")
    with pytest.raises(module.GameChanged) as raised:
        game.install("mods/lives")
    assert str(raised.value) == ran.message()
    game.rebase()
    assert [m.name for m in game.mods] == ["hard"]
