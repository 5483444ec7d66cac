"""velarc: a game's ARC archives and its mods, through velarc's C library.

An ARC archive is a 4-byte count, 24-byte directory entries of a 16-byte
name field, a 4-byte offset and a 4-byte size, then the files' bytes. This
package reads, checks, extracts and changes them, and manages a game's
mods, as the velarc command line does, in the shape of zipfile:

    import velarc
    with velarc.open("archive.arc") as arc:
        for entry in arc:
            print(entry.index, entry.name, entry.size, entry.problems)
        data = arc.read("level1.cfg")
        arc.extractall("work", patterns=["*.cfg"])
    with velarc.open("archive.arc", "a") as arc:  # committed on leaving the block
        arc.replace("level1.cfg", b"lives=9\n")
    velarc.update("archive.arc", "work")

Names given may be str or bytes, and match as velarc matches them: letters
in any case, as Windows makes one file of them. A str name is the system's:
on Linux as os.fsdecode gives it, on Windows in the ANSI code page.

The library is libvelarc.so.1 (velarc.dll on Windows): the one inside this
package where it is shipped there, else the system's; the environment
variable VELARC_LIBRARY names another file.

Errors raise velarc.Error, whose str() is the command line's message, or
one of its subclasses: NotAnArchive, Locked, NameRefused, EntryNotFound
(also a KeyError), GameChanged, Cancelled.
"""
from typing import Optional

from . import _library
from ._archive import Archive, Entry, EntryFile
from ._change import Change, update
from ._game import Conflict, Game, Mod, ModReport
from ._errors import Cancelled, EntryNotFound, Error, GameChanged, Locked, NameRefused, NotAnArchive
from ._commands import CopyProgress
from ._text import Path

__all__ = [
    "open", "update", "Archive", "Change", "Entry", "EntryFile", "Game", "Mod", "Conflict", "ModReport",
    "Error", "NotAnArchive", "Locked", "NameRefused", "EntryNotFound", "GameChanged", "Cancelled",
]

__version__: str = _library.library().velarc_version().decode("ascii")
"""The library's version, as `velarc --version` prints it after "velarc "."""


def open(path: Path, mode: str = "r", *, backup: bool = False, force: bool = False,
         jobs: Optional[int] = None, progress: Optional[CopyProgress] = None) -> Archive:  # noqa: A001 - zipfile's shape
    """Opens the archive at `path`.

    Mode "r" reads it (an Archive) and takes no lock. The modes of a change
    (a Change), which lock the archive from the opening to the commit or
    abort (Locked, at the opening, when another velarc holds it): "a"
    changes an archive that exists; "w" makes a new one in place of
    whatever the path holds; "x" makes a new one and refuses a path that
    exists. Nothing is written before the commit, and a change reads as the
    archive was at its opening. A new archive's change with no edits
    commits an archive of no entries. `backup` keeps the archive before the
    change as ARCHIVE.bak; `force` changes one whose mods velarc mod
    manages; `jobs` threads read the new entries' files (velarc's default
    when None); `progress(done, total, entry)` hears the commit's copy, and
    its False cancels it."""
    if mode == "r":
        return Archive(path)
    if mode in ("a", "w", "x"):
        return Change(path, mode, backup=backup, force=force, jobs=jobs, progress=progress)
    raise ValueError("mode must be 'r', 'a', 'w' or 'x', not %r" % mode)


# The classes show as velarc's own, in reprs and in pydoc.
for _public in (Archive, Change, Entry, EntryFile, Game, Mod, Conflict, ModReport, Error, NotAnArchive, Locked, NameRefused, EntryNotFound,
                GameChanged, Cancelled):
    _public.__module__ = __name__
