"""Instances that the module did not make.

Python code cannot create the result classes or SectionType, and an
instance that a host lets through anyway holds no record: every operation
on it refuses with TypeError and freeing it harms nothing. Such instances
come from object.__new__ (on PyPy), from the host's bare allocation reached
through ctypes, or from a __new__ of Python's own put on the class (the
classes are mutable heap types on CPython).
"""

import json
import subprocess
import sys
import textwrap

import pytest

import kalvorn_py
from host import DEBUG_INTERPRETER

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
# than ending the suite, and a class given a __new__ of its own is changed
# there only. Prints, for one class and one way of making an unfilled
# instance, why that way made none, and every operation on the instance that
# was not refused with the module's TypeError.
PROBE = textwrap.dedent(
    r'''
    import gc, json, re, sys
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

    def unfilled(cls, route):
        """An instance that the module did not fill, or None and why not."""
        if route == "object.__new__":
            try:
                return object.__new__(cls), None
            except TypeError as error:
                return None, f"object.__new__ refuses the class: {error}"
        if route == "PyType_GenericAlloc":
            try:
                import ctypes
            except ImportError:
                return None, "this interpreter has no ctypes (built without libffi)"
            try:
                alloc = ctypes.pythonapi.PyType_GenericAlloc
            except AttributeError:
                return None, "ctypes reaches no PyType_GenericAlloc here"
            alloc.restype = ctypes.py_object
            alloc.argtypes = [ctypes.py_object, ctypes.c_ssize_t]
            return alloc(cls, 0), None
        # The class is a mutable heap type: plain Python may put a __new__
        # of its own on it, which makes the instance without the module.
        try:
            cls.__new__ = staticmethod(lambda c, *args: object.__new__(c))
        except TypeError as error:
            return None, f"the class takes no __new__ of its own: {error}"
        try:
            return cls(), None
        except TypeError as error:
            return None, f"the class's own __new__ makes nothing: {error}"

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

    name, route = sys.argv[2], sys.argv[3]
    cls = getattr(k, name)
    x, why_not = unfilled(cls, route)
    not_refused = []
    if x is not None:
        for op, call in operations(name, cls, x, real[name]):
            try:
                value = call()
            except TypeError as error:
                # The host's qualified name of the type: PyPy's has the module.
                if not re.fullmatch(rf"'(\w+\.)?{name}' object was not made by kalvorn_py and holds nothing", str(error)):
                    not_refused.append(f"{op}: TypeError: {error}")
                continue
            except BaseException as error:
                not_refused.append(f"{op}: {type(error).__name__}: {error}")
                continue
            not_refused.append(f"{op}: gave {value!r}")
        del x, call
        gc.collect()
    print(json.dumps({"why_not": why_not, "not_refused": not_refused, "unraisable": unraisable}))
    '''
)


# Ways in which Python code makes an instance behind the module's back.
ROUTES = ["object.__new__", "PyType_GenericAlloc", "own __new__"]


@pytest.mark.parametrize("name", NOT_INSTANTIABLE + list(DETAILS))
@pytest.mark.parametrize("route", ROUTES)
def test_an_unfilled_instance_refuses_every_operation(route, name):
    if DEBUG_INTERPRETER and route == "own __new__" and name in NOT_INSTANTIABLE:
        pytest.skip("a debug CPython asserts that a class which disallows instantiation has no tp_new; assigning "
                    "__new__ gives it one, and the interpreter aborts before the module is reached")
    run = subprocess.run(
        [sys.executable, "-c", PROBE, json.dumps(DETAILS), name, route], capture_output=True, text=True, timeout=120
    )
    assert run.returncode == 0, f"the child interpreter ended with {run.returncode}: {run.stderr[-2000:]}"
    result = json.loads(run.stdout)
    if result["why_not"] is not None:
        pytest.skip("this host makes no instance this way: " + result["why_not"])
    assert result["not_refused"] == []
    # Freeing it destroyed no record and reported nothing.
    assert result["unraisable"] == []
