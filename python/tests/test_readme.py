"""The READMEs' Python examples run as they are written."""
import os
import re
from typing import List

from conftest import ROOT, archive_bytes, read, write

import velarc

GAME = archive_bytes([(b"level1.cfg", b"lives=3\n"), (b"tiles.dat", b"0123456789")])


def examples(readme: str) -> List[str]:
    with open(os.path.join(ROOT, readme), encoding="utf-8") as text:
        found = re.findall(r"```python\n(.*?)```", text.read(), re.S)
    assert found
    return found


def run(readme: str) -> None:
    for example in examples(readme):
        exec(compile(example, readme, "exec"), {})


def test_the_module_readme_example_runs(folder):
    write("game.arc", GAME)
    write("mods/hard/level1.cfg", b"lives=1\n")
    run("python/README.md")
    assert read("work/level1.cfg") == b"lives=3\n"
    assert read("game.arc") != GAME  # restore gives back the archive as the change left it


def test_the_readme_example_runs(folder):
    write("game.arc", GAME)
    run("README.md")
    with velarc.open("game.arc") as arc:
        assert arc.read("level1.cfg") == b"lives=3\nlives=9\n"
        assert arc.read("tiles.dat") == b"0123456789"
