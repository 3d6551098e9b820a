"""Instructions of parse, and of parse plus reading every attribute, by callgrind.

    python bench/instruction_count.py [--documents 10000] [--encodings cp1251,utf-8]

Runs the interpreter under valgrind --tool=callgrind three times per file:
loading the file only, loading and parsing it, and loading, parsing and
reading every attribute of every document; the loading run's count is taken
off the others. Instruction counts do not depend on a busy machine, so they
show small changes that timings hide. Prints figures only.
"""

from __future__ import annotations

import argparse
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import generate  # noqa: E402
import pure_python_baseline as baseline  # noqa: E402

_CHILD = r"""
import sys
mode, path = sys.argv[1], sys.argv[2]
import kalvorn_py
names = sys.argv[3].split(",")
with open(path, "rb") as f:
    data = f.read()
body = ", ".join("d." + n for n in names)
exec("def read(documents):\n    for d in documents:\n        (" + body + ",)\n")
if mode != "load":
    statement = kalvorn_py.parse(data)
    if mode == "read":
        read(statement.documents)
"""


def instructions(mode: str, path: pathlib.Path, out: pathlib.Path) -> int:
    cmd = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", sys.executable, "-c", _CHILD, mode,
           str(path), ",".join(baseline.ATTRIBUTES)]
    proc = subprocess.run(cmd, capture_output=True, text=True)
    if proc.returncode != 0:
        raise RuntimeError(f"callgrind ({mode}) failed:\n{proc.stderr[-2000:]}")
    found = re.search(r"Collected : (\d+)", proc.stderr)
    if not found:
        raise RuntimeError(f"no instruction count in:\n{proc.stderr[-2000:]}")
    return int(found.group(1))


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--documents", type=int, default=10_000, help="documents per file (default: %(default)s)")
    parser.add_argument("--encodings", default="cp1251,utf-8", help="encodings (default: %(default)s)")
    args = parser.parse_args(argv)
    if not shutil.which("valgrind"):
        print("valgrind is not installed: no instruction counts", file=sys.stderr)
        return 2
    print(f"{sys.executable}: instructions (callgrind Ir), {args.documents} documents, loading the file taken off")
    with tempfile.TemporaryDirectory() as tmp:
        for encoding in args.encodings.split(","):
            path = pathlib.Path(tmp) / generate.file_name(args.documents, encoding)
            path.write_bytes(generate.generate(args.documents, encoding))
            counts = {m: instructions(m, path, pathlib.Path(tmp) / f"cg.{m}") for m in ("load", "parse", "read")}
            parse = counts["parse"] - counts["load"]
            read = counts["read"] - counts["load"]
            reads = args.documents * len(baseline.ATTRIBUTES)
            print(f"  {encoding}: parse {parse / 1e6:,.1f} M, parse + read all {read / 1e6:,.1f} M, "
                  f"ratio {read / parse:.2f} (target <= 2.6); {(read - parse) / reads:.0f} per attribute read")
    return 0


if __name__ == "__main__":
    sys.exit(main())
