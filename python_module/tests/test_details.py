"""SectionType and the detail classes that SyntaxError.detail carries."""

import copy
import pickle

import pytest
from hypothesis import given
from hypothesis import strategies as st

import kalvorn_py
from host import PYPY
from kalvorn_py import (
    AccountParseError,
    DocumentParseError,
    HookError,
    MissingField,
    SectionType,
    UnexpectedAttribute,
    UnexpectedSection,
    UnrecognizedLine,
)

# class, its fields after lineno
DETAILS = [
    (UnexpectedSection, ("found", "context")),
    (UnexpectedAttribute, ("key", "value")),
    (UnrecognizedLine, ("line",)),
    (MissingField, ("field", "context")),
    (AccountParseError, ("message",)),
    (DocumentParseError, ("message",)),
    (HookError, ("message",)),
]
SIGNATURES = {
    UnexpectedSection: "UnexpectedSection(lineno, found, context)",
    UnexpectedAttribute: "UnexpectedAttribute(lineno, key, value)",
    UnrecognizedLine: "UnrecognizedLine(lineno, line)",
    MissingField: "MissingField(lineno, field, context)",
    AccountParseError: "AccountParseError(lineno, message)",
    DocumentParseError: "DocumentParseError(lineno, message)",
    HookError: "HookError(lineno, message)",
}


def fields(obj, names):
    return (obj.lineno, *(getattr(obj, n) for n in names))


# ---- SectionType -------------------------------------------------------------

def test_members_are_single_objects():
    assert SectionType.Document is SectionType.Document
    assert int(SectionType.Document) == 0
    assert int(SectionType.Account) == 1
    assert repr(SectionType.Account) == "SectionType.Account"
    assert str(SectionType.Document) == "SectionType.Document"
    assert bool(SectionType.Document) is True


def test_members_compare_only_with_members():
    assert SectionType.Document == SectionType.Document
    assert SectionType.Document != SectionType.Account
    assert not (SectionType.Document == 0)
    assert not (0 == SectionType.Document)
    assert SectionType.Document != 0
    assert 0 != SectionType.Document
    with pytest.raises(TypeError):
        SectionType.Document < SectionType.Account  # noqa: B015
    with pytest.raises(TypeError):
        hash(SectionType.Document)


def test_members_are_not_integers():
    with pytest.raises(TypeError):
        [1, 2][SectionType.Account]


# ---- detail classes ----------------------------------------------------------

@pytest.mark.parametrize(("cls", "signature"), SIGNATURES.items(), ids=[c.__name__ for c in SIGNATURES])
def test_detail_classes_show_their_signature(cls, signature):
    assert cls.__text_signature__ == signature[signature.index("("):]
    # CPython takes the signature block off the documentation; PyPy would
    # show none of it, so there the documentation is the block itself.
    assert cls.__doc__ == (signature + "\n--\n\n" if PYPY else "")


@pytest.mark.parametrize("call", [
    lambda: MissingField(12, "РасчСчет", "account"),
    lambda: MissingField(lineno=12, field="РасчСчет", context="account"),
    lambda: MissingField(12, context="account", field="РасчСчет"),
    lambda: MissingField.__new__(MissingField, 12, "РасчСчет", "account"),
])
def test_new_by_position_keyword_or_both(call):
    obj = call()
    assert type(obj) is MissingField
    assert fields(obj, ("field", "context")) == (12, "РасчСчет", "account")
    assert repr(obj) == 'MissingField(lineno=12, field="РасчСчет", context="account")'


@pytest.mark.parametrize(("cls", "names"), DETAILS)
def test_repr_and_copies_of_every_detail_class(cls, names):
    texts = ['q"b\\t\tn\n', "ж'е\u0301\u00a0"][: len(names)]
    obj = cls(7, *texts)
    pieces = {
        'q"b\\t\tn\n': '"q\\"b\\\\t\\tn\\n"',
        "ж'е\u0301\u00a0": '"ж\'е\\u{301}\\u{a0}"',
    }
    shown = ", ".join(f"{n}={pieces[t]}" for n, t in zip(names, texts))
    assert repr(obj) == f"{cls.__name__}(lineno=7, {shown})"
    assert obj.__getnewargs__() == (7, *texts)
    for restored in (copy.copy(obj), copy.deepcopy(obj),
                     *(pickle.loads(pickle.dumps(obj, protocol)) for protocol in range(2, pickle.HIGHEST_PROTOCOL + 1))):
        assert type(restored) is cls
        assert restored is not obj
        assert fields(restored, names) == fields(obj, names)


def test_detail_instances_compare_and_hash_by_identity():
    a, b = HookError(1, "x"), HookError(1, "x")
    assert a != b
    assert a == a
    assert hash(a) == hash(a)
    assert len({a, b}) == 2


def test_getnewargs_of_empty_message():
    args = HookError(1, "").__getnewargs__()
    assert args == (1, "")
    assert type(args[0]) is int


def test_detail_objects_are_not_exceptions():
    with pytest.raises(TypeError):
        raise HookError(1, "x")


@pytest.mark.parametrize(("call", "message"), [
    (lambda: HookError(), "HookError.__new__() missing 2 required positional arguments: 'lineno' and 'message'"),
    (lambda: HookError(1), "HookError.__new__() missing 1 required positional argument: 'message'"),
    (lambda: HookError(message="m"), "HookError.__new__() missing 1 required positional argument: 'lineno'"),
    (lambda: MissingField(), "MissingField.__new__() missing 3 required positional arguments: "
                             "'lineno', 'field', and 'context'"),
    (lambda: UnexpectedSection(1), "UnexpectedSection.__new__() missing 2 required positional arguments: "
                                   "'found' and 'context'"),
    (lambda: HookError(1, "m", 3), "HookError.__new__() takes 2 positional arguments but 3 were given"),
    (lambda: MissingField(1, "f", "c", 4, 5), "MissingField.__new__() takes 3 positional arguments but 5 were given"),
    (lambda: HookError(1, "m", lineno=2), "HookError.__new__() got multiple values for argument 'lineno'"),
    (lambda: HookError(1, message="m", messag="n"), "HookError.__new__() got an unexpected keyword argument 'messag'"),
    # The first bad keyword decides, in the order given.
    (lambda: HookError(1, bogus=1, lineno=2), "HookError.__new__() got an unexpected keyword argument 'bogus'"),
    (lambda: HookError(1, lineno=2, bogus=1), "HookError.__new__() got multiple values for argument 'lineno'"),
])
def test_argument_matching_errors(call, message):
    with pytest.raises(TypeError) as caught:
        call()
    assert str(caught.value) == message
    assert not getattr(caught.value, "__notes__", None)


class Index:
    def __index__(self):
        return 7


@pytest.mark.parametrize(("lineno", "value"), [
    (0, 0),
    (4294967295, 4294967295),
    (True, 1),
    (Index(), 7),
])
def test_lineno_accepted(lineno, value):
    obj = HookError(lineno, "m")
    assert obj.lineno == value
    assert type(obj.lineno) is int


@pytest.mark.parametrize(("lineno", "error", "message"), [
    (4294967296, OverflowError, "out of range integral type conversion attempted"),
    (2**64, OverflowError, None),
    (-1, OverflowError, None),
    (1.5, TypeError, None),
    ("1", TypeError, None),
    (None, TypeError, None),
])
def test_lineno_refused_with_note(lineno, error, message):
    with pytest.raises(error) as caught:
        HookError(lineno, "m")
    if message is not None:
        assert str(caught.value) == message
    assert caught.value.__notes__ == ["while processing 'lineno'"]


@pytest.mark.parametrize(("value", "message"), [
    (5, "'int' object is not an instance of 'str'"),
    (None, "'None' is not an instance of 'str'"),
    (b"m", "'bytes' object is not an instance of 'str'"),
])
def test_text_fields_refuse_other_types(value, message):
    with pytest.raises(TypeError) as caught:
        HookError(1, value)
    assert str(caught.value) == message
    assert caught.value.__notes__ == ["while processing 'message'"]


def test_text_without_utf8_form_keeps_the_host_error():
    with pytest.raises(UnicodeEncodeError) as caught:
        UnexpectedAttribute(1, "k", "\ud800")
    assert caught.value.__notes__ == ["while processing 'value'"]


def test_first_failing_argument_is_the_one_reported():
    with pytest.raises(TypeError) as caught:
        HookError("x", 5)
    assert caught.value.__notes__ == ["while processing 'lineno'"]
    with pytest.raises(TypeError) as caught:
        MissingField(1, 2, 3)
    assert caught.value.__notes__ == ["while processing 'field'"]


def test_str_subclass_is_accepted_as_text():
    class Text(str):
        pass

    obj = HookError(1, Text("m"))
    assert obj.message == "m"
    assert type(obj.message) is str


def test_error_goes_without_note_when_add_note_fails():
    class NoNotes(Exception):
        add_note = None  # calling it fails

    class BadIndex:
        def __index__(self):
            raise NoNotes("boom")

    with pytest.raises(NoNotes) as caught:
        HookError(BadIndex(), "m")
    assert str(caught.value) == "boom"
    assert not hasattr(caught.value, "__notes__")


def test_detail_new_on_a_wrong_class_is_refused():
    with pytest.raises(TypeError):
        HookError.__new__(int, 1, "m")
    assert kalvorn_py.HookError.__new__(HookError, 1, "m").message == "m"


@given(lineno=st.integers(0, 2**32 - 1), found=st.text(st.characters(blacklist_categories=("Cs",))), context=st.text())
def test_any_fields_survive_pickling(lineno, found, context):
    if any(0xD800 <= ord(c) <= 0xDFFF for c in context):
        with pytest.raises(UnicodeEncodeError):
            UnexpectedSection(lineno, found, context)
        return
    obj = UnexpectedSection(lineno, found, context)
    restored = pickle.loads(pickle.dumps(obj))
    assert fields(restored, ("found", "context")) == (lineno, found, context)
