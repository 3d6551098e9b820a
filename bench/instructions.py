"""Instruction counts of kalvorn_py.parse against plain CPython work, under callgrind.

    python3 bench/instructions.py [--documents 10000] [--encodings cp1251,utf-8] [--out DIR]

Each measurement runs in a fresh interpreter under `valgrind --tool=callgrind`:
it imports kalvorn_py, reads a generated statement, does the measured work
once and leaves through os._exit, so no clean-up is counted. A run that does
all of that but the measured work is subtracted, which takes out the
interpreter's start-up. Counts are deterministic (PYTHONHASHSEED=0), so
figures compare across changes. The callgrind files stay in DIR for
callgrind_annotate. It prints figures only; nothing passes or fails.
"""

from __future__ import annotations

import argparse
import os
import pathlib
import re
import subprocess
import sys

BENCH = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(BENCH))
import generate  # noqa: E402
from run import DOCUMENT_ATTRIBUTES, NEWLINES  # noqa: E402

MEASUREMENTS = ("parse", "decode+split", "count", "parse+read")
LABELS = {
    "parse": "parse(data)",
    "decode+split": "data.decode(enc).split(nl)",
    "count": "data.count(b'\\n')",
    "parse+read": "parse + read all attributes",
}

# argv: measurement ("none" for the start-up run), path, encoding, newline, attribute names.
_CHILD = r"""
import operator, os, sys
what, path, encoding, newline, names = sys.argv[1:6]
import kalvorn_py
read = operator.attrgetter(*names.split(","))
with open(path, "rb") as f:
    data = f.read()
if what == "parse":
    kept = kalvorn_py.parse(data)
elif what == "decode+split":
    kept = data.decode(encoding).split(newline)
elif what == "count":
    kept = data.count(b"\n")
elif what == "parse+read":
    kept = kalvorn_py.parse(data)
    for document in kept.documents:
        read(document)
os._exit(0)
"""


def instructions(what: str, path: pathlib.Path, encoding: str, out: pathlib.Path) -> int:
    """Instructions executed by one child interpreter under callgrind."""
    log = out / f"{path.stem}.{what}.callgrind"
    proc = subprocess.run(
        ["valgrind", "--tool=callgrind", f"--callgrind-out-file={log}",
         sys.executable, "-c", _CHILD, what, str(path), encoding, NEWLINES[encoding], ",".join(DOCUMENT_ATTRIBUTES)],
        capture_output=True, text=True, env={**os.environ, "PYTHONHASHSEED": "0"})
    found = re.search(r"Collected\s*:\s*(\d+)", proc.stderr)
    if proc.returncode != 0 or not found:
        raise RuntimeError(f"callgrind run ({what}, {path.name}) failed:\n{proc.stderr[-4000:]}")
    return int(found.group(1))


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--documents", type=int, default=10_000, help="documents per statement (default: %(default)s)")
    parser.add_argument("--encodings", default=",".join(generate.ENCODINGS),
                        help="comma-separated encodings (default: %(default)s)")
    parser.add_argument("--out", type=pathlib.Path, default=pathlib.Path("callgrind"),
                        help="directory for the statements and callgrind files (default: %(default)s)")
    args = parser.parse_args(argv)
    encodings = args.encodings.split(",")
    args.out.mkdir(parents=True, exist_ok=True)

    try:
        import kalvorn_py
    except ImportError as exc:
        print(f"kalvorn_py is not importable with {sys.executable}: {exc}\n"
              "build and install it first (scripts/bench.sh instructions does both)", file=sys.stderr)
        return 2

    counts = {}
    sizes = {}
    for encoding in encodings:
        path = args.out / generate.file_name(args.documents, encoding)
        data = generate.generate(args.documents, encoding)
        path.write_bytes(data)
        sizes[encoding] = len(data)
        start_up = instructions("none", path, encoding, args.out)
        for m in MEASUREMENTS:
            counts[(encoding, m)] = instructions(m, path, encoding, args.out) - start_up
        counts[(encoding, "start-up")] = start_up

    print(f"kalvorn_py from {kalvorn_py.__file__}")
    print(f"Instructions (valgrind --tool=callgrind), {args.documents} documents, "
          "interpreter start-up, import and file read subtracted")
    print()
    header = f"{'file':<30} {'MB':>6}  {'measurement':<29} {'M instructions':>15}"
    print(header)
    print("-" * len(header))
    for encoding in encodings:
        name = generate.file_name(args.documents, encoding)
        for m in ("start-up", *MEASUREMENTS):
            label = "(start-up, not subtracted)" if m == "start-up" else LABELS[m]
            print(f"{name:<30} {sizes[encoding] / 1e6:>6.1f}  {label:<29} {counts[(encoding, m)] / 1e6:>15.1f}")
        print()

    def line(label: str, value: float, target: float | None) -> None:
        verdict = "" if target is None else f"(target <= {target:g}: {'met' if value <= target else 'MISSED'})"
        print(f"  {label:<52} {value:>6.2f}  {verdict}")

    targets = {"cp1251": 0.6, "utf-8": 0.5}
    print("Ratios of instruction counts")
    for encoding in encodings:
        get = lambda m: counts[(encoding, m)]  # noqa: E731
        line(f"{encoding}: parse / decode+split", get("parse") / get("decode+split"), targets.get(encoding))
        line(f"{encoding}: parse + read all attributes / parse", get("parse+read") / get("parse"), 2.0)
        line(f"{encoding}: parse / data.count(b'\\n')", get("parse") / get("count"), None)
    print(f"  callgrind files: {args.out.resolve()} (callgrind_annotate <file>)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
