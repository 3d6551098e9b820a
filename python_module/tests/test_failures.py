"""Internal failures and exhausted memory, each in a process of its own."""

import os
import pathlib
import subprocess
import sys
import textwrap

from host import needs_glibc, not_under_sanitizers

TESTS = pathlib.Path(__file__).resolve().parent


def run(code, **env):
    completed = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        capture_output=True, text=True, timeout=120,
        env={**os.environ, "PYTHONPATH": os.pathsep.join([str(TESTS), *sys.path]), **env},
    )
    assert completed.returncode == 0, completed.stderr
    return completed


# An import that cannot be made is an internal failure of parse: collections.abc
# is needed for the message about a hooks argument that is not a sequence.
BROKEN_IMPORT = """
    import sys
    import kalvorn_py
    from statements import account, statement

    sys.modules["collections.abc"] = None
    try:
        kalvorn_py.parse(b"", 5)
    except Exception:
        print("caught by except Exception")
    except BaseException as panic:
        caught = panic
    kind = type(caught)
    print(kind.__module__, kind.__qualname__, kind.__bases__ == (BaseException,), caught.args)
    print(hasattr(kalvorn_py, kind.__qualname__))

    def hook(section_type, attrs, header):
        raise caught

    try:
        kalvorn_py.parse(statement(account()), [hook])
    except BaseException as again:
        print("carried", again is caught)
"""


def test_internal_failure_becomes_the_panic_exception():
    completed = run(BROKEN_IMPORT, KALVORN_BACKTRACE="0")
    lines = completed.stdout.splitlines()
    assert lines[0] == "kalvorn_py InternalPanic True ('cannot import collections.abc',)"
    assert lines[1] == "False"  # not one of the module's names
    # A panic raised in a hook is carried on, not turned into a hook error.
    assert lines[2] == "carried True"
    report = [line for line in completed.stderr.splitlines() if line.startswith("kalvorn_py: internal failure")]
    assert len(report) == 1
    assert "in thread " in report[0]
    assert "python_module/src/parse.cpp:" in report[0]
    assert report[0].endswith(": cannot import collections.abc")
    assert "backtrace:" not in completed.stderr
    assert "KALVORN_BACKTRACE" in completed.stderr


@needs_glibc("the C library has no backtrace(), so the report has none")
def test_backtrace_on_request():
    completed = run(BROKEN_IMPORT, KALVORN_BACKTRACE="1")
    assert "backtrace:\n" in completed.stderr
    assert "kalvorn_py" in completed.stderr.split("backtrace:\n", 1)[1]


@not_under_sanitizers("its allocator takes memory from a region reserved at start, which a lower address-space "
                      "limit does not reach")
def test_exhausted_memory_is_memory_error():
    completed = run("""
        import resource
        import kalvorn_py
        from statements import document, statement

        one = statement(document())
        big = statement(*[document(Номер=str(i)) for i in range(100000)]).encode("cp1251")
        with open("/proc/self/statm") as f:
            used = int(f.read().split()[0]) * 4096
        # Room for less than the decoded text.
        resource.setrlimit(resource.RLIMIT_AS, (used + len(big), resource.RLIM_INFINITY))
        try:
            kalvorn_py.parse(big)
            print("parsed")
        except MemoryError:
            print("MemoryError")
        resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
        print(len(kalvorn_py.parse(one).documents))
    """)
    assert completed.stdout.splitlines() == ["MemoryError", "1"]
