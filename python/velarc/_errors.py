"""velarc's errors: one class for each way that velarc's commands fail
which a caller may want to tell apart."""
import re
from typing import Optional


class Error(Exception):
    """A velarc command failed; str() is its message as the command line
    prints it, without "velarc: "."""

    def __init__(self, message: str) -> None:
        super().__init__(message)
        self.message = message

    def __str__(self) -> str:
        return self.message


class NotAnArchive(Error):
    """The file is no ARC archive: too short for its count, cut inside its
    directory, or a folder or a device."""


class Locked(Error):
    """Another change holds the archive, or a stopped one left its lock."""


class NameRefused(Error):
    """A name that velarc create refuses, or one that the archive holds
    already."""


class EntryNotFound(Error, KeyError):
    """No entry has the name."""

    def __str__(self) -> str:
        return self.message


class GameChanged(Error):
    """The game changed behind velarc's back: velarc mod rebase takes it as
    the new original."""


class Cancelled(Error):
    """A progress callback returned False: the work stopped, nothing
    changed."""


# The class of a failure by its message, where the command line's words
# alone tell it: its commands share their exit codes between these (a lock
# has its status). velarc mod tells a changed game by its status only where
# no other refusal came first, so its words stay.
_KINDS = [
    (re.compile(r'^no entry named "|: no entry matches$'), EntryNotFound),
    (re.compile(r"changed since velarc last wrote it"), GameChanged),
    (re.compile(r'^new (entry|name) "|a name that the code page cannot hold'), NameRefused),
    (re.compile(r"^not an ARC archive"), NotAnArchive),
]


def error_of(subject: Optional[str], what: str) -> Error:
    """The error that a command's message about `subject` tells."""
    message = what if subject is None else subject + ": " + what
    for pattern, kind in _KINDS:
        if pattern.search(what):
            return kind(message)
    return Error(message)
