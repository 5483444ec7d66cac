"""The README's Python example runs as it is written."""
import os
import re

from conftest import ROOT, archive_bytes, read, write


def test_the_readme_example_runs(folder):
    with open(os.path.join(ROOT, "python", "README.md"), encoding="utf-8") as readme:
        examples = re.findall(r"```python\n(.*?)```", readme.read(), re.S)
    assert examples
    game = archive_bytes([(b"level1.cfg", b"lives=3\n"), (b"tiles.dat", b"0123456789")])
    write("game.arc", game)
    write("mods/hard/level1.cfg", b"lives=1\n")
    for example in examples:
        exec(compile(example, "README.md", "exec"), {})
    assert read("work/level1.cfg") == b"lives=3\n"
    assert read("game.arc") != game  # restore gives back the archive as the change left it
