"""Reading an archive: its entries, their bytes as files, its check and
its extraction, all through the C library."""
import ctypes
import errno
import io
import os
import re
import struct
from typing import Callable, Dict, Iterator, List, NamedTuple, Optional, Sequence, Tuple, Union, overload

from . import _library
from ._commands import Command, default_jobs, text_array
from ._errors import EntryNotFound, Error, NameRefused, NotAnArchive
from ._text import Name, Path, name_bytes, name_text, path_bytes, path_text


class Entry(NamedTuple):
    """One entry of the directory, as the archive holds it."""

    index: int
    """Its place in the directory, counted from 0."""
    name: str
    """The name field's bytes before its first zero byte, as the system
    decodes file names."""
    field: bytes
    """The name field's 16 bytes as they are."""
    offset: int
    """Where its data begin in the archive."""
    size: int
    """The bytes of its data."""
    problems: Tuple[str, ...]
    """What `velarc check` reports of it, one message per problem, in its
    order; empty for a sound entry."""


# velarc_entry as the library lays it out: five uint32, the field, the
# name and its zero byte, padded to the struct's alignment.
_ENTRY_LAYOUT = struct.Struct("=5I16s17s%dx" % (ctypes.sizeof(_library.EntryStruct) - 53))

# Hears extraction: the files done so far and the entry just done ("" before
# the first); False cancels.
ExtractProgress = Callable[[int, str], Optional[bool]]

_ENTRY_LABEL = re.compile(r"^entry (\d+) ")


class Archive:
    """An ARC archive open for reading; see velarc.open.

    It is a sequence of its entries (velarc.Entry) in directory order and a
    mapping of names to entries, by velarc's name rule (letters in any case,
    as Windows names files), the first of a duplicated name winning."""

    _handle: Optional[ctypes.c_void_p] = None

    def __init__(self, path: Path) -> None:
        self._path = path_bytes(path)
        self._given = path_text(path)
        self._handle: Optional[ctypes.c_void_p] = None
        self._entries: List[Entry] = []
        self._length = 0
        self._open()

    # ---- the directory ----

    def _open(self) -> None:
        library = _library.library()
        handle = ctypes.c_void_p()
        status = library.velarc_open(self._path, ctypes.byref(handle))
        if status != _library.OK:
            message = name_text(library.velarc_message(handle))
            library.velarc_close(handle)
            raise (NotAnArchive if status == _library.REFUSED else Error)(message)
        self._handle = handle
        length = ctypes.c_uint64()
        self._call(library.velarc_length, ctypes.byref(length))
        self._length = length.value
        self._entries = self._directory()

    def _directory(self) -> List[Entry]:
        library = _library.library()
        needed = ctypes.c_size_t()
        status = library.velarc_directory(self._handle, None, 0, ctypes.byref(needed))
        if status not in (_library.OK, _library.SHORT_BUFFER):
            self._fail(status)
        buffer = ctypes.create_string_buffer(needed.value * ctypes.sizeof(_library.EntryStruct))
        self._call(library.velarc_directory, buffer, needed.value, ctypes.byref(needed))
        rows = list(_ENTRY_LAYOUT.iter_unpack(buffer.raw))
        # check's messages are asked for only when an entry has problems.
        flawed = self._problems() if any(row[3] for row in rows) else {}
        return [
            Entry(index, name_text(name[: name.index(b"\0")]), field, offset, size,
                  flawed.get(index, ()) if problems else ())
            for index, offset, size, problems, _, field, name in rows
        ]

    def _problems(self) -> Dict[int, Tuple[str, ...]]:
        """check's messages by entry, in one walk of the directory."""
        found: Dict[int, Tuple[str, ...]] = {}

        def heard(_context: object, entry: "ctypes._Pointer[_library.EntryStruct]", message: bytes) -> int:
            index = entry.contents.index
            found[index] = found.get(index, ()) + (name_text(message),)
            return 1

        callback = _library.ProblemCallback(heard)
        status = _library.library().velarc_check(self._handle, callback, None, None)
        if status not in (_library.OK, _library.PROBLEMS):
            self._fail(status)
        return found

    def _call(self, function: Callable[..., int], *arguments: object) -> int:
        if self._handle is None:
            raise ValueError("I/O operation on a closed archive")
        status = function(self._handle, *arguments)
        if status != _library.OK:
            self._fail(status)
        return status

    def _fail(self, status: int) -> None:
        message = name_text(_library.library().velarc_message(self._handle))
        if status == _library.NOT_FOUND:
            raise EntryNotFound(message)
        if status == _library.REFUSED and message.endswith("a name that the code page cannot hold"):
            raise NameRefused(message)
        raise Error(message)

    @property
    def path(self) -> str:
        """The archive's path, as given."""
        return self._given

    @property
    def count(self) -> int:
        """The entries."""
        return len(self._entries)

    @property
    def size(self) -> int:
        """The archive's length in bytes."""
        return self._length

    def __len__(self) -> int:
        return len(self._entries)

    def __iter__(self) -> Iterator[Entry]:
        return iter(self._entries)

    def names(self) -> List[str]:
        """Every entry's name, in directory order."""
        return [entry.name for entry in self._entries]

    def infolist(self) -> List[Entry]:
        """Every entry, in directory order."""
        return list(self._entries)

    def _found(self, name: Name) -> Optional[Entry]:
        found = _library.EntryStruct()
        if self._handle is None:
            raise ValueError("I/O operation on a closed archive")
        status = _library.library().velarc_find(self._handle, name_bytes(name), ctypes.byref(found))
        if status == _library.NOT_FOUND:
            return None
        if status != _library.OK:
            self._fail(status)
        return self._entries[found.index]

    def _entry(self, member: Union[Name, Entry]) -> Entry:
        if isinstance(member, Entry):
            return member
        found = self._found(member)
        if found is None:
            raise EntryNotFound(self._given + ": no entry named " + _quoted(member))
        return found

    def __contains__(self, name: object) -> bool:
        return isinstance(name, (str, bytes)) and self._found(name) is not None

    @overload
    def __getitem__(self, key: int) -> Entry: ...

    @overload
    def __getitem__(self, key: Name) -> Entry: ...

    def __getitem__(self, key: Union[int, Name]) -> Entry:
        """The entry at an index (IndexError past the last), or the first of
        a name (EntryNotFound, a KeyError, when none has it)."""
        if isinstance(key, int):
            return self._entries[key]
        return self._entry(key)

    def get(self, name: Name, default: Optional[Entry] = None) -> Optional[Entry]:
        """The first entry of the name, or `default`."""
        found = self._found(name)
        return default if found is None else found

    # ---- the entries' bytes ----

    def read(self, member: Union[Name, Entry]) -> bytes:
        """The entry's bytes. Error when its data lie outside the archive."""
        entry = self._entry(member)
        data = bytearray(entry.size)
        got = self._read_into(entry, 0, data)
        return bytes(data[:got]) if got < entry.size else bytes(data)

    def _read_into(self, entry: Entry, position: int, into: "Union[bytearray, memoryview]") -> int:
        view = memoryview(into).cast("B")
        # The library takes no NULL buffer, even of no bytes.
        buffer = (ctypes.c_char * max(len(view), 1)).from_buffer(view if len(view) else bytearray(1))
        got = ctypes.c_size_t()
        self._call(_library.library().velarc_read, entry.index, position, buffer, len(view), ctypes.byref(got))
        return got.value

    def open(self, member: Union[Name, Entry]) -> "EntryFile":
        """The entry as a binary file open for reading, which streams its
        bytes from the archive."""
        return EntryFile(self, self._entry(member))

    # ---- check and extract ----

    def check(self) -> List[str]:
        """What `velarc check` reports, one line per problem, without its
        "ok:" line: empty when unbindle would write every entry."""
        command = Command()
        command.run(_library.library().velarc_check_report, self._path, 0)
        return [line for line in command.lines() if not line.startswith("ok: ")]

    def extract(self, name: Name, folder: Optional[Path] = None, *, keep_old: bool = False) -> str:
        """Writes the entries of the name into `folder` (the current one
        when None), as `velarc extract ARCHIVE -C FOLDER NAME`; the path of
        the file written."""
        return self.extractall(folder, patterns=[name], keep_old=keep_old)[0]

    def extractall(self, folder: Optional[Path] = None, patterns: Optional[Sequence[Name]] = None,
                   jobs: Optional[int] = None, progress: Optional[ExtractProgress] = None, *,
                   keep_old: bool = False) -> List[str]:
        """Writes the entries that match one of the `patterns` (every entry
        without them) into files of `folder`, as `velarc extract` does, on
        `jobs` threads (velarc's default when None); the paths written, each
        once, in directory order. `progress(done, name)` hears the files done
        before the first and after each; its False cancels. Raises where
        velarc extract fails, after writing what it writes."""
        heard = _Extraction(self, folder, progress)
        wanted = [name_bytes(pattern) for pattern in patterns or []]
        command = Command(heard.moved, heard.heard)
        status = command.run(_library.library().velarc_extract, self._path,
                             None if folder is None else path_bytes(folder), text_array(wanted), len(wanted),
                             int(keep_old), default_jobs() if jobs is None else jobs)
        heard.ended()
        if status != _library.OK:
            raise command.error()
        return heard.paths()

    # ---- the end ----

    def close(self) -> None:
        """Closes the archive; a second close does nothing."""
        if self._handle is not None:
            _library.library().velarc_close(self._handle)
            self._handle = None

    @property
    def closed(self) -> bool:
        return self._handle is None

    def __enter__(self) -> "Archive":
        return self

    def __exit__(self, *_exception: object) -> None:
        self.close()

    def __del__(self) -> None:
        self.close()

    def __repr__(self) -> str:
        return "<velarc.Archive %r, %d entries>" % (self._given, len(self._entries))


def _quoted(name: Name) -> str:
    shown = name if isinstance(name, str) else name_text(name)
    return '"' + shown.replace('"', '\\"') + '"'


class _Extraction:
    """Which files an extraction writes, as its progress and messages tell
    them: each entry that it takes in turn, but those that it reports."""

    def __init__(self, archive: Archive, folder: Optional[Path], progress: Optional[ExtractProgress]) -> None:
        self._archive = archive
        self._folder = "" if folder is None else path_text(folder)
        self._progress = progress
        self._taken: List[Entry] = []
        self._refused: List[bool] = []
        self._last: Optional[Tuple[str, int]] = None  # the last progress call's entry and bytes done

    def moved(self, done: int, _total: int, entry: bytes) -> bool:
        """Hears the library's progress, whose first call comes before the
        first entry: a call that names another entry than the last call,
        or the same one with no bytes done since, begins the next entry (a
        copy moves on in slices)."""
        name = name_text(entry)
        last, self._last = self._last, (name, done)
        if last is None:
            return self._tell(0, "")
        if not name or (name == last[0] and done != last[1]):
            return True
        following = self._following(name)
        if following is None:  # the end, which tells the last entry again
            return True
        if self._taken and not self._tell(len(self._taken), self._taken[-1].name):
            return False
        self._taken.append(following)
        self._refused.append(False)
        return True

    def _following(self, name: str) -> Optional[Entry]:
        entries = self._archive.infolist()
        start = self._taken[-1].index + 1 if self._taken else 0
        return next((entries[k] for k in range(start, len(entries)) if entries[k].name == name), None)

    def _tell(self, done: int, name: str) -> bool:
        return self._progress is None or self._progress(done, name) is not False

    def heard(self, _subject: str, what: str) -> None:
        """Hears a message: one about the entry at hand refuses it."""
        if not self._taken:
            return
        label = _ENTRY_LABEL.match(what)
        if (label and int(label.group(1)) == self._taken[-1].index + 1) or what.startswith("exists; left as it is"):
            self._refused[-1] = True

    def ended(self) -> None:
        """The extraction has ended: the last entry is done."""
        if self._taken:
            self._tell(len(self._taken), self._taken[-1].name)

    def paths(self) -> List[str]:
        """The files written, each once, in the order of their first entry."""
        written: List[str] = []
        files = set()
        for entry, refused in zip(self._taken, self._refused):
            if refused:
                continue
            path = os.path.join(self._folder, entry.name) if self._folder else entry.name
            try:
                file = os.stat(path)
                key: object = (file.st_dev, file.st_ino)
            except OSError:
                key = path
            if key not in files:
                files.add(key)
                written.append(path)
        return written


class EntryFile(io.RawIOBase):
    """An entry's bytes as a binary file open for reading: read, readinto,
    seek and tell, each read taken from the archive as it is asked for, so
    that no more than the caller's buffer is held. Threads may read their
    own files of one archive at once."""

    def __init__(self, archive: Archive, entry: Entry) -> None:
        super().__init__()
        self._archive = archive
        self.entry = entry
        self.name = entry.name
        self._position = 0
        # An entry whose data lie outside the archive is refused here, as
        # extract refuses it, whatever its size.
        archive._read_into(entry, 0, bytearray())

    def readable(self) -> bool:
        self._check_open()
        return True

    def seekable(self) -> bool:
        self._check_open()
        return True

    def _check_open(self) -> None:
        if self.closed:
            raise ValueError("I/O operation on closed file.")

    def readinto(self, buffer: "Union[bytearray, memoryview]") -> int:  # type: ignore[override]
        self._check_open()
        if self._position >= self.entry.size:
            return 0
        got = self._archive._read_into(self.entry, self._position, buffer)
        self._position += got
        return got

    def read(self, size: Optional[int] = -1) -> bytes:
        self._check_open()
        left = max(self.entry.size - self._position, 0)
        data = bytearray(left if size is None or size < 0 else min(size, left))
        got = self.readinto(data) if data else 0
        return bytes(data) if got == len(data) else bytes(data[:got])

    def readall(self) -> bytes:
        return self.read(-1)

    def seek(self, offset: int, whence: int = io.SEEK_SET) -> int:
        self._check_open()
        if whence == io.SEEK_SET:
            position = offset
        elif whence == io.SEEK_CUR:
            position = self._position + offset
        elif whence == io.SEEK_END:
            position = self.entry.size + offset
        else:
            raise ValueError("invalid whence (%r, should be 0, 1 or 2)" % whence)
        if position < 0:
            raise OSError(errno.EINVAL, "a position before the entry's start: %d" % position)
        self._position = position
        return position

    def tell(self) -> int:
        self._check_open()
        return self._position

    def __repr__(self) -> str:
        return "<velarc.EntryFile %r>" % self.entry.name
