"""A change of an archive: velarc's edits, one after the other, and their
commit or abort as one."""
import os
import shutil
import tempfile
from typing import Dict, List, Optional, Type

from . import _library
from ._archive import Archive
from ._commands import Command, text_array, write_options
from ._errors import Error
from ._text import Name, Path, name_bytes, path_bytes, path_text

# An archive of no entries: its count alone.
_EMPTY_ARCHIVE = bytes(4)


class Change(Archive):
    """An archive open for a change (velarc.open's modes "a", "w" and "x"):
    it reads as an Archive, and each edit runs as its velarc command, in
    order, raising at once where that command fails, with its message; a
    refused edit leaves the change open. Leaving the `with` block commits
    the change, an exception (KeyboardInterrupt too) aborts it: the archive
    as it was before. The library has no change of its own that spans
    several edits yet: each edit takes the archive's lock for its own run,
    and the abort writes back the archive kept at the start."""

    def __init__(self, path: Path, mode: str, backup: bool = False, force: bool = False,
                 jobs: Optional[int] = None) -> None:
        given = path_text(path)
        folder = os.path.dirname(os.path.abspath(given))
        self._work = tempfile.mkdtemp(prefix=".velarc-", dir=folder)
        self._kept: Optional[str] = None
        self._made = mode != "a"
        self._backup = backup
        self._options = (force, jobs)
        self._ended = False
        try:
            if mode == "x":
                with open(given, "xb") as made:
                    made.write(_EMPTY_ARCHIVE)
            elif mode == "w":
                self._keep(given)
                fresh = os.path.join(self._work, "empty.arc")
                with open(fresh, "wb") as made:
                    made.write(_EMPTY_ARCHIVE)
                os.replace(fresh, given)
            else:
                self._keep(given)
            super().__init__(path)
        except FileExistsError:
            shutil.rmtree(self._work, ignore_errors=True)
            raise Error(given + ": exists") from None
        except BaseException:
            self._restore(given)
            raise

    def _keep(self, given: str) -> None:
        """Keeps the archive as it is, for an abort: velarc puts each new
        archive in the old one's place by a rename, so a second name of the
        old file keeps its bytes."""
        if not os.path.exists(given):
            return
        self._kept = os.path.join(self._work, "kept.arc")
        try:
            os.link(given, self._kept)
        except OSError:
            shutil.copy2(given, self._kept)

    def _restore(self, given: str) -> None:
        if self._kept is not None:
            os.replace(self._kept, given)
        elif self._made and os.path.exists(given):
            os.remove(given)
        shutil.rmtree(self._work, ignore_errors=True)

    # ---- the edits ----

    def _edit(self, function_name: str, *arguments: object, shown: Optional[Dict[str, str]] = None) -> Command:
        if self._ended:
            raise ValueError("the change has ended")
        force, jobs = self._options
        # The first edit keeps the old archive as ARCHIVE.bak when asked: the archive before the change.
        writing = write_options(backup=self._backup, force=force, jobs=jobs)
        command = Command()
        status = command.run(getattr(_library.library(), function_name), self._path, *arguments, writing)
        if status != _library.OK:
            raise command.error(shown)
        self._backup = False
        self.close()
        self._open()
        return command

    def _file_of(self, data: bytes) -> str:
        handle, path = tempfile.mkstemp(dir=self._work)
        with os.fdopen(handle, "wb") as file:
            file.write(data)
        return path

    def add(self, path: Path, name: Optional[Name] = None) -> None:
        """velarc add: the file as a new entry at the end, named `name`, or
        by the file's own name."""
        self._edit("velarc_add", text_array([path_bytes(path)]), 1, None if name is None else name_bytes(name))

    def write(self, name: Name, data: bytes) -> None:
        """A new entry of the bytes at the end, as velarc add --as NAME does."""
        file = self._file_of(bytes(data))
        self._edit("velarc_add", text_array([path_bytes(file)]), 1, name_bytes(name), shown={file: path_text(name)})

    def replace(self, name: Name, data: Optional[bytes] = None, *, path: Optional[Path] = None) -> None:
        """velarc replace: the first entry of the name gets the bytes, or
        those of the file at `path`."""
        if (data is None) == (path is None):
            raise TypeError("replace takes the bytes or a path, one of them")
        if path is not None:
            self._edit("velarc_replace", name_bytes(name), path_bytes(path))
            return
        file = self._file_of(bytes(data))  # type: ignore[arg-type]
        self._edit("velarc_replace", name_bytes(name), path_bytes(file), shown={file: path_text(name)})

    def remove(self, *names: Name) -> None:
        """velarc remove: every entry of each name."""
        self._edit("velarc_remove", text_array([name_bytes(name) for name in names]), len(names))

    def rename(self, old: Name, new: Name) -> None:
        """velarc rename: the first entry of `old` gets the name `new`; no
        data move."""
        self._edit("velarc_rename", name_bytes(old), name_bytes(new))

    def update(self, folder: Path) -> List[str]:
        """velarc update: each entry gets the bytes of its file in `folder`
        where they differ; the names of the entries changed."""
        command = self._edit("velarc_update", path_bytes(folder), 0)
        return [line[len("updated "):line.rindex(": ")] for line in command.lines() if line.startswith("updated ")]

    # ---- the end ----

    def commit(self) -> None:
        """Ends the change, its edits kept."""
        if not self._ended:
            self._ended = True
            self.close()
            shutil.rmtree(self._work, ignore_errors=True)

    def abort(self) -> None:
        """Ends the change, the archive as it was before it."""
        if not self._ended:
            self._ended = True
            self.close()
            self._restore(self.path)

    def __exit__(self, kind: Optional[Type[BaseException]], *_exception: object) -> None:
        if kind is None:
            self.commit()
        else:
            self.abort()

    def __del__(self) -> None:
        # Each edit is in place once it has run: a change never ended keeps them.
        if hasattr(self, "_ended"):
            self.commit()
