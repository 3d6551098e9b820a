"""Parses on several threads at once give exactly what they give one by one."""

import codecs
import sys
import threading
import time

import pytest

from kalvorn_py import SectionType, parse
from statements import HEADER, account, document, statement
from test_properties import outcome

THREADS = 8
ROUNDS = 3


def many(count, **changes):
    return [document(Номер=f"{i}", **changes) for i in range(count)]


# Eight different statements, among them failures of each family, each long
# enough that the parses overlap.
TEXTS = [
    statement(account(), *many(400)).encode(),
    statement(*many(300, Сумма="1e3"), account(ДатаНачала="01.02.2024")).encode("cp1251"),
    codecs.BOM_UTF16_LE + statement(account(РасчСчет="1"), *many(200)).encode("utf-16-le"),
    statement(*many(300), document(Номер=None), *many(100, Дата="1.2.-262143")),
    statement(*many(300), account(РасчСчет=None)).encode(),
    statement(*many(300), ["просто строка"]).encode("cp1251"),
    statement(*many(300), end=False).encode(),
    statement(*many(300, Плательщик="\u00a0" * 50), header=HEADER + ["Ключ=" + "ж" * 100]).encode(),
]


def rewriting_hook(section_type, attrs, header):
    # Gives the interpreter lock up now and then, so that other threads run
    # while this parse holds a hook call open.
    if attrs.get("Номер", "0").endswith("7"):
        time.sleep(0)
    attrs["Номер"] = attrs.get("Номер", "") + "/" + str(int(section_type))
    attrs.pop("Плательщик", None)


def failing_hook(section_type, attrs, header):
    if attrs.get("Номер", "").startswith("250"):
        raise KeyboardInterrupt("на 250")


def nesting_hook(section_type, attrs, header):
    # A parse without hooks inside a hook: it lets the lock go again.
    if attrs.get("Номер", "").endswith("9"):
        attrs["Номер"] += "/" + parse(statement(document())).documents[0].doc_number


HOOK_SETS = [None, [rewriting_hook], [rewriting_hook, failing_hook], [nesting_hook], None, [failing_hook],
             [nesting_hook, rewriting_hook], []]


@pytest.fixture(autouse=True)
def frequent_switches():
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    yield
    sys.setswitchinterval(interval)


def run_together(jobs):
    """Runs each job on its own thread, all started at once, ROUNDS times;
    gives the outcomes of each job, one per round."""
    results = [[] for _ in jobs]
    errors = []
    start = threading.Barrier(len(jobs))

    def worker(index, job):
        try:
            start.wait()
            for _ in range(ROUNDS):
                results[index].append(job())
        except BaseException as error:  # noqa: BLE001 - reported below
            errors.append(error)

    threads = [threading.Thread(target=worker, args=(i, job)) for i, job in enumerate(jobs)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not errors, errors
    return results


@pytest.mark.parametrize("hooks_of", [
    pytest.param(lambda i: None, id="without-hooks"),
    pytest.param(lambda i: HOOK_SETS[i], id="with-and-without-hooks"),
    pytest.param(lambda i: [rewriting_hook], id="with-hooks"),
])
def test_threads_parsing_different_statements_give_the_serial_results(hooks_of):
    jobs = [lambda i=i: outcome(TEXTS[i], hooks_of(i)) for i in range(THREADS)]
    serial = [job() for job in jobs]
    assert {result[0] for result in serial} >= {"ok", "SyntaxError", "UnfinishedError"}
    for index, rounds in enumerate(run_together(jobs)):
        assert rounds == [serial[index]] * ROUNDS, index


class CountingHook:
    """One hook object shared by all threads."""

    def __init__(self):
        self.lock = threading.Lock()
        self.calls = 0

    def __call__(self, section_type, attrs, header):
        with self.lock:
            self.calls += 1
        attrs["Номер"] = attrs.get("Номер", "") + ("" if section_type is SectionType.Document else "!")
        time.sleep(0)


@pytest.mark.parametrize("kind", ["bytes", "str"])
@pytest.mark.parametrize("with_hooks", [False, True])
def test_threads_sharing_one_input_and_one_hook(kind, with_hooks):
    text = statement(account(), *many(300), account(РасчСчет="2"))
    hook = CountingHook()
    hooks = [hook] if with_hooks else None
    serial = outcome(text, hooks)
    calls = hook.calls
    # A new object, so that its UTF-8 form is first asked for by the threads.
    shared = text.encode() if kind == "bytes" else "".join(list(text))
    hook.calls = 0
    results = run_together([lambda: outcome(shared, hooks)] * THREADS)
    assert results == [[serial] * ROUNDS] * THREADS
    assert hook.calls == calls * THREADS * ROUNDS


def test_results_shared_between_threads_read_alike():
    result = parse(TEXTS[0])
    account_object = next(iter(result.accounts.values()))

    def read():
        return ([tuple(vars_of(d)) for d in result.documents], [repr(i) for i in account_object.intervals],
                repr(result), repr(result.documents[-1]))

    serial = read()
    assert run_together([read] * THREADS) == [[serial] * ROUNDS] * THREADS


def vars_of(document_object):
    return (document_object.doc_number, document_object.amount, document_object.doc_date,
            document_object.purpose, document_object.counterparty)
