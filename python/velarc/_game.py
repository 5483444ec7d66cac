"""A game's archive and the mods that velarc mod installs into it, through
the library's velarc mod commands and their JSON."""
import ctypes
import json
import os
from typing import Any, Dict, List, NamedTuple, Optional, Sequence, Tuple

from . import _library
from ._commands import Command, text_array
from ._text import Name, Path, name_bytes, path_bytes, path_text


class Mod(NamedTuple):
    """An installed mod, as `velarc mod list` tells it."""

    name: str
    """Its name, by which uninstall and order take it."""
    source: Optional[str]
    """The path that it was installed from, as given then."""
    supplies: int
    """The entries that it holds."""
    wins: int
    """Those that the game takes from it: no later mod supplies them."""
    replaces: int = 0
    """Those that replace a game entry."""
    adds: int = 0
    """Those that the game lacks."""
    same_as_game: int = 0
    """Those that hold the game's own bytes."""


class Conflict(NamedTuple):
    """An entry that several mods supply."""

    entry: str
    mods: Tuple[str, ...]
    """The mods that supply it, in load order."""
    winner: str
    """The one whose bytes the game gets: the last."""


class ModReport(NamedTuple):
    """What a velarc mod command did, or would do with dry_run, and the
    game's mods after it."""

    action: str
    """"install", "uninstall", "order" or "rebase"."""
    names: Tuple[str, ...]
    """The mods that it acted on."""
    dry_run: bool
    mods: List[Mod]
    """The mods in load order after it."""
    conflicts: List[Conflict]
    added: List[Tuple[str, str]]
    """The entries that the game lacks and a mod adds: (entry, mod)."""
    same_bytes: List[Dict[str, Any]]
    """The mods' entries that hold the bytes of another's, as the JSON tells them."""


class Game:
    """A game's archive, whose mods velarc mod manages: one method for each
    velarc mod command. Each takes GAME's lock for its run, as the command
    does, and raises where the command fails (GameChanged where the game
    changed behind velarc's back: rebase takes it as the new original)."""

    def __init__(self, path: Path) -> None:
        self._path = path_bytes(path)
        self.path = path_text(path)

    def _list(self) -> Dict[str, Any]:
        command = Command()
        command.run(_library.library().velarc_mod_list, self._path, 1, 0)
        told: Dict[str, Any] = json.loads(bytes(command.output))
        return told

    @property
    def mods(self) -> List[Mod]:
        """The installed mods, in load order."""
        return _mods(self._list(), self._sources())

    @property
    def conflicts(self) -> List[Conflict]:
        """The entries that several mods supply."""
        return _conflicts(self._list())

    def _sources(self) -> Dict[str, str]:
        # Where each mod came from, which the library's list leaves out: the
        # state file records it.
        try:
            with open(self.path + ".mods" + os.sep + "state.json", encoding="utf-8") as state:
                return {mod["name"]: mod["source"] for mod in json.load(state).get("mods", [])}
        except (OSError, ValueError, KeyError, TypeError):
            return {}

    def _mod(self, action: int, mods: Sequence[bytes] = (), *, json_report: bool = True, name: Optional[Name] = None,
             replace: bool = False, force: bool = False, dry_run: bool = False, strict: bool = False,
             undo: bool = False) -> Command:
        listed = text_array(list(mods))
        request = _library.ModRequestStruct(
            action, self._path, ctypes.cast(listed, ctypes.POINTER(ctypes.c_char_p)), len(mods),
            None if name is None else name_bytes(name), int(replace), int(force), int(dry_run), int(json_report),
            int(strict), int(undo))
        command = Command()
        if command.run(_library.library().velarc_mod, ctypes.byref(request)) != _library.OK:
            raise command.error()
        return command

    def _report(self, command: Command) -> ModReport:
        told = json.loads(bytes(command.output))
        done = told["done"]
        return ModReport(done["action"], tuple(done["mods"]), done["dry_run"], _mods(told, self._sources()),
                         _conflicts(told), [(added["entry"], added["mod"]) for added in told["added"]],
                         told["same_bytes"])

    def install(self, *mods: Path, name: Optional[Name] = None, replace: bool = False, force: bool = False,
                dry_run: bool = False, strict: bool = False) -> ModReport:
        """velarc mod install: the mods (folders or archives) installed
        after those installed already, the later winning. `name` names the
        one mod; `replace` lets a mod of an installed name take its place;
        `force` takes a mod that looks like a game; `strict` refuses a mod
        that conflicts."""
        return self._report(self._mod(_library.MOD_INSTALL, [path_bytes(mod) for mod in mods], name=name,
                                      replace=replace, force=force, dry_run=dry_run, strict=strict))

    def uninstall(self, *names: Name, dry_run: bool = False) -> ModReport:
        """velarc mod uninstall: the mods gone, the game rebuilt from the rest."""
        return self._report(self._mod(_library.MOD_UNINSTALL, [name_bytes(name) for name in names],
                                      dry_run=dry_run))

    def order(self, names: Sequence[Name], dry_run: bool = False) -> ModReport:
        """velarc mod order: every installed mod, in its new load order."""
        return self._report(self._mod(_library.MOD_ORDER, [name_bytes(name) for name in names], dry_run=dry_run))

    def rebase(self, undo: bool = False, force: bool = False, dry_run: bool = False) -> ModReport:
        """velarc mod rebase: the changed game taken as the new original and
        the mods installed again; `undo` gives back the original before the
        last rebase."""
        return self._report(self._mod(_library.MOD_REBASE, undo=undo, force=force, dry_run=dry_run))

    def restore(self, force: bool = False, dry_run: bool = False) -> None:
        """velarc mod restore: the original written back, the mods forgotten."""
        self._mod(_library.MOD_RESTORE, json_report=False, force=force, dry_run=dry_run)

    def repair(self, dry_run: bool = False) -> List[str]:
        """velarc mod repair: the state checked, or rebuilt from the kept
        files; what it tells, line by line."""
        return self._mod(_library.MOD_REPAIR, json_report=False, dry_run=dry_run).lines()

    def verify(self) -> List[str]:
        """velarc mod verify: the game, the kept original and the mods'
        copies checked against the state; the problems found, empty when
        all is sound."""
        command = Command()
        command.run(_library.library().velarc_mod_verify, self._path)
        return [s + ": " + w for s, w in command.messages] + [line for line in command.lines() if line != "ok"]

    def __repr__(self) -> str:
        return "<velarc.Game %r>" % self.path


def _mods(told: Dict[str, Any], sources: Dict[str, str]) -> List[Mod]:
    return [Mod(mod["name"], sources.get(mod["name"]), mod["supplies"], mod["wins"], mod["replaces"], mod["adds"],
                mod["same_as_game"]) for mod in told["mods"]]


def _conflicts(told: Dict[str, Any]) -> List[Conflict]:
    return [Conflict(c["entry"], tuple(c["suppliers"]), c["winner"]) for c in told["conflicts"]]
