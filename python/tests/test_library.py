"""Which library the package loads: VELARC_LIBRARY's, else the one in its
own folder (as the Windows zip and a Blender add-on ship it), else the
system's."""
import os
import shutil
import subprocess
import sys
from typing import Optional

import pytest

from conftest import ROOT

BUILT = os.environ["VELARC_LIBRARY"]


def loaded(package_folder: str, named: Optional[str]) -> subprocess.CompletedProcess:
    environment = {key: value for key, value in os.environ.items() if key != "VELARC_LIBRARY"}
    if named is not None:
        environment["VELARC_LIBRARY"] = named
    environment["PYTHONPATH"] = package_folder
    return subprocess.run([sys.executable, "-c", "import velarc, velarc._library as l; print(l._loaded._name)"],
                          env=environment, capture_output=True, text=True)


@pytest.fixture
def shipped(tmp_path):  # type: ignore[no-untyped-def]
    """A copy of the package with a copy of the built library inside it."""
    package = tmp_path / "velarc"
    shutil.copytree(os.path.join(ROOT, "python", "velarc"), package, ignore=shutil.ignore_patterns("__pycache__"))
    inside = package / ("velarc.dll" if sys.platform == "win32" else "libvelarc.so.1")
    shutil.copy(BUILT, inside)
    return str(tmp_path), str(inside)


def test_the_library_in_the_package_folder_comes_first(shipped):
    folder, inside = shipped
    ran = loaded(folder, None)
    assert ran.returncode == 0, ran.stderr
    assert ran.stdout.strip() == inside


def test_velarc_library_names_another_over_the_shipped_one(shipped):
    folder, inside = shipped
    with open(inside, "wb") as broken:
        broken.write(b"not a library")
    ran = loaded(folder, BUILT)
    assert ran.returncode == 0, ran.stderr
    assert ran.stdout.strip() == BUILT
