"""What parse gives back lives on its own, and no path through parse leaves
references or memory behind."""

import codecs
import gc
import sys
import weakref

import pytest

import kalvorn_py
from host import DEBUG_INTERPRETER, PYPY, SANITIZED, collect, rss_bytes, weak_refs
from kalvorn_py import parse
from statements import HEADER, account, document, statement
from test_properties import DOCUMENT_ATTRS, outcome, snapshot

TEXT = statement(account(), document(Плательщик="Кто-то " * 20), document(Номер=None),
                 account(ДатаНачала="01.02.2024", РасчСчет="2"), header=HEADER + ["Длинный=" + "ё" * 300])


def churn():
    """Frees what can be freed and fills the freed memory with other bytes,
    so that a text that still pointed into it would read differently."""
    gc.collect()
    filler = [bytes([0xAA]) * n for n in range(1, 4096, 7) for _ in range(4)]
    filler += [("ъ" * n).encode() for n in range(1, 2048, 5)]
    del filler
    for _ in range(20):
        parse(statement(document(Номер="другой" * 40)))


class Hook:
    """A hook that keeps what it was given."""

    def __init__(self):
        self.kept = []

    def __call__(self, section_type, attrs, header):
        self.kept.append((attrs, header))
        attrs["Номер"] = attrs.get("Номер", "") + "-изменён"


INPUTS = {
    "utf-8 bytes": lambda: TEXT.encode(),
    "cp1251 bytes": lambda: TEXT.encode("cp1251"),
    "utf-16 bytes": lambda: codecs.BOM_UTF16_BE + TEXT.encode("utf-16-be"),
    "str": lambda: "".join(list(TEXT)),
    "bytes subclass": lambda: type("Raw", (bytes,), {})(TEXT.encode()),
    "str subclass": lambda: type("Text", (str,), {})(TEXT),
}


@pytest.mark.parametrize("make", INPUTS.values(), ids=INPUTS.keys())
@pytest.mark.parametrize("with_hooks", [False, True], ids=["without-hooks", "with-hooks"])
def test_results_stay_whole_after_the_input_and_the_hooks_are_gone(make, with_hooks):
    want = snapshot(parse(make(), [Hook()] if with_hooks else None))
    data = make()
    hook = Hook()
    gone = weakref.ref(hook)
    result = parse(data, [hook] if with_hooks else None)
    kept = hook.kept
    del data, hook
    # Collected before anything calls the module again, which would apply
    # releases that it had only queued.
    collect()
    assert gone() is None
    churn()
    assert snapshot(result) == want
    # What the hook kept are its own dicts: changing them changes nothing.
    for attrs, header in kept:
        attrs.clear()
        header["Номер"] = "x"
    assert snapshot(result) == want


def test_parts_outlive_their_statement():
    result = parse(TEXT.encode("cp1251"))
    doc = result.documents[0]
    acc = result.accounts["40702810000000000001"]
    warning = result.warnings[0]
    value = result.header["Длинный"]
    want = (repr(doc), doc.counterparty, repr(acc), [repr(i) for i in acc.intervals], warning, value)
    del result
    churn()
    assert (repr(doc), doc.counterparty, repr(acc), [repr(i) for i in acc.intervals], warning, value) == want
    interval = acc.intervals[0]
    del acc
    churn()
    assert interval.start_amount == "1000.00" and interval.date_start == "2024-01-01"


def test_texts_read_outlive_every_document():
    data = statement(account(), *LONG[:50])
    want = snapshot(parse(data))
    result = parse(data)
    kept = [(d.doc_number, d.counterparty, d.amount) for d in result.documents]
    del result
    churn()
    assert kept == [(d[DOCUMENT_ATTRS.index("doc_number")], d[DOCUMENT_ATTRS.index("counterparty")],
                     d[DOCUMENT_ATTRS.index("amount")]) for d in want[3]]


@pytest.mark.skipif(not hasattr(sys, "getallocatedblocks"), reason="the host counts no allocated blocks")
def test_reading_every_attribute_leaves_nothing_behind():
    data = statement(account(), *LONG[:50])
    want = snapshot(parse(data))
    gc.collect()
    # Texts kept for documents no longer alive would add some twenty blocks
    # a document, every round.
    growth = []
    for _ in range(3):
        blocks = sys.getallocatedblocks()
        for _ in range(50):
            assert snapshot(parse(data)) == want
        gc.collect()
        growth.append(sys.getallocatedblocks() - blocks)
        if growth[-1] < 100:
            break
    assert min(growth) < 100, growth


def test_a_failure_outlives_its_input():
    line = "строка без знака равенства " * 20
    data = statement(account(), [line.strip()]).encode("cp1251")
    with pytest.raises(kalvorn_py.SyntaxError) as caught:
        parse(data)
    detail = caught.value.detail
    message = str(caught.value)
    del data, caught
    churn()
    assert detail.line == line.strip()
    assert repr(detail) == repr(kalvorn_py.UnrecognizedLine(detail.lineno, line.strip()))
    assert message == "Unrecognized line: '" + line.strip() + "'"


def test_hooks_that_drop_every_other_reference_to_themselves_are_still_called():
    calls = []

    class SelfRemoving:
        def __call__(self, section_type, attrs, header):
            calls.append(section_type)
            hooks.clear()  # the caller's list was the only other reference

    hooks = [SelfRemoving()]
    gone = weakref.ref(hooks[0])
    result = parse(TEXT, hooks)
    assert len(calls) == 4 and len(result.documents) == 1
    if PYPY:
        collect()
    assert gone() is None


class MadeOnTheFly:
    """A sequence whose hooks exist only while the parse holds them."""

    def __init__(self):
        self.made = []

    def __len__(self):
        return 2

    def __getitem__(self, index):
        if index >= 2:
            raise IndexError(index)
        hook = Hook()
        self.made.append(weakref.ref(hook))
        return hook


def test_hooks_made_by_the_sequence_live_for_the_parse_only():
    hooks = MadeOnTheFly()
    result = parse(TEXT, hooks)
    assert [d.doc_number for d in result.documents] == ["17-изменён-изменён", "-изменён-изменён"]
    collect()
    assert [ref() for ref in hooks.made] == [None, None]


# ---- every path, many times --------------------------------------------------

# The failing ones have a long statement before their fault, so that a
# statement left behind by a failure would show in the process's memory.
LONG = [document(Номер=str(i), Плательщик="п" * 200) for i in range(300)]
HEAD = "\r\n".join(HEADER) + "\r\n"


def raising(make_error):
    # A new exception each time: one raised again would grow its traceback,
    # and with it the frames that it keeps.
    def hook(section_type, attrs, header):
        if attrs.get("Номер") == "299":
            raise make_error()

    return hook


def storing(value):
    def hook(section_type, attrs, header):
        if attrs.get("Номер") == "299":
            attrs["Номер"] = value

    return hook


class BadStr(Exception):
    def __str__(self):
        raise RuntimeError("no text")


class BadHooks:
    """A sequence that has no length and cannot be iterated."""

    def __len__(self):
        raise RuntimeError("no length")

    def __getitem__(self, index):
        raise ValueError("no hooks")

    def __iter__(self):
        raise ValueError("no hooks")


def noop(section_type, attrs, header):
    pass


PATHS = {
    "read": (statement(account(), *LONG[:50]), None),
    "read-with-hooks": (statement(account(), *LONG[:50]).encode("cp1251"), [noop]),
    "warnings": (statement(*[document(Номер=None, Сумма="1,5")] * 300), None),
    "warnings-with-hooks": (statement(*[document(Сумма=None)] * 300), [noop]),
    "empty": (b" \r\n\t", None),
    "empty-str": ("", None),
    "not-statement": (b"\x01" * 500, None),
    "implausible": (statement(*LONG[:20]).replace("п", "\u00a7").encode("cp1251"), None),
    "odd-utf16": (codecs.BOM_UTF16_LE + statement(*LONG).encode("utf-16-le") + b"\x00", None),
    "unfinished": (statement(*LONG, end=False), None),
    "unfinished-with-hooks": (statement(*LONG, end=False), [noop]),
    "unexpected-section": (statement(*LONG) + "КонецФайла\r\n", None),
    "unexpected-attribute": (statement(*LONG, ["Ключ=Значение"], account()), None),
    "unrecognized-line": (statement(*LONG, ["просто строка"]).encode("cp1251"), None),
    "missing-field": (statement(*LONG, account(РасчСчет=None)), None),
    "account-parse-error": (statement(*LONG, account(ВсегоСписано="")), None),
    "account-error-with-hooks": (statement(*LONG, account(ДатаНачала="32.01.2024")), [noop]),
    "first-line": (HEAD.replace("1CClientBankExchange", "1cclientbankexchange") + "КонецФайла", None),
    "hook-raises": (statement(*LONG), [raising(lambda: ValueError("плохо"))]),
    "hook-raises-base-exception": (statement(*LONG), [raising(lambda: SystemExit(1))]),
    "hook-exception-without-str": (statement(*LONG), [raising(BadStr)]),
    "hook-stores-int": (statement(*LONG), [storing(5)]),
    "hook-stores-surrogate": (statement(*LONG), [storing("\udc80")]),
    "hook-not-callable": (statement(*LONG), [noop, 1]),
    "statement-not-bytes": (bytearray(b"1CClientBankExchange"), None),
    "statement-surrogate": ("1CClientBankExchange\udc80", None),
    "hooks-str": (TEXT, "hooks"),
    "hooks-not-sequence": (TEXT, 5),
    "hooks-not-iterable": (TEXT, BadHooks()),
}


def watched(data, hooks):
    objects = [data, kalvorn_py.SyntaxError, kalvorn_py.UnfinishedError, kalvorn_py.NotStatementError,
               kalvorn_py.EmptyInputError, kalvorn_py.HookError, kalvorn_py.MissingField,
               kalvorn_py.UnrecognizedLine, kalvorn_py.Document, kalvorn_py.Statement,
               kalvorn_py.SectionType.Account, kalvorn_py.SectionType.Document]
    # Not None nor small integers: everything holds them.
    objects += [h for h in (hooks if isinstance(hooks, list) else [hooks]) if callable(h) or isinstance(h, BadHooks)]
    return [sys.getrefcount(o) for o in objects]


def attempt(data, hooks):
    if hooks is None or isinstance(hooks, list):
        return outcome(data, hooks)
    with pytest.raises((TypeError, ValueError)) as caught:
        parse(data, hooks)
    assert caught.value.__notes__ == ["while processing 'hooks'"]
    return type(caught.value), str(caught.value)


def survivors_of(data, hooks, rounds):
    """Runs the path `rounds` times, then counts what the parses made that the
    collector did not free, and what there was to count."""
    refs = []
    for _ in range(rounds):
        try:
            result = parse(data, hooks)
            made = [result, *result.documents, *result.accounts.values()]
            made += [i for a in result.accounts.values() for i in a.intervals]
        except (kalvorn_py.ParseError, TypeError, ValueError) as error:
            made = [error, getattr(error, "detail", None)]
        refs += weak_refs(made)
        made = result = None
    collect()
    return sum(ref() is not None for ref in refs), len(refs)


def references_grown(data, hooks, once, rounds):
    """How far the interpreter's total reference count moved over `rounds`
    runs of the path, each reading everything that it gave."""
    gc.collect()
    total = sys.gettotalrefcount()
    for _ in range(rounds):
        assert attempt(data, hooks) == once
    gc.collect()
    return sys.gettotalrefcount() - total


def rounds_of(data, hooks, rounds):
    for _ in range(rounds):
        try:
            parse(data, hooks)
        except (kalvorn_py.ParseError, TypeError, ValueError):
            pass
    gc.collect()


# PyPy 7.3 never frees the character buffer of a non-ASCII str that passed
# through the C API (made there or handed in); these paths hand hooks
# thousands of Cyrillic texts, so the process grows by megabytes.
PYPY_TEXT_LEAK = "the character buffer of a non-ASCII str that passed through the C API is never freed"
TEXTS_THROUGH_HOOKS = {
    "read-with-hooks", "warnings-with-hooks", "unfinished-with-hooks", "account-error-with-hooks",
    "hook-raises", "hook-raises-base-exception", "hook-exception-without-str", "hook-stores-int",
    "hook-stores-surrogate",
}


@pytest.mark.parametrize(("data", "hooks"), PATHS.values(), ids=PATHS.keys())
def test_every_path_leaves_references_and_memory_flat(data, hooks, request):
    once = attempt(data, hooks)
    for _ in range(20):  # caches and free lists settle
        assert attempt(data, hooks) == once
    if DEBUG_INTERPRETER:
        # A reference taken and never dropped, or dropped twice, moves the
        # total by one a run at least, which the counts of single objects
        # and the memory figures below can miss.
        runs, grown = 100, []
        for _ in range(3):
            grown.append(references_grown(data, hooks, once, runs))
            if abs(grown[-1]) < runs // 3:
                break
        assert min(abs(g) for g in grown) < runs // 3, grown
    collect()
    rounds = 300
    counts = None if PYPY else watched(data, hooks)
    # A leak shows in every try. The interpreter's own caches now and then
    # grow by some dozens of blocks, and a PyPy heap that has not yet reached
    # its size grows the process by megabytes, each in one try.
    blocks_grown, rss_grown = [], []
    through_hooks = PYPY and request.node.callspec.id in TEXTS_THROUGH_HOOKS
    # There the host's own leak shows in every try; one tells.
    for _ in range(1 if through_hooks else 3):
        rss = rss_bytes()
        if PYPY:
            # No reference or block counts here: every object a parse made
            # that PyPy can refer to weakly must be freed by the collector.
            alive, made = survivors_of(data, hooks, rounds)
            assert made >= rounds and alive == 0, (alive, made)
        else:
            blocks = sys.getallocatedblocks()
            rounds_of(data, hooks, rounds)
            blocks_grown.append(sys.getallocatedblocks() - blocks)
        rss_grown.append(rss_bytes() - rss)
        if rss_grown[-1] < 8 * 1024 * 1024 and (PYPY or blocks_grown[-1] < rounds // 3):
            break
    if not PYPY:
        assert watched(data, hooks) == counts
        # One object left behind per parse would add a block a round.
        assert min(blocks_grown) < rounds // 3, blocks_grown
    # Each long statement holds some 150 kB; a round leaking it would pass
    # this many times over.
    if through_hooks and min(rss_grown) >= 8 * 1024 * 1024:
        pytest.xfail("PyPy limitation: " + PYPY_TEXT_LEAK)
    if SANITIZED and min(rss_grown) >= 8 * 1024 * 1024:
        pytest.skip("under AddressSanitizer: its quarantine holds freed memory, so the process grows however much "
                    "the module frees")
    assert min(rss_grown) < 8 * 1024 * 1024, rss_grown
