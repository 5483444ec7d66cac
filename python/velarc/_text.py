"""Names and paths as the C library takes them: bytes, as velarc names
files. A str is the system's: on Linux encoded as os.fsencode does, so
that every name field round-trips; on Windows in the ANSI code page."""
import ctypes
import os
import sys
from typing import Union

from . import _library
from ._errors import NameRefused

Name = Union[str, bytes]
Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

if _library.WINDOWS:
    _CODEC, _ERRORS = "mbcs", "surrogateescape"
else:
    _CODEC, _ERRORS = sys.getfilesystemencoding(), sys.getfilesystemencodeerrors()


def name_bytes(name: Name) -> bytes:
    """The name as the library takes it."""
    if isinstance(name, bytes):
        return name
    if not isinstance(name, str):
        raise TypeError("a name is str or bytes, not " + type(name).__name__)
    try:
        return name.encode(_CODEC, _ERRORS)
    except UnicodeEncodeError:
        raise NameRefused(name + ": a name that the code page cannot hold") from None


def name_text(name: bytes) -> str:
    """The name as str, as the system decodes file names."""
    return name.decode(_CODEC, _ERRORS)


def path_bytes(path: Path) -> bytes:
    """The path as the library takes it; on Windows one that reaches the
    file even where the code page lacks some of its characters."""
    given = os.fspath(path)
    if isinstance(given, bytes):
        return given
    if not _library.WINDOWS:
        return os.fsencode(given)
    convert = _library.library().velarc_path_from_wide
    needed = ctypes.c_size_t()
    convert(given, None, 0, ctypes.byref(needed))
    buffer = ctypes.create_string_buffer(needed.value)
    if convert(given, buffer, needed.value, ctypes.byref(needed)) != _library.OK:
        raise NameRefused(given + ": a path that the code page cannot hold")
    return buffer.value


def path_text(path: Path) -> str:
    """The path as given, as str."""
    given = os.fspath(path)
    return name_text(given) if isinstance(given, bytes) else given
