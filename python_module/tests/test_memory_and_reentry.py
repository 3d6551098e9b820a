"""Exhausted memory and Python code that comes back into the module while
one of its process-wide objects is being made.

Each case runs in a child interpreter: the fault it guards against is a
hang or the end of the process, which must show as a failed test.
"""

import os
import platform
import shutil
import subprocess
import sys
import textwrap

import pytest

from host import needs_ctypes, needs_glibc, not_under_sanitizers


def run_child(code, timeout=60):
    try:
        run = subprocess.run(
            [sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True, timeout=timeout
        )
    except subprocess.TimeoutExpired:
        pytest.fail(f"the child interpreter did not finish within {timeout} s")
    assert run.returncode == 0, f"the child interpreter ended with {run.returncode}: {run.stderr[-2000:]}"
    return run.stdout.strip()


def test_the_first_sequence_message_survives_a_parse_from_its_own_import():
    # The name "Sequence" is looked up once per process, by importing
    # collections.abc; here that import calls parse with the same wrong
    # argument on the same thread before going on.
    out = run_child(
        """
        import builtins
        import kalvorn_py

        real_import = builtins.__import__
        inner = []

        def importing(name, *args, **kwargs):
            if name == "collections.abc" and not inner:
                inner.append("entered")
                try:
                    kalvorn_py.parse(b"", hooks=5)
                except TypeError as error:
                    inner.append(str(error))
            return real_import(name, *args, **kwargs)

        builtins.__import__ = importing
        try:
            kalvorn_py.parse(b"", hooks=5)
        except TypeError as error:
            outer = str(error)
        builtins.__import__ = real_import
        print(inner[1:] + [outer])
        """
    )
    message = "'int' object is not an instance of 'Sequence'"
    assert out == repr([message, message])


@not_under_sanitizers("its runtime needs address space of its own past the lowered limit, and ends the process")
def test_a_str_whose_utf8_form_cannot_be_made_raises_memory_error():
    # The text is held in one byte per character; its UTF-8 form needs two,
    # more than the address space left after the limit is lowered.
    out = run_child(
        """
        import resource
        import kalvorn_py

        text = "\\u00e9" * (64 << 20)
        with open("/proc/self/status") as status:
            used_kib = next(int(line.split()[1]) for line in status if line.startswith("VmSize:"))
        soft, hard = resource.getrlimit(resource.RLIMIT_AS)
        resource.setrlimit(resource.RLIMIT_AS, ((used_kib << 10) + (32 << 20), hard))
        try:
            kalvorn_py.parse(text)
        except MemoryError:
            print("MemoryError")
        except TypeError as error:
            print("TypeError:", error)
        except kalvorn_py.ParseError as error:
            print("parsed:", type(error).__name__)
        """
    )
    if out.startswith("parsed:"):
        pytest.skip("this host made the UTF-8 form within the limit")
    assert out == "MemoryError"


# Makes every allocation of the calling thread fail while it is switched on.
FAILING_ALLOCATOR = r"""
#include <errno.h>
#include <stddef.h>
extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);
static __thread int failing;
void failing_allocator_switch(int on) { failing = on; }
void* malloc(size_t n) { if (failing) { errno = ENOMEM; return NULL; } return __libc_malloc(n); }
void* calloc(size_t a, size_t b) { if (failing) { errno = ENOMEM; return NULL; } return __libc_calloc(a, b); }
void* realloc(void* p, size_t n) { if (failing) { errno = ENOMEM; return NULL; } return __libc_realloc(p, n); }
void* memalign(size_t a, size_t n) { if (failing) { errno = ENOMEM; return NULL; } return __libc_memalign(a, n); }
void* aligned_alloc(size_t a, size_t n) { return memalign(a, n); }
int posix_memalign(void** out, size_t a, size_t n) {
    void* p = memalign(a, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
"""


# Names the libraries whose thread data the calling thread does not have yet:
# glibc gives a new thread the data it placed in its static room, and
# allocates the rest at the thread's first use of it.
UNALLOCATED_THREAD_DATA = r"""
def unallocated_thread_data(paths):
    import ctypes, os
    try:
        dlinfo = ctypes.CDLL(None).dlinfo
    except AttributeError:
        dlinfo = ctypes.CDLL("libdl.so.2").dlinfo  # glibc before 2.34
    dlinfo.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.POINTER(ctypes.c_void_p)]
    RTLD_DI_TLS_DATA = 10
    missing = []
    for path in paths:
        try:
            handle = ctypes.CDLL(path, mode=os.RTLD_NOLOAD | os.RTLD_LAZY)._handle
        except OSError:
            continue  # not loaded: a linked-in runtime
        block = ctypes.c_void_p()
        if dlinfo(handle, RTLD_DI_TLS_DATA, ctypes.byref(block)) != 0:
            raise OSError(path)
        if not block.value:
            missing.append(os.path.basename(path))
    return missing
"""


@pytest.mark.skipif(
    platform.python_implementation() == "PyPy",
    reason="PyPy limitation: its runtime does not finish a thread whose allocations all fail, with or without "
    "this module",
)
@needs_ctypes
@needs_glibc("the failing allocator wraps glibc's own allocation functions")
@not_under_sanitizers("the failing allocator meets the sanitizer's own allocator")
@pytest.mark.parametrize("entered_before", [True, False], ids=["entered-before", "first-entry"])
def test_the_first_throw_of_a_thread_with_no_memory_left_is_memory_error(tmp_path, entered_before):
    # No allocation succeeds, and the copy of a text argument fails inside
    # the module, either after the thread has entered the module once or on
    # its very first entry. After an entry, neither the module's thread data
    # nor the C++ runtime's may need memory; on the first one, only where
    # glibc gave the thread both from its start.
    compiler = shutil.which("cc")
    if not compiler:
        pytest.skip("no C compiler to build the failing allocator")
    source = tmp_path / "failing_allocator.c"
    library = tmp_path / "failing_allocator.so"
    source.write_text(FAILING_ALLOCATOR)
    built = subprocess.run([compiler, "-shared", "-fPIC", "-O2", "-o", str(library), str(source)],
                           capture_output=True, text=True)
    if built.returncode != 0:
        pytest.skip(f"this C library cannot take the failing allocator: {built.stderr[-500:]}")
    code = UNALLOCATED_THREAD_DATA + """
import ctypes, threading
import kalvorn_py

switch = ctypes.CDLL(None).failing_allocator_switch
switch.argtypes = [ctypes.c_int]
switch.restype = None
args = (1, "x" * (1 << 20))
outcome = []
ENTERED_BEFORE = %s

def worker():
    if ENTERED_BEFORE:
        repr(kalvorn_py.SectionType.Document)
    else:
        missing = unallocated_thread_data([kalvorn_py.__file__, "libstdc++.so.6"])
        if missing:
            outcome.append("unallocated: " + ", ".join(missing))
            return
    switch(1)
    try:
        kalvorn_py.HookError(*args)
    except BaseException as error:
        switch(0)
        outcome.append(type(error).__name__)
    switch(0)

thread = threading.Thread(target=worker)
thread.start()
thread.join()
print(outcome[0])
"""
    try:
        run = subprocess.run([sys.executable, "-c", code % entered_before], capture_output=True, text=True,
                             timeout=60, env={**os.environ, "LD_PRELOAD": str(library)})
    except subprocess.TimeoutExpired:
        pytest.fail("the child interpreter did not finish within 60 s")
    assert run.returncode == 0, f"the child interpreter ended with {run.returncode}: {run.stderr[-2000:]}"
    out = run.stdout.strip()
    if out.startswith("unallocated: "):
        pytest.skip(f"a new thread lacks the thread data of {out[len('unallocated: '):]}: glibc allocates it at "
                    "the thread's first entry, and ends the process when no memory is left then")
    assert out == "MemoryError"
