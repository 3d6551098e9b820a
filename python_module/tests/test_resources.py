"""The interpreter lock during a parse, and references and memory over many parses."""

import gc
import sys
import threading
import time

import pytest

import kalvorn_py
from host import PYPY, collect, rss_bytes, weak_refs
from kalvorn_py import parse
from statements import account, document, statement

BIG = statement(account(), *[document(Номер=str(i)) for i in range(20000)]).encode("cp1251")


class Spinner:
    """A thread that counts as long as it gets the interpreter lock.

    It gives the lock up on every turn (sleep(0)), and with a long switch
    interval the main thread never has it taken away: so the count moves while
    the main thread is inside a call only if that call lets the lock go.
    """

    def __enter__(self):
        self.count = 0
        self.stop = False
        self.interval = sys.getswitchinterval()
        sys.setswitchinterval(1000)
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()
        while self.count == 0:
            time.sleep(0.001)
        return self

    def run(self):
        while not self.stop:
            self.count += 1
            time.sleep(0)

    def __exit__(self, *exc):
        self.stop = True
        self.thread.join()
        sys.setswitchinterval(self.interval)


@pytest.mark.parametrize("hooks", [None, [], ()])
def test_other_threads_run_during_a_parse_without_hooks(hooks):
    # On a busy machine the other thread may not be scheduled during one
    # parse; with the lock held it could never count at all.
    with Spinner() as spinner:
        for _ in range(20):
            before = spinner.count
            result = parse(BIG, hooks)
            after = spinner.count
            if after > before:
                break
    assert len(result.documents) == 20000
    assert after > before


@pytest.mark.skipif(PYPY, reason="PyPy limitation: other threads may run inside a C API call, so a C function "
                                  "cannot keep the lock throughout; whether they do varies from run to run")
def test_the_lock_is_held_during_a_parse_with_hooks():
    with Spinner() as spinner:
        before = spinner.count
        parse(BIG, [lambda section_type, attrs, header: None])
        after = spinner.count
    assert after == before


def test_input_str_and_bytes_survive_the_unlocked_parse():
    text = BIG.decode("cp1251")
    results = []

    def worker():
        results.append(parse(text).documents[-1].doc_number)

    threads = [threading.Thread(target=worker) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == ["19999"] * 4


# ---- many parses -------------------------------------------------------------

SMALL = statement(account(), document(), document(Номер=None), document(Дата="1.2.2024"))
SYNTAX = statement(account(РасчСчет=None))


def one_round(made=None):
    """Goes through the module's main paths; what they made is appended to
    `made` when given (holding it would keep failures' frames alive)."""
    result = parse(SMALL)
    intervals = result.accounts["40702810000000000001"].intervals
    repr(result.documents[0])
    changed = parse(SMALL.encode("cp1251"), [lambda section_type, attrs, header: attrs.update(Новый="1")])
    for text, hooks in [(b"", None), (b"junk", None), (SYNTAX, None), (SMALL, [1]),
                        (SMALL, [lambda *a: attrs_with_int(a[1])]), (SMALL, "str")]:
        try:
            parse(text, hooks)
        except (kalvorn_py.ParseError, TypeError) as error:
            detail = getattr(error, "detail", None)
            if made is not None:
                made += [error, detail]
    detail = kalvorn_py.MissingField(1, "f", "c")
    detail.__getnewargs__()
    try:
        kalvorn_py.HookError(-1, "m")
    except OverflowError:
        pass
    if made is not None:
        made += [result, *result.documents, *intervals, changed, *changed.documents, detail]


def attrs_with_int(attrs):
    attrs["Номер"] = 5


def watched_counts():
    objects = [kalvorn_py.Document, kalvorn_py.Account, kalvorn_py.Interval, kalvorn_py.Statement,
               kalvorn_py.MissingField, kalvorn_py.HookError, kalvorn_py.SectionType.Account,
               kalvorn_py.SectionType.Document, kalvorn_py.SyntaxError, kalvorn_py.EmptyInputError, SMALL, SYNTAX]
    return [sys.getrefcount(o) for o in objects]


def test_many_parses_leave_references_and_memory_flat():
    for _ in range(200):  # warm up caches and free lists (and PyPy's JIT)
        one_round()
    collect()
    counts = None if PYPY else watched_counts()
    rss = rss_bytes()
    if PYPY:
        # No reference counts nor tracemalloc here: what the rounds made must
        # be freed by the collector instead.
        refs = []
        for _ in range(3000):
            made = []
            one_round(made)
            refs += weak_refs(made)
            del made
        collect()
        assert len(refs) > 3000
        assert sum(ref() is not None for ref in refs) == 0
    else:
        import tracemalloc

        tracemalloc.start()
        try:
            first = tracemalloc.take_snapshot()
            for _ in range(3000):
                one_round()
            gc.collect()
            grown = sum(s.size_diff for s in tracemalloc.take_snapshot().compare_to(first, "filename"))
        finally:
            tracemalloc.stop()
        assert watched_counts() == counts
        # Each round makes some 100 kB of objects; a leak of any of them over
        # 3000 rounds would pass these bounds many times over.
        assert grown < 256 * 1024
    assert rss_bytes() - rss < 32 * 1024 * 1024
