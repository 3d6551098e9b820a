"""What the suite must know about the interpreter under it: CPython counts
references and frees at once, PyPy frees only in its collector."""

import gc
import importlib.util
import platform
import sys
import weakref

import pytest

PYPY = platform.python_implementation() == "PyPy"
GLIBC = platform.libc_ver()[0] == "glibc"
# A debug CPython counts every reference held in the process.
DEBUG_INTERPRETER = hasattr(sys, "gettotalrefcount")

# The musl CPython of scripts/host_musl32.sh is built without libffi.
needs_ctypes = pytest.mark.skipif(importlib.util.find_spec("_ctypes") is None,
                                  reason="this interpreter has no ctypes (built without libffi)")


def _sanitized():
    try:
        with open("/proc/self/maps") as maps:
            return any("libasan" in line for line in maps)
    except OSError:
        return False


# The module built with AddressSanitizer, whose runtime is preloaded.
SANITIZED = _sanitized()


def not_under_sanitizers(reason):
    """Marks a check that cannot run beside the sanitizers' runtime, saying why."""
    return pytest.mark.skipif(SANITIZED, reason="under AddressSanitizer: " + reason)


def needs_glibc(reason):
    """Marks a check that only glibc can take, saying why."""
    return pytest.mark.skipif(not GLIBC, reason="not glibc: " + reason)


def collect():
    """Frees what nothing refers to. Under PyPy an object that C code let go
    is freed by the pass after the one that drops its last C reference."""
    for _ in range(3 if PYPY else 1):
        gc.collect()


def pypy_limitation(reason):
    """Marks a check that holds on CPython and that PyPy cannot meet: strict,
    so the mark goes once a PyPy release meets it."""
    return pytest.mark.xfail(PYPY, reason="PyPy limitation: " + reason, strict=True)


def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4096


def weak_refs(objects):
    """Weak references to those of `objects` that take one."""
    refs = []
    for o in objects:
        try:
            refs.append(weakref.ref(o))
        except TypeError:
            pass
    return refs
