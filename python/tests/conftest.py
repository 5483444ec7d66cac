"""The tests run the package from the source tree against the build tree's
library and velarc, unless VELARC_LIBRARY and VELARC_PROGRAM name others."""
import os
import struct
import subprocess
import sys
from typing import List, Sequence, Tuple

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
os.environ.setdefault("VELARC_LIBRARY", os.path.join(ROOT, "build", "libvelarc.so.1"))
PROGRAM = os.environ.get("VELARC_PROGRAM", os.path.join(ROOT, "build", "velarc"))
sys.path.insert(0, os.path.join(ROOT, "python"))

if not os.path.exists(os.environ["VELARC_LIBRARY"]):
    pytest.exit("no library at %s: build the project first" % os.environ["VELARC_LIBRARY"], returncode=1)


def archive_bytes(entries: Sequence[Tuple[bytes, bytes]]) -> bytes:
    """An archive of the (name field, data) pairs, laid out in order."""
    directory, data = b"", b""
    offset = 4 + 24 * len(entries)
    for name, content in entries:
        directory += name.ljust(16, b"\0") + struct.pack("<II", offset + len(data), len(content))
        data += content
    return struct.pack("<I", len(entries)) + directory + data


class Ran:
    def __init__(self, done: "subprocess.CompletedProcess[bytes]") -> None:
        self.code = done.returncode
        self.out = done.stdout
        self.err = os.fsdecode(done.stderr)

    def message(self) -> str:
        """The first line of standard error, without "velarc: "."""
        first = self.err.splitlines()[0]
        assert first.startswith("velarc: ")
        return first[len("velarc: "):]


def velarc(*arguments: str, folder: str = ".") -> Ran:
    """Runs the velarc program in `folder`."""
    return Ran(subprocess.run([PROGRAM, *arguments], cwd=folder, capture_output=True))


@pytest.fixture
def folder(tmp_path) -> str:  # type: ignore[no-untyped-def]
    """A fresh folder, the current one during the test: paths are given
    relative to it, as a player types them."""
    old = os.getcwd()
    os.chdir(tmp_path)
    yield str(tmp_path)
    os.chdir(old)


def write(path: str, data: bytes) -> str:
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as file:
        file.write(data)
    return path


def read(path: str) -> bytes:
    with open(path, "rb") as file:
        return file.read()


def tree(root: str) -> List[Tuple[str, bytes]]:
    """Every file under `root`, by its path from there, with its bytes."""
    found = []
    for where, _, files in os.walk(root):
        for name in files:
            path = os.path.join(where, name)
            found.append((os.path.relpath(path, root), read(path)))
    return sorted(found)
