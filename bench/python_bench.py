"""Times the Python module against Python's own zipfile on a stored zip of
the same files, in one run: opening and listing an archive, reading every
entry, extracting every entry (against `velarc extract` too), and the peak
RSS of streaming one large entry. Prints each figure, its medians with min
and max over the rounds, and each goal's verdict.

Usage: python_bench.py VELARC WORK LISTED READ LARGE
  VELARC  the release build's velarc (its library beside it)
  WORK    a scratch folder
  LISTED, READ, LARGE  folders of files: the many small ones to list, the
          set to read and extract, the one large file to stream
"""
import ctypes
import os
import shutil
import statistics
import subprocess
import sys
import time
import zipfile
from typing import Callable, Dict, List, Tuple

ROUNDS = 3
RUNS = 3  # per round; each round runs the tools in turn, every other round in reverse

velarc_program, work, listed, readable, large = map(os.path.abspath, sys.argv[1:6])
library = os.path.join(os.path.dirname(velarc_program), "libvelarc.so.1")
os.environ["VELARC_LIBRARY"] = library
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "python"))
import velarc  # noqa: E402 - the source tree's, on the release library


def packed(folder: str, name: str) -> Tuple[str, str]:
    """The folder's files as an archive and as a stored zip, in name order."""
    files = sorted(os.listdir(folder))
    archive, stored = made_archive(folder, name), os.path.join(work, name + ".zip")
    with zipfile.ZipFile(stored, "w", zipfile.ZIP_STORED) as made:
        for file in files:
            made.write(os.path.join(folder, file), file)
    return archive, stored


def made_archive(folder: str, name: str) -> str:
    """The folder's files as an archive, in name order, by velarc create."""
    archive, listing = os.path.join(work, name + ".arc"), os.path.join(work, name + ".list")
    with open(listing, "w") as names:
        names.writelines(file + "\n" for file in sorted(os.listdir(folder)))
    subprocess.run([velarc_program, "create", "--quiet", archive, "--from", listing], cwd=folder, check=True)
    return archive


def timed(tools: Dict[str, Callable[[], object]], prepare: Callable[[], None] = lambda: None) -> Dict[str, List[float]]:
    """Each tool's times, one warm-up run first."""
    times: Dict[str, List[float]] = {tool: [] for tool in tools}
    for run in tools.values():
        prepare()
        run()
    for round_ in range(ROUNDS):
        order = list(tools) if round_ % 2 == 0 else list(reversed(tools))
        for tool in order:
            for _ in range(RUNS):
                prepare()
                start = time.perf_counter()
                tools[tool]()
                times[tool].append(time.perf_counter() - start)
    return times


goals: List[Tuple[str, float, float]] = []


def report(set_name: str, times: Dict[str, List[float]], ratios: List[Tuple[str, str, float]]) -> None:
    """Prints the tools' medians, min and max, then each ratio of medians
    with its goal (0 for a figure without one)."""
    print(set_name)
    for tool, spent in times.items():
        print("  %-34s median %9.1f ms  min %9.1f  max %9.1f" % (
            tool, statistics.median(spent) * 1000, min(spent) * 1000, max(spent) * 1000))
    for tool, peer, limit in ratios:
        value = statistics.median(times[tool]) / statistics.median(times[peer])
        # The spread: the quartiles of the ratios of the runs taken in the same places of their rounds.
        singles = sorted(a / b for a, b in zip(times[tool], times[peer]))
        line = "  %s / %s: %.2f (runs %.2f-%.2f)" % (
            tool, peer, value, singles[len(singles) // 4], singles[3 * len(singles) // 4])
        if limit:
            goals.append(("%s: %s / %s" % (set_name, tool, peer), value, limit))
            line += "  goal at most %.2f: %s" % (limit, "met" if value <= limit else "NOT met")
        print(line)


def directory_alone(archive: str) -> None:
    """The floor of a listing through ctypes: velarc_open, velarc_directory
    into one buffer, velarc_close; no Python object per entry."""
    c = velarc._library.library()
    handle = ctypes.c_void_p()
    c.velarc_open(archive.encode(), ctypes.byref(handle))
    needed = ctypes.c_size_t()
    c.velarc_directory(handle, None, 0, ctypes.byref(needed))
    buffer = ctypes.create_string_buffer(needed.value * ctypes.sizeof(velarc._library.EntryStruct))
    c.velarc_directory(handle, buffer, needed.value, ctypes.byref(needed))
    c.velarc_close(handle)


def listing() -> None:
    archive, stored = packed(listed, "listed")
    count = len(velarc.open(archive))
    assert count == len(zipfile.ZipFile(stored).infolist())
    times = timed({
        "velarc.open().infolist()": lambda: velarc.open(archive).infolist(),
        "zipfile.ZipFile().infolist()": lambda: zipfile.ZipFile(stored).infolist(),
        "velarc_directory alone (ctypes)": lambda: directory_alone(archive),
    })
    report("open and list %d entries" % count, times, [
        ("velarc.open().infolist()", "zipfile.ZipFile().infolist()", 0.5),
        ("velarc_directory alone (ctypes)", "zipfile.ZipFile().infolist()", 0)])


def reading() -> None:
    archive, stored = packed(readable, "read")

    def by_velarc() -> None:
        with velarc.open(archive) as arc:
            for entry in arc:
                arc.read(entry)

    def by_zipfile() -> None:
        with zipfile.ZipFile(stored) as made:
            for info in made.infolist():
                made.read(info)

    with velarc.open(archive) as arc, zipfile.ZipFile(stored) as made:
        assert [arc.read(entry) for entry in arc] == [made.read(info) for info in made.infolist()]
        count = len(arc)
    times = timed({"velarc read of each entry": by_velarc, "zipfile read of each entry": by_zipfile})
    report("read every entry of %d" % count, times, [
        ("velarc read of each entry", "zipfile read of each entry", 0.7)])

    out = os.path.join(work, "out")

    def emptied() -> None:
        shutil.rmtree(out, ignore_errors=True)
        os.mkdir(out)

    times = timed({
        "velarc extractall": lambda: velarc.open(archive).extractall(out),
        "velarc extract (the program)": lambda: subprocess.run(
            [velarc_program, "extract", "--quiet", "-C", out, archive], check=True),
        "zipfile extractall": lambda: zipfile.ZipFile(stored).extractall(out),
    }, emptied)
    report("extract every entry of %d" % count, times, [
        ("velarc extractall", "velarc extract (the program)", 1.1),
        ("velarc extractall", "zipfile extractall", 0.5)])
    shutil.rmtree(out)


STREAM = """
import sys, velarc
with velarc.open(sys.argv[1]) as arc, arc.open(arc[0]) as entry:
    while entry.read(1 << 20):
        pass
with open("/proc/self/status") as status:
    print(next(line.split()[1] for line in status if line.startswith("VmHWM:")))
"""


def streaming() -> None:
    archive = made_archive(large, "large")
    size = velarc.open(archive)[0].size
    streamer = [sys.executable, "-c", STREAM, archive]
    peaks = [int(subprocess.run(streamer, check=True, capture_output=True, text=True,
                                env=dict(os.environ, PYTHONPATH=sys.path[0])).stdout) / 1024
             for _ in range(ROUNDS)]
    # The floor: Python with the module imported, the archive opened, nothing read.
    floor = STREAM.replace("while entry.read(1 << 20):\n        pass", "pass")
    bare = int(subprocess.run([sys.executable, "-c", floor, archive], check=True, capture_output=True, text=True,
                              env=dict(os.environ, PYTHONPATH=sys.path[0])).stdout) / 1024
    value = statistics.median(peaks)
    print("stream a %.2f GiB entry in 1 MiB reads" % (size / (1 << 30)))
    print("  peak RSS median %.1f MiB  min %.1f  max %.1f; nothing read: %.1f MiB  goal under 32 MiB: %s" % (
        value, min(peaks), max(peaks), bare, "met" if value < 32 else "NOT met"))
    goals.append(("stream: peak RSS, MiB", value, 32))
    os.remove(archive)


listing()
reading()
streaming()
print("Goals:")
for goal, value, limit in goals:
    print("  %-8s %-70s %8.2f  (at most %s)" % ("met" if value <= limit else "NOT met", goal, value, limit))
