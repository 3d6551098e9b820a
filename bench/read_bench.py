"""Parse and read everything: kalvorn_py against a pure-Python reader.

    python bench/read_bench.py [--sizes 10000,100000] [--encodings cp1251,utf-8] [--repeat 5]

In one process, interleaved, it times on generated statements:
  parse            kalvorn_py.parse(data)
  parse+read       the same, then every attribute of every document read
  python           bench/pure_python_baseline.parse(data)
  python+read      the same, then every attribute of every document read
  decode+split     data.decode(enc).split(newline)
and prints the medians and their ratios. Meant for PyPy as much as for
CPython; it prints figures only, nothing passes or fails.
"""

from __future__ import annotations

import argparse
import os
import pathlib
import platform
import struct
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import generate  # noqa: E402
import pure_python_baseline as baseline  # noqa: E402
from timing import interleaved, print_medians, target_line as line  # noqa: E402

NEWLINES = {"cp1251": "\r\n", "utf-8": "\n"}
MEASUREMENTS = ("parse", "parse+read", "python", "python+read", "decode+split")


def make_reader(attributes):
    """A function reading the attributes by name, written out so that both
    interpreters see plain attribute loads rather than getattr calls."""
    body = ", ".join(f"d.{name}" for name in attributes)
    namespace: dict = {}
    exec(f"def read(documents):\n    for d in documents:\n        ({body},)\n", namespace)
    return namespace["read"]


def measurements(module, data: bytes, encoding: str) -> dict:
    parse = module.parse
    newline = NEWLINES[encoding]
    read = make_reader(baseline.ATTRIBUTES)
    parse_python = baseline.parse

    def parse_and_read():
        statement = parse(data)
        read(statement.documents)
        return statement

    def python_and_read():
        statement = parse_python(data)
        read(statement.documents)
        return statement

    return {
        "parse": lambda: parse(data),
        "parse+read": parse_and_read,
        "python": lambda: parse_python(data),
        "python+read": python_and_read,
        "decode+split": lambda: data.decode(encoding).split(newline),
    }


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", default="10000,100000", help="document counts (default: %(default)s)")
    parser.add_argument("--encodings", default="cp1251,utf-8", help="encodings (default: %(default)s)")
    parser.add_argument("--repeat", type=int, default=5, help="runs of each measurement (default: %(default)s)")
    args = parser.parse_args(argv)
    sizes = sorted(int(s) for s in args.sizes.split(","))
    encodings = args.encodings.split(",")

    try:
        import kalvorn_py
    except ImportError as exc:
        print(f"kalvorn_py is not importable with {sys.executable}: {exc}", file=sys.stderr)
        return 2

    datasets = {}
    for encoding in encodings:
        for size in sizes:
            data = generate.generate(size, encoding)
            ours, theirs = kalvorn_py.parse(data), baseline.parse(data)
            if len(ours.documents) != size or len(theirs.documents) != size:
                print(f"note: {size} {encoding}: {len(ours.documents)} documents here, "
                      f"{len(theirs.documents)} in the pure-Python reader", file=sys.stderr)
            del ours, theirs
            datasets[(size, encoding)] = data

    # One untimed round first, so that a JIT has warmed up before timing.
    runs = interleaved(datasets, lambda data, encoding: measurements(kalvorn_py, data, encoding), args.repeat,
                       warmup=1)

    print(f"kalvorn_py from {kalvorn_py.__file__}")
    print(f"{platform.python_implementation()} {platform.python_version()} on {platform.machine()} "
          f"({struct.calcsize('P') * 8}-bit), {os.cpu_count()} CPUs; "
          f"{args.repeat} runs of each, interleaved, after one warm-up round")
    print()
    medians = print_medians(datasets, runs, {m: m for m in MEASUREMENTS})

    # The targets are those of the host that each is set for: PyPy (the
    # pure-Python reader, and decode+split of windows-1251, which PyPy does
    # slowly) and CPython (reading everything against the parse alone).
    pypy = platform.python_implementation() == "PyPy"
    for size in sizes:
        print(f"Ratios of medians, {size} documents")
        for encoding in encodings:
            get = lambda m: medians[(size, encoding, m)]  # noqa: E731
            line(f"{encoding}: parse+read / python+read", get("parse+read") / get("python+read"),
                 0.5 if pypy else None)
            line(f"{encoding}: parse+read / python", get("parse+read") / get("python"), None)
            line(f"{encoding}: parse / decode+split", get("parse") / get("decode+split"),
                 0.15 if pypy and encoding == "cp1251" else None)
            line(f"{encoding}: parse+read / parse", get("parse+read") / get("parse"), None if pypy else 3)
            reads = size * len(baseline.ATTRIBUTES)
            print(f"  {encoding}: reading costs {(get('parse+read') - get('parse')) * 1e9 / reads:.0f} ns "
                  f"per attribute here, {(get('python+read') - get('python')) * 1e9 / reads:.0f} ns "
                  f"in the pure-Python reader")
    return 0


if __name__ == "__main__":
    sys.exit(main())
