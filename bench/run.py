"""Benchmark of kalvorn_py.parse against the floors of plain CPython work.

    python3 bench/run.py [--sizes 1000,10000,100000] [--repeat 5] [--no-memory] [--no-many-keys]
                         [--no-many-intervals]

In one process, and interleaved so that noise hits every measurement alike,
it times parse(data), parse(data, hooks=[noop]), parse plus reading every
attribute of every document, and the floors data.decode(enc),
data.decode(enc).split(newline) and data.count(b'\\n'), on generated
statements in windows-1251 (CRLF) and UTF-8 (LF). Then it measures, each
in a fresh subprocess, the peak memory of one parse of the largest files
against a subprocess that only loads the bytes, and the memory that the
Statement keeps afterwards. Last, it times one section holding 10,000 and
then 100,000 distinct keys, with and without a no-op hook, in a document
and in an account section: ten times the keys should cost at most fifteen
times the time. So should 10,000 and then 100,000 account sections of one
account, their start dates all equal, descending or ascending. It prints
figures only; nothing passes or fails.
"""

from __future__ import annotations

import argparse
import datetime
import json
import operator
import os
import pathlib
import platform
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import generate  # noqa: E402
from timing import interleaved, print_medians, target_line as line, timed  # noqa: E402

DOCUMENT_ATTRIBUTES = (
    "doc_number", "doc_type", "payment_type", "doc_date", "purpose", "ordering", "amount", "counterparty_inn",
    "counterparty_kpp", "counterparty_bic", "counterparty_bank1", "counterparty_account", "counterparty",
    "counterparty_1", "outcome_date", "counterparty_ras_account", "counterparty_cor_account", "payee_inn", "payee",
    "payee_account", "payee_kpp", "payee_bic", "payee_bank1", "payee_ras_account", "payee_cor_account",
    "income_date", "counterparty_2", "counterparty_3", "counterparty_4", "counterparty_bank2", "payee_1", "payee_2",
    "payee_3", "payee_4", "payee_bank2", "payment_kind", "payment_deadline", "uin", "purpose_code", "purpose_1",
    "purpose_2", "purpose_3", "purpose_4", "purpose_5", "purpose_6", "compiler_status", "kbk", "okato", "tax_basis",
    "tax_period", "tax_number", "tax_date", "tax_type",
)
NEWLINES = {"cp1251": "\r\n", "utf-8": "\n"}
MEASUREMENTS = ("parse", "parse+hook", "parse+read", "decode", "decode+split", "count")
LABELS = {
    "parse": "parse(data)",
    "parse+hook": "parse(data, hooks=[noop])",
    "parse+read": "parse + read all attributes",
    "decode": "data.decode(enc)",
    "decode+split": "data.decode(enc).split(nl)",
    "count": "data.count(b'\\n')",
}


def noop(section_type, attrs, header):
    return None


def measurements(module, data: bytes, encoding: str) -> dict:
    parse = module.parse
    newline = NEWLINES[encoding]
    read_all = operator.attrgetter(*DOCUMENT_ATTRIBUTES)

    def parse_and_read():
        statement = parse(data)
        for document in statement.documents:
            read_all(document)
        return statement

    return {
        "parse": lambda: parse(data),
        "parse+hook": lambda: parse(data, hooks=[noop]),
        "parse+read": parse_and_read,
        "decode": lambda: data.decode(encoding),
        "decode+split": lambda: data.decode(encoding).split(newline),
        "count": lambda: data.count(b"\n"),
    }


MANY_KEYS = (10_000, 100_000)
DOCUMENT_REQUIRED = (
    "Номер=1", "Дата=01.02.2024", "Сумма=1.00", "НазначениеПлатежа=x", "ПлательщикИНН=1", "ПлательщикБИК=1",
    "ПлательщикБанк1=x", "ПлательщикСчет=1", "ПолучательИНН=1", "ПолучательСчет=1", "ПолучательБИК=1",
    "ПолучательБанк1=x",
)
ACCOUNT_REQUIRED = ("РасчСчет=1", "ДатаНачала=01.02.2024", "НачальныйОстаток=1.00")


def many_keys_statement(section: str, keys: int) -> bytes:
    """One section with `keys` distinct keys besides the ones it needs, in windows-1251."""
    if section == "document":
        lines = ["СекцияДокумент=Платежное поручение", *DOCUMENT_REQUIRED]
        end = "КонецДокумента"
    else:
        lines = ["СекцияРасчСчет", *ACCOUNT_REQUIRED]
        end = "КонецРасчСчет"
    lines = ["1CClientBankExchange", "ВерсияФормата=1.03", *lines]
    lines += [f"Ключ{i}=значение" for i in range(keys)]
    lines += [end, "КонецФайла", ""]
    return "\r\n".join(lines).encode("cp1251")


def many_keys(module, repeat: int) -> None:
    print(f"One section of many distinct keys (windows-1251), median of {repeat} runs")
    header = f"  {'section':<32} {'10,000 keys ms':>15} {'100,000 keys ms':>16} {'growth':>8}"
    print(header)
    for section in ("document", "account"):
        growth_rows(module, repeat, section, {n: many_keys_statement(section, n) for n in MANY_KEYS})


def growth_rows(module, repeat: int, label: str, data: dict) -> None:
    """Prints, without hooks and with a no-op hook, the median parse time of the smaller and the
    larger input of `data` (size: bytes) and how much it grows."""
    few_n, many_n = sorted(data)
    for hooks, row in ((None, label), ([noop], f"{label} with a no-op hook")):
        runs = {n: [] for n in data}
        for _ in range(repeat):
            for n in data:
                runs[n].append(timed(lambda: module.parse(data[n], hooks=hooks)))
        few, many = statistics.median(runs[few_n]), statistics.median(runs[many_n])
        growth = many / few
        print(f"  {row:<32} {few * 1e3:>15.2f} {many * 1e3:>16.2f} {growth:>7.1f}x  "
              f"(target <= 15: {'met' if growth <= 15 else 'MISSED'})")


MANY_INTERVALS = (10_000, 100_000)
FIRST_DAY = datetime.date(1800, 1, 1)


def many_intervals_statement(order: str, sections: int) -> bytes:
    """`sections` distinct account sections of one account, in windows-1251: every start date
    the same ("equal"), or each its own, later ones earlier ("descending") or later ("ascending")."""
    lines = ["1CClientBankExchange", "ВерсияФормата=1.03"]
    for i in range(sections):
        day = 0 if order == "equal" else sections - i if order == "descending" else i
        start = (FIRST_DAY + datetime.timedelta(days=day)).strftime("%d.%m.%Y")
        lines += ["СекцияРасчСчет", "РасчСчет=40702810000000000001", f"ДатаНачала={start}",
                  f"НачальныйОстаток={i}.00", "КонечныйОстаток=1.00", "КонецРасчСчет"]
    lines += ["КонецФайла", ""]
    return "\r\n".join(lines).encode("cp1251")


def many_intervals(module, repeat: int) -> None:
    print(f"Account sections of one account (windows-1251), median of {repeat} runs")
    print(f"  {'start dates':<32} {'10,000 ms':>15} {'100,000 ms':>16} {'growth':>8}")
    for order in ("equal", "descending", "ascending"):
        growth_rows(module, repeat, order, {n: many_intervals_statement(order, n) for n in MANY_INTERVALS})


# Run in a fresh interpreter: `load` only reads the file, `parse` also
# parses it once and keeps the Statement, `traced` does the same under
# tracemalloc. Sizes in bytes.
_CHILD = r"""
import ctypes, gc, json, sys
mode, path = sys.argv[1], sys.argv[2]
if mode == "traced":
    try:
        import tracemalloc
    except ImportError:  # PyPy has none
        print(json.dumps({}))
        sys.exit()
    tracemalloc.start()
import kalvorn_py

def status(key):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1]) * 1024
    raise KeyError(key)

try:
    _trim = ctypes.CDLL(None).malloc_trim
except (OSError, AttributeError):
    _trim = None

def settle():
    gc.collect()
    if _trim is not None:
        _trim(0)

with open(path, "rb") as f:
    data = f.read()
settle()
out = {"rss_loaded": status("VmRSS"), "hwm_loaded": status("VmHWM")}
if mode == "traced":
    traced_before = tracemalloc.get_traced_memory()[0]
if mode != "load":
    statement = kalvorn_py.parse(data)
    out["hwm_parsed"] = status("VmHWM")
    settle()
    out["rss_kept"] = status("VmRSS")
    out["documents"] = len(statement.documents)
if mode == "traced":
    out["traced_kept"] = tracemalloc.get_traced_memory()[0] - traced_before
print(json.dumps(out))
"""


def child(mode: str, path: pathlib.Path) -> dict:
    proc = subprocess.run([sys.executable, "-c", _CHILD, mode, str(path)], capture_output=True, text=True)
    if proc.returncode != 0:
        raise RuntimeError(f"memory subprocess ({mode}) failed:\n{proc.stderr}")
    return json.loads(proc.stdout)


def mb(n: float) -> str:
    return f"{n / 1e6:.1f} MB"


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", default=",".join(map(str, generate.SIZES)),
                        help="comma-separated document counts (default: %(default)s)")
    parser.add_argument("--encodings", default=",".join(generate.ENCODINGS),
                        help="comma-separated encodings (default: %(default)s)")
    parser.add_argument("--repeat", type=int, default=5, help="runs of each measurement (default: %(default)s)")
    parser.add_argument("--no-memory", action="store_true", help="skip the memory subprocesses")
    parser.add_argument("--no-many-keys", action="store_true", help="skip the many-keys section")
    parser.add_argument("--no-many-intervals", action="store_true", help="skip the many-intervals section")
    args = parser.parse_args(argv)
    sizes = sorted(int(s) for s in args.sizes.split(","))
    encodings = args.encodings.split(",")

    try:
        import kalvorn_py
    except ImportError as exc:
        print(f"kalvorn_py is not importable with {sys.executable}: {exc}\n"
              "build and install it first (scripts/bench.sh python does both)", file=sys.stderr)
        return 2

    datasets = {}
    for encoding in encodings:
        for size in sizes:
            data = generate.generate(size, encoding)
            statement = kalvorn_py.parse(data)
            if len(statement.documents) != size or statement.warnings:
                print(f"note: {size} {encoding}: {len(statement.documents)} documents, "
                      f"{len(statement.warnings)} warnings", file=sys.stderr)
            del statement
            datasets[(size, encoding)] = data

    runs = interleaved(datasets, lambda data, encoding: measurements(kalvorn_py, data, encoding), args.repeat)

    version = getattr(kalvorn_py, "__version__", None)
    print(f"kalvorn_py{' ' + version if version else ''} from {kalvorn_py.__file__}")
    print(f"{platform.python_implementation()} {platform.python_version()} on {platform.machine()}, "
          f"{os.cpu_count()} CPUs; {args.repeat} runs of each measurement, interleaved")
    print()
    medians = print_medians(datasets, runs, {m: LABELS[m] for m in MEASUREMENTS})

    largest = sizes[-1]
    print(f"Ratios of medians, {largest} documents")
    for encoding in encodings:
        get = lambda m: medians[(largest, encoding, m)]  # noqa: E731
        line(f"{encoding}: parse / decode+split", get("parse") / get("decode+split"), 0.5)
        line(f"{encoding}: parse with a no-op hook / parse", get("parse+hook") / get("parse"), 4)
        line(f"{encoding}: parse + read all attributes / parse", get("parse+read") / get("parse"), None)
        line(f"{encoding}: parse / data.count(b'\\n')", get("parse") / get("count"), None)
    if len(sizes) >= 2:
        small = sizes[-2]
        print(f"Growth of time per document, {small} -> {largest} documents")
        for encoding in encodings:
            for m in ("parse", "parse+hook", "parse+read"):
                per_small = medians[(small, encoding, m)] / small
                per_large = medians[(largest, encoding, m)] / largest
                line(f"{encoding}: {LABELS[m]}", per_large / per_small, 1.15 if m == "parse" else None)

    if not args.no_memory:
        print(f"Memory of one parse, {largest} documents, each in a fresh subprocess")
        with tempfile.TemporaryDirectory() as tmp:
            for encoding in encodings:
                data = datasets[(largest, encoding)]
                path = pathlib.Path(tmp) / generate.file_name(largest, encoding)
                path.write_bytes(data)
                load = child("load", path)
                parsed = child("parse", path)
                traced = child("traced", path)
                size = len(data)
                peak = parsed["hwm_parsed"] - load["hwm_loaded"]
                kept = parsed["rss_kept"] - parsed["rss_loaded"]
                print(f"  {encoding}: input {mb(size)}; peak RSS loading only {mb(load['hwm_loaded'])}, "
                      f"loading and parsing {mb(parsed['hwm_parsed'])}")
                line(f"{encoding}: peak added by the parse / input size", peak / size, 2.5)
                line(f"{encoding}: Statement kept (RSS) / input size", kept / size, 2)
                if "traced_kept" in traced:
                    line(f"{encoding}: of it on the Python heap (tracemalloc) / input", traced["traced_kept"] / size,
                         None)
                del data
        print("  peak: VmHWM of the parsing subprocess less that of one that only loads the bytes;")
        print("  kept: VmRSS with the Statement held less VmRSS before the parse, both after gc.collect()")
        print("  and malloc_trim(0), so freed heap is not counted; tracemalloc sees only the Python")
        print("  allocator, not the module's own C++ allocations.")
    if not args.no_many_keys:
        many_keys(kalvorn_py, args.repeat)
    if not args.no_many_intervals:
        many_intervals(kalvorn_py, args.repeat)
    return 0


if __name__ == "__main__":
    sys.exit(main())
