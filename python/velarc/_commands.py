"""One velarc command through the C library: its messages, its output and
its progress heard through velarc_events, and its end turned into the
error that the command line's failure tells."""
import ctypes
import os
from typing import Callable, Dict, List, Optional, Sequence, Tuple, Type

from . import _library
from ._errors import Cancelled, Error, GameChanged, Locked, error_of
from ._text import name_text

# Hears a copy's progress: bytes done, of the total (0 when not counted),
# and the entry at hand; False stops the work.
CopyProgress = Callable[[int, int, bytes], bool]


# The refusals that the commands' statuses tell apart, the rest by their words.
_BY_STATUS = {_library.LOCKED: Locked, _library.GAME_CHANGED: GameChanged}


class Command:
    """What one command tells while it runs, kept for its caller."""

    def __init__(self, progress: Optional[CopyProgress] = None,
                 heard: Optional[Callable[[str, str], None]] = None) -> None:
        self.messages: List[Tuple[str, str]] = []
        self.output = bytearray()
        self.stopped: Optional[BaseException] = None
        self._progress = progress
        self._heard = heard
        # The callbacks live as long as the command: the library calls them.
        self._callbacks = (
            _library.MessageCallback(self._message),
            _library.OutputCallback(self._output),
            _library.ProgressCallback(self._progress_heard),
        )
        self.events = _library.EventsStruct(None, *self._callbacks)

    def _message(self, _context: object, subject: bytes, what: bytes) -> None:
        message = (name_text(subject), name_text(what))
        self.messages.append(message)
        if self._heard is not None:
            self._heard(*message)

    def _output(self, _context: object, text: "ctypes._Pointer[ctypes.c_char]", length: int) -> None:
        self.output += ctypes.string_at(text, length)

    def _progress_heard(self, _context: object, done: int, total: int, entry: bytes) -> int:
        if self.stopped is not None:
            return 0
        if self._progress is None:
            return 1
        try:
            return 0 if self._progress(done, total, entry) is False else 1
        except BaseException as error:  # an interrupt too: it stops the work, then goes on up
            self.stopped = error
            return 0

    def run(self, function: Callable[..., int], *arguments: object) -> int:
        """Runs the library's `function` with `arguments` and these events;
        raises what the command line's failure tells, or what a callback
        raised; gives the status otherwise."""
        status = function(*arguments, ctypes.byref(self.events))
        if self.stopped is not None:
            raise self.stopped
        if status == _library.CANCELLED:
            failure = self.failure()
            raise Cancelled("cancelled" if failure is None else failure[0] + ": " + failure[1])
        if status not in (_library.OK, _library.PROBLEMS):
            raise self.error(kind=_BY_STATUS.get(status))
        return status

    def failure(self) -> Optional[Tuple[str, str]]:
        """The command line's first message about what went wrong: the
        first but its notes."""
        return next((m for m in self.messages if m[0] != "note" and not m[1].startswith("note: ")), None)

    def error(self, shown: Optional[Dict[str, str]] = None, kind: Optional[Type[Error]] = None) -> Error:
        """The error that the first failure tells, of the class `kind` where
        the status told it, its subject shown as `shown` maps it (a file of
        the caller's bytes by their entry's name)."""
        failure = self.failure()
        if failure is None:
            return (kind or Error)("failed")
        subject, what = failure
        told = error_of((shown or {}).get(subject, subject), what)
        return told if kind is None else kind(told.message)

    def lines(self) -> List[str]:
        """The output's lines."""
        return name_text(bytes(self.output)).splitlines()


def text_array(texts: Sequence[bytes]) -> "ctypes.Array[ctypes.c_char_p]":
    """The texts as a C array of char pointers."""
    return (ctypes.c_char_p * len(texts))(*texts)


def write_options(backup: bool = False, force: bool = False, jobs: Optional[int] = None) -> _library.WriteOptionsStruct:
    """velarc_write_options."""
    return _library.WriteOptionsStruct(int(backup), int(force), default_jobs() if jobs is None else jobs)


def default_jobs() -> int:
    """velarc's own number of threads: the processors available, at most 8."""
    available = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count() or 1
    return min(available, 8)
