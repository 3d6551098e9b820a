"""Instances that the module did not make.

Python code cannot create the result classes or SectionType, and an
instance that a host lets through anyway (object.__new__ on PyPy, or the
host's bare allocation reached through ctypes on CPython) holds no record:
every operation on it refuses with TypeError and freeing it harms nothing.
"""

import json
import subprocess
import sys
import textwrap

import pytest

import kalvorn_py
from host import needs_ctypes

NOT_INSTANTIABLE = ["Statement", "Account", "Interval", "Document", "SectionType"]
# Detail classes and the number of their text fields.
DETAILS = {
    "UnexpectedSection": 2,
    "UnexpectedAttribute": 2,
    "UnrecognizedLine": 1,
    "MissingField": 2,
    "AccountParseError": 1,
    "DocumentParseError": 1,
    "HookError": 1,
}


@pytest.mark.parametrize("name", NOT_INSTANTIABLE)
def test_calling_the_class_is_refused_with_the_hosts_text(name):
    cls = getattr(kalvorn_py, name)
    expected = f"cannot create '{cls.__module__}.{cls.__qualname__}' instances"
    with pytest.raises(TypeError) as caught:
        cls()
    assert str(caught.value) == expected
    with pytest.raises(TypeError):
        cls.__new__(cls)


# Runs in a child interpreter, so that a crash shows as a failed test rather
# than ending the suite. Prints, for one class, how an unfilled instance was
# made and every operation on it that did not raise TypeError.
PROBE = textwrap.dedent(
    r'''
    import ctypes, gc, json, sys
    import kalvorn_py as k

    CRLF = "\r\n"
    TEXT = CRLF.join([
        "1CClientBankExchange", "ВерсияФормата=1.03", "Кодировка=Windows",
        "СекцияРасчСчет", "ДатаНачала=01.01.2024", "РасчСчет=40702810000000000001",
        "НачальныйОстаток=1.00", "КонецРасчСчет",
        "СекцияДокумент=Платежное поручение", "Номер=1", "Дата=15.01.2024", "Сумма=2.50",
        "ПлательщикСчет=1", "ПлательщикИНН=1", "ПлательщикБИК=1", "ПлательщикБанк1=Б",
        "ПолучательСчет=2", "ПолучательИНН=2", "ПолучательБИК=2", "ПолучательБанк1=Б",
        "НазначениеПлатежа=Оплата", "КонецДокумента", "КонецФайла", ""])
    statement = k.parse(TEXT)
    account = next(iter(statement.accounts.values()))
    real = {
        "Statement": statement,
        "Account": account,
        "Interval": account.intervals[0],
        "Document": statement.documents[0],
        "SectionType": k.SectionType.Document,
    }
    DETAILS = json.loads(sys.argv[1])  # name: number of text fields
    for name, texts in DETAILS.items():
        real[name] = getattr(k, name)(1, *["x"] * texts)

    unraisable = []
    sys.unraisablehook = lambda report: unraisable.append(repr(report.exc_value))

    def unfilled(cls):
        try:
            return object.__new__(cls), "object.__new__"
        except TypeError:
            pass
        try:
            alloc = ctypes.pythonapi.PyType_GenericAlloc
        except AttributeError:
            return None, None
        alloc.restype = ctypes.py_object
        alloc.argtypes = [ctypes.py_object, ctypes.c_ssize_t]
        return alloc(cls, 0), "PyType_GenericAlloc"

    def operations(name, cls, x, other):
        yield "repr", lambda: repr(x)
        yield "str", lambda: str(x)
        for attr, value in vars(cls).items():
            if not attr.startswith("__") and type(value).__name__ == "getset_descriptor":
                yield attr, lambda attr=attr: getattr(x, attr)
        if name != "Statement" and name not in DETAILS:
            yield "x == real", lambda: x == other
            yield "real == x", lambda: other == x
            yield "x != real", lambda: x != other
            yield "real != x", lambda: other != x
            yield "x == x", lambda: x == x
        if name == "SectionType":
            yield "int", lambda: int(x)
        if name in DETAILS:
            yield "__getnewargs__", lambda: x.__getnewargs__()

    name = sys.argv[2]
    cls = getattr(k, name)
    x, how = unfilled(cls)
    not_refused = []
    if x is not None:
        for op, call in operations(name, cls, x, real[name]):
            try:
                value = call()
            except TypeError:
                continue
            except BaseException as error:
                not_refused.append(f"{op}: {type(error).__name__}: {error}")
                continue
            not_refused.append(f"{op}: gave {value!r}")
        del x, call
        gc.collect()
    print(json.dumps({"made": how, "not_refused": not_refused, "unraisable": unraisable}))
    '''
)


@needs_ctypes
@pytest.mark.parametrize("name", NOT_INSTANTIABLE + list(DETAILS))
def test_an_unfilled_instance_refuses_every_operation(name):
    run = subprocess.run(
        [sys.executable, "-c", PROBE, json.dumps(DETAILS), name], capture_output=True, text=True, timeout=120
    )
    assert run.returncode == 0, f"the child interpreter ended with {run.returncode}: {run.stderr[-2000:]}"
    result = json.loads(run.stdout)
    if result["made"] is None:
        pytest.skip("this host makes no instance behind the module's back")
    assert result["not_refused"] == []
    # Freeing it destroyed no record and reported nothing.
    assert result["unraisable"] == []
