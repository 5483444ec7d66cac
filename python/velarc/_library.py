"""The C library, libvelarc.so.1 (velarc.dll on Windows), through ctypes:
where it is found, the C types of include/velarc.h, and each function's
prototype."""
import ctypes
import os
import sys
from typing import Optional

WINDOWS = sys.platform == "win32"
FILE_NAME = "velarc.dll" if WINDOWS else "libvelarc.so.1"

# velarc_status
OK = 0
PROBLEMS = 1
REFUSED = 2
CANCELLED = 3
NO_MEMORY = 4
NOT_FOUND = 5
RANGE = 6
LOCKED = 7
MISUSE = 8
SHORT_BUFFER = 9
IO_ERROR = 10
NAME_REFUSED = 11
GAME_CHANGED = 12
NOT_AN_ARCHIVE = 13

# velarc_change_mode
CHANGE_EDIT = 0
CHANGE_CREATE = 1
CHANGE_CREATE_OR_REPLACE = 2

# velarc_mod_action
MOD_INSTALL = 0
MOD_UNINSTALL = 1
MOD_ORDER = 2
MOD_RESTORE = 3
MOD_REBASE = 4
MOD_REPAIR = 5


class EntryStruct(ctypes.Structure):
    """velarc_entry."""

    _fields_ = [
        ("index", ctypes.c_uint32),
        ("offset", ctypes.c_uint32),
        ("size", ctypes.c_uint32),
        ("problems", ctypes.c_uint32),
        ("kept_from", ctypes.c_uint32),
        ("field", ctypes.c_char * 16),
        ("name", ctypes.c_char * 17),
    ]


MessageCallback = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p)
OutputCallback = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(ctypes.c_char), ctypes.c_size_t)
ProgressCallback = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_uint64, ctypes.c_uint64,
                                    ctypes.c_char_p)
ProblemCallback = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(EntryStruct), ctypes.c_char_p)


class EventsStruct(ctypes.Structure):
    """velarc_events."""

    _fields_ = [
        ("context", ctypes.c_void_p),
        ("message", MessageCallback),
        ("output", OutputCallback),
        ("progress", ProgressCallback),
    ]


class WriteOptionsStruct(ctypes.Structure):
    """velarc_write_options."""

    _fields_ = [("backup", ctypes.c_int), ("force", ctypes.c_int), ("jobs", ctypes.c_uint)]


class ChangeOptionsStruct(ctypes.Structure):
    """velarc_change_options."""

    _fields_ = [("backup", ctypes.c_int), ("force", ctypes.c_int), ("jobs", ctypes.c_uint)]


class ModRequestStruct(ctypes.Structure):
    """velarc_mod_request."""

    _fields_ = [
        ("action", ctypes.c_int),
        ("game", ctypes.c_char_p),
        ("mods", ctypes.POINTER(ctypes.c_char_p)),
        ("mod_count", ctypes.c_size_t),
        ("name", ctypes.c_char_p),
        ("replace", ctypes.c_int),
        ("force", ctypes.c_int),
        ("dry_run", ctypes.c_int),
        ("json", ctypes.c_int),
        ("strict", ctypes.c_int),
        ("undo", ctypes.c_int),
    ]


def library_path() -> str:
    """The file to load: $VELARC_LIBRARY, else the one shipped inside this
    package, else the system's by its name alone."""
    named = os.environ.get("VELARC_LIBRARY")
    if named:
        return named
    shipped = os.path.join(os.path.dirname(os.path.abspath(__file__)), FILE_NAME)
    return shipped if os.path.exists(shipped) else FILE_NAME


def _declare(library: ctypes.CDLL) -> None:
    handle = ctypes.c_void_p
    size_p = ctypes.POINTER(ctypes.c_size_t)
    text = ctypes.c_char_p
    texts = ctypes.POINTER(ctypes.c_char_p)
    events = ctypes.POINTER(EventsStruct)
    writing = ctypes.POINTER(WriteOptionsStruct)
    status = ctypes.c_int
    prototypes = {
        "velarc_version": (text, []),
        "velarc_open": (status, [text, ctypes.POINTER(handle)]),
        "velarc_close": (None, [handle]),
        "velarc_message": (text, [handle]),
        "velarc_count": (status, [handle, ctypes.POINTER(ctypes.c_uint32)]),
        "velarc_length": (status, [handle, ctypes.POINTER(ctypes.c_uint64)]),
        "velarc_directory": (status, [handle, ctypes.c_void_p, ctypes.c_size_t, size_p]),
        "velarc_entry_messages": (status, [handle, ctypes.c_uint32, ctypes.c_char_p, ctypes.c_size_t, size_p]),
        "velarc_find": (status, [handle, text, ctypes.POINTER(EntryStruct)]),
        "velarc_read": (status, [handle, ctypes.c_uint32, ctypes.c_uint64, ctypes.c_void_p, ctypes.c_size_t,
                                 size_p]),
        "velarc_check_report": (status, [text, ctypes.c_int, events]),
        "velarc_extract": (status, [text, text, texts, ctypes.c_size_t, ctypes.c_int, ctypes.c_uint, events]),
        "velarc_create": (status, [text, text, texts, ctypes.c_size_t, writing, events]),
        "velarc_add": (status, [text, texts, ctypes.c_size_t, text, writing, events]),
        "velarc_replace": (status, [text, text, text, writing, events]),
        "velarc_remove": (status, [text, texts, ctypes.c_size_t, writing, events]),
        "velarc_rename": (status, [text, text, text, writing, events]),
        "velarc_update": (status, [text, text, ctypes.c_int, writing, events]),
        "velarc_mod": (status, [ctypes.POINTER(ModRequestStruct), events]),
        "velarc_mod_list": (status, [text, ctypes.c_int, ctypes.c_int, events]),
        "velarc_mod_verify": (status, [text, events]),
        "velarc_change_begin": (status, [text, ctypes.c_int, ctypes.POINTER(ChangeOptionsStruct),
                                         ctypes.POINTER(handle)]),
        "velarc_change_add_file": (status, [handle, text, text]),
        "velarc_change_add_bytes": (status, [handle, text, ctypes.c_char_p, ctypes.c_size_t]),
        "velarc_change_replace_file": (status, [handle, text, text]),
        "velarc_change_replace_bytes": (status, [handle, text, ctypes.c_char_p, ctypes.c_size_t]),
        "velarc_change_remove": (status, [handle, text]),
        "velarc_change_rename": (status, [handle, text, text]),
        "velarc_change_update": (status, [handle, text, events]),
        "velarc_change_commit": (status, [handle, events]),
        "velarc_change_abort": (None, [handle]),
        "velarc_change_message": (text, [handle]),
    }
    if WINDOWS:
        prototypes["velarc_path_from_wide"] = (status, [ctypes.c_wchar_p, ctypes.c_char_p, ctypes.c_size_t,
                                                        size_p])
    for name, (result, arguments) in prototypes.items():
        function = getattr(library, name)
        function.restype = result
        function.argtypes = arguments


_loaded: Optional[ctypes.CDLL] = None


def library() -> ctypes.CDLL:
    """The library, loaded on first use."""
    global _loaded
    if _loaded is None:
        loaded = ctypes.CDLL(library_path())
        _declare(loaded)
        _loaded = loaded
    return _loaded
