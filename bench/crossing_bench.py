"""What one crossing into an extension costs, beside the same work in Python.

    python bench/crossing_bench.py [--n 2000000] [--repeat 5] [--cc cc]

Compiles bench/crossings.c for the running interpreter (CPython or PyPy)
into a temporary folder and times, per operation, with the empty loop's
time taken off: a getter returning None, the same with a thread-local
counter touched, a getter returning a str the instance keeps, a getter
making a new str each call (ASCII and Cyrillic), str made in C without
handing them over, and the Python equivalents (a slot read, a property, a
str cut from a line). Prints figures only.
"""

from __future__ import annotations

import argparse
import importlib.util
import pathlib
import platform
import shlex
import statistics
import struct
import subprocess
import sys
import sysconfig
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent


def build(cc: str, folder: pathlib.Path):
    suffix = sysconfig.get_config_var("EXT_SUFFIX") or ".so"
    target = folder / f"_kalvorn_crossings{suffix}"
    include = sysconfig.get_paths()["include"]
    cmd = [*shlex.split(cc), "-O2", "-shared", "-fPIC", f"-I{include}", str(HERE / "crossings.c"), "-o", str(target)]
    subprocess.run(cmd, check=True)
    found = importlib.util.spec_from_file_location("_kalvorn_crossings", target)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


class Slotted:
    __slots__ = ("value",)

    def __init__(self, value):
        self.value = value


class WithProperty:
    __slots__ = ("_value",)

    def __init__(self, value):
        self._value = value

    @property
    def value(self):
        return self._value


def loops(c, n: int) -> dict:
    """One function per measurement, each running its operation n times."""
    probe = c.probe()
    # Every way of making a text must give the same text.
    assert probe.new_ascii == probe.new_ascii_in_place == "40702810123456789012"
    assert probe.kept == probe.new_cyrillic == probe.new_cyrillic_ucs2 == probe.new_cyrillic_in_place
    slotted = Slotted("x")
    prop = WithProperty("x")
    lines = [f"ПлательщикСчет=407028101234567890{i:02d}" for i in range(64)]

    def empty():
        for _ in range(n):
            pass

    def getter_none():
        for _ in range(n):
            probe.none

    def getter_none_tls():
        for _ in range(n):
            probe.none_tls

    def getter_kept():
        for _ in range(n):
            probe.kept

    def getter_new_ascii():
        for _ in range(n):
            probe.new_ascii

    def getter_new_cyrillic():
        for _ in range(n):
            probe.new_cyrillic

    def getter_new_ascii_in_place():
        for _ in range(n):
            probe.new_ascii_in_place

    def getter_new_cyrillic_ucs2():
        for _ in range(n):
            probe.new_cyrillic_ucs2

    def getter_new_cyrillic_in_place():
        for _ in range(n):
            probe.new_cyrillic_in_place

    def c_strs(how):
        return lambda: c.make_strs(n, how)

    def c_list_cyrillic():
        c.make_list(n, True)

    def slot_read():
        for _ in range(n):
            slotted.value

    def property_read():
        for _ in range(n):
            prop.value

    def python_str_cut():
        keep = None
        for i in range(n):
            keep = lines[i & 63].partition("=")[2]
        return keep

    return {
        "empty loop (subtracted from the loops below)": empty,
        "getter returning None": getter_none,
        "getter returning None, thread-local touched": getter_none_tls,
        "getter returning a kept str": getter_kept,
        "getter making a new ASCII str": getter_new_ascii,
        "getter making a new Cyrillic str": getter_new_cyrillic,
        "getter making a new ASCII str in place": getter_new_ascii_in_place,
        "getter making a new Cyrillic str from UCS-2": getter_new_cyrillic_ucs2,
        "getter making a new Cyrillic str in place": getter_new_cyrillic_in_place,
        "C loop: new ASCII str, dropped (no crossing)": c_strs(0),
        "C loop: new Cyrillic str, dropped": c_strs(1),
        "C loop: new ASCII str filled in place, dropped": c_strs(2),
        "C loop: new Cyrillic str from UCS-2, dropped": c_strs(3),
        "C loop: new Cyrillic str filled in place, dropped": c_strs(4),
        "C loop: list of new Cyrillic str, then freed": c_list_cyrillic,
        "Python: slot read": slot_read,
        "Python: property read": property_read,
        "Python: str.partition of a line": python_str_cut,
    }


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--n", type=int, default=2_000_000, help="operations per run (default: %(default)s)")
    parser.add_argument("--repeat", type=int, default=5, help="runs of each (default: %(default)s)")
    parser.add_argument("--cc", default=sysconfig.get_config_var("CC") or "cc", help="C compiler")
    args = parser.parse_args(argv)
    with tempfile.TemporaryDirectory() as tmp:
        c = build(args.cc, pathlib.Path(tmp))
        fns = loops(c, args.n)
        runs = {name: [] for name in fns}
        for round_ in range(args.repeat + 1):  # the first round warms a JIT up
            for name, fn in fns.items():
                start = time.perf_counter()
                fn()
                elapsed = time.perf_counter() - start
                if round_:
                    runs[name].append(elapsed)
    print(f"{platform.python_implementation()} {platform.python_version()} on {platform.machine()}, "
          f"{struct.calcsize('P') * 8}-bit; {args.n} operations, median of {args.repeat} runs")
    empty = statistics.median(runs["empty loop (subtracted from the loops below)"])
    for name, times in runs.items():
        med = statistics.median(times)
        c_loop = name.startswith("C loop")
        per = (med if c_loop or name.startswith("empty") else med - empty) / args.n
        print(f"  {name:<48} {per * 1e9:>8.1f} ns")
    return 0


if __name__ == "__main__":
    sys.exit(main())
