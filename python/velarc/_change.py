"""A change of an archive: the C library's transaction, its edits checked
one by one and committed or aborted as one."""
import ctypes
from typing import Dict, List, Optional, Type

from . import _library
from ._archive import Archive, Entry
from ._commands import Command, CopyProgress, write_options
from ._errors import EntryNotFound, Error, GameChanged, Locked, NameRefused, NotAnArchive
from ._text import Name, Path, name_bytes, name_text, path_bytes

_MODES = {"a": _library.CHANGE_EDIT, "x": _library.CHANGE_CREATE, "w": _library.CHANGE_CREATE_OR_REPLACE}

# The refusals that a change's statuses tell apart.
_REFUSALS: Dict[int, Type[Error]] = {
    _library.LOCKED: Locked,
    _library.NOT_FOUND: EntryNotFound,
    _library.NAME_REFUSED: NameRefused,
    _library.GAME_CHANGED: GameChanged,
    _library.NOT_AN_ARCHIVE: NotAnArchive,
}

# Where no entry is asked for (the begin, an add), what is not found is a
# file, no entry; and an archive to edit that is no file (a folder, a
# device) is no archive.
_FILE_REFUSALS = {**_REFUSALS, _library.NOT_FOUND: Error}
_EDIT_BEGIN_REFUSALS = {**_FILE_REFUSALS, _library.REFUSED: NotAnArchive}


class Change(Archive):
    """An archive open for a change (velarc.open's modes "a", "w" and "x").

    Opening it takes the archive's lock (Locked when another velarc or
    another change holds it), which it keeps to the end: no other velarc
    changes the archive meanwhile, and none sees an edit before the commit.
    Each edit is checked at once as its velarc command checks it and raises
    there, with that command's message; a refused edit changes nothing and
    leaves the change open. Leaving the `with` block commits the change (its
    progress heard by `progress`, whose False cancels: Cancelled, the
    archive as it was); an exception (KeyboardInterrupt too) aborts it: the
    archive as it was, no lock left. A change dropped without either aborts.

    It reads as the archive was at its opening, whatever the edits since:
    the library shows no change before its commit. A change of a new
    archive ("w", "x") reads as one of no entries; its check() and
    extractall() read the file at its path, which it has not written."""

    _change: Optional[ctypes.c_void_p] = None

    def __init__(self, path: Path, mode: str, backup: bool = False, force: bool = False,
                 jobs: Optional[int] = None, progress: Optional[CopyProgress] = None) -> None:
        self._progress = progress
        self._new = mode != "a"
        options = _library.ChangeOptionsStruct(int(backup), int(force), 0 if jobs is None else jobs)
        change = ctypes.c_void_p()
        status = _library.library().velarc_change_begin(path_bytes(path), _MODES[mode], ctypes.byref(options),
                                                         ctypes.byref(change))
        self._change = change
        if status != _library.OK:
            error = self._error(status, _FILE_REFUSALS if self._new else _EDIT_BEGIN_REFUSALS)
            self.abort()
            raise error
        try:
            super().__init__(path)
        except BaseException:
            self.abort()
            raise

    def _error(self, status: int, refusals: Dict[int, Type[Error]]) -> Error:
        message = name_text(_library.library().velarc_change_message(self._change))
        return refusals.get(status, Error)(message)

    # ---- the edits ----

    def _edit(self, function_name: str, *arguments: object, refusals: Dict[int, Type[Error]] = _REFUSALS) -> None:
        if self._change is None:
            raise ValueError("the change has ended")
        status = getattr(_library.library(), function_name)(self._change, *arguments)
        if status != _library.OK:
            raise self._error(status, refusals)

    def add(self, path: Path, name: Optional[Name] = None) -> None:
        """velarc add: the file as a new entry at the end, named `name`, or
        by the file's own name; the file is read at the commit."""
        self._edit("velarc_change_add_file", path_bytes(path), None if name is None else name_bytes(name),
                   refusals=_FILE_REFUSALS)

    def write(self, name: Name, data: bytes) -> None:
        """A new entry of the bytes at the end, as velarc add --as NAME does."""
        data = bytes(data)
        self._edit("velarc_change_add_bytes", name_bytes(name), data, len(data))

    def replace(self, name: Name, data: Optional[bytes] = None, *, path: Optional[Path] = None) -> None:
        """velarc replace: the first entry of the name gets the bytes, or
        those of the file at `path` (read at the commit)."""
        if (data is None) == (path is None):
            raise TypeError("replace takes the bytes or a path, one of them")
        if path is not None:
            self._edit("velarc_change_replace_file", name_bytes(name), path_bytes(path))
            return
        data = bytes(data)  # type: ignore[arg-type]
        self._edit("velarc_change_replace_bytes", name_bytes(name), data, len(data))

    def remove(self, *names: Name) -> None:
        """velarc remove of each name in turn: every entry of it goes. A
        refused name raises, those before it removed."""
        for name in names:
            self._edit("velarc_change_remove", name_bytes(name))

    def rename(self, old: Name, new: Name) -> None:
        """velarc rename: the first entry of `old` gets the name `new`; no
        data move."""
        self._edit("velarc_change_rename", name_bytes(old), name_bytes(new))

    def update(self, folder: Path) -> List[str]:
        """velarc update on the change as it stands: each entry gets the
        bytes of its file in `folder` where they differ (read at the
        commit); the names of the entries changed."""
        if self._change is None:
            raise ValueError("the change has ended")
        command = Command()
        status = _library.library().velarc_change_update(self._change, path_bytes(folder),
                                                          ctypes.byref(command.events))
        if status != _library.OK:
            raise self._error(status, _FILE_REFUSALS)
        return changed_names(command)

    # ---- reading ----

    def _open(self) -> None:
        # A new archive has no file to read before its commit: no entries.
        if not self._new:
            super()._open()

    def _found(self, name: Name) -> Optional[Entry]:
        # A new archive has no entry, and no file to ask, before its commit.
        if self._new and self._change is not None:
            return None
        return super()._found(name)

    @property
    def closed(self) -> bool:
        return self._change is None

    # ---- the end ----

    def _end(self) -> Optional[ctypes.c_void_p]:
        """Takes the change's handle, which ends it, and closes its reading."""
        change, self._change = self._change, None
        self.close()
        return change

    def commit(self) -> None:
        """Writes the change's edits, the archive renamed in place; raises
        Cancelled where the progress cancels it, and what the writing
        tells where it fails, the archive as it was. A second end does
        nothing."""
        change = self._end()
        if change is None:
            return
        command = Command(self._progress)
        if command.run(_library.library().velarc_change_commit, change) != _library.OK:
            raise command.error()

    def abort(self) -> None:
        """Ends the change, the archive as it was before it."""
        change = self._end()
        if change is not None:
            _library.library().velarc_change_abort(change)

    def __exit__(self, kind: Optional[Type[BaseException]], *_exception: object) -> None:
        if kind is None:
            self.commit()
        else:
            self.abort()

    def __del__(self) -> None:
        self.abort()


def update(archive: Path, folder: Path, *, backup: bool = False, force: bool = False, jobs: Optional[int] = None,
           progress: Optional[CopyProgress] = None) -> List[str]:
    """velarc update ARCHIVE FOLDER, a change of its own: each entry gets
    the bytes of its file in `folder` where they differ; the names of the
    entries changed. `progress` as a change's."""
    command = Command(progress)
    status = command.run(_library.library().velarc_update, path_bytes(archive), path_bytes(folder), 0,
                         write_options(backup=backup, force=force, jobs=jobs))
    if status != _library.OK:
        raise command.error()
    return changed_names(command)


def changed_names(command: Command) -> List[str]:
    """The entries that an update told as changed: its "updated NAME: ..." lines."""
    return [line[len("updated "):line.rindex(": ")] for line in command.lines() if line.startswith("updated ")]
