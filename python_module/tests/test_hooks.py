"""Hooks: what they receive, what their changes do, and how their failures end a parse."""

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import kalvorn_py
from host import PYPY, collect
from kalvorn_py import SectionType, parse
from statements import ACCOUNT_FIELDS, DOCUMENT_FIELDS, HEADER, account, document, line_number, statement

TEXT = statement(account(), document())


def hook_error(hooks, text=TEXT):
    with pytest.raises(kalvorn_py.SyntaxError) as caught:
        parse(text, hooks)
    return caught.value


def test_arguments_of_each_call():
    calls = []

    def hook(*args, **kwargs):
        calls.append((args, kwargs))

    parse(TEXT, [hook])
    (account_args, no_kw1), (document_args, no_kw2) = calls
    assert no_kw1 == no_kw2 == {}
    assert account_args[0] is SectionType.Account
    assert document_args[0] is SectionType.Document
    assert account_args[1] == ACCOUNT_FIELDS
    assert list(account_args[1]) == list(ACCOUNT_FIELDS)
    assert document_args[1] == DOCUMENT_FIELDS
    header = dict(line.split("=", 1) for line in HEADER[1:])
    assert account_args[2] == document_args[2] == header
    assert account_args[2] is not document_args[2]


@pytest.mark.parametrize(("change", "attribute", "value"), [
    (lambda a: a.update(Сумма="1e3"), "amount", "1000"),
    (lambda a: a.update(Плательщик="  с пробелами  "), "counterparty", "  с пробелами  "),
    (lambda a: a.pop("Плательщик"), "counterparty", None),
    (lambda a: a.update(Плательщик2="добавлен"), "counterparty_2", "добавлен"),
    (lambda a: a.update(Плательщик=""), "counterparty", ""),
])
def test_changes_to_attrs_reach_the_document(change, attribute, value):
    def hook(section_type, attrs, header):
        if section_type is SectionType.Document:
            change(attrs)
        return "ignored"

    doc = parse(TEXT, [hook]).documents[0]
    assert getattr(doc, attribute) == value


def test_deleting_the_account_number_fails_the_section():
    def hook(section_type, attrs, header):
        attrs.pop("РасчСчет", None)

    error = hook_error([hook])
    assert str(error) == "Missing field 'РасчСчет' in context 'account'"
    assert error.detail.lineno == line_number(TEXT, "КонецРасчСчет")


def test_later_hooks_see_attrs_as_earlier_ones_left_them_and_a_fresh_header():
    seen = []

    def first(section_type, attrs, header):
        number = attrs.pop("ДатаНачала")
        attrs["ДатаНачала"] = number  # deleted and added again: now last
        attrs["Новый"] = "1"
        header["Лишний"] = "1"

    def second(section_type, attrs, header):
        seen.append((list(attrs)[-2:], "Лишний" in header))

    parse(statement(account()), [first, second])
    assert seen == [(["ДатаНачала", "Новый"], False)]


def test_changes_after_return_and_rebinding_do_nothing():
    kept = []

    def keeper(section_type, attrs, header):
        kept.append(attrs)

    def rebinder(section_type, attrs, header):
        attrs = {"Номер": "99"}  # noqa: F841

    result = parse(statement(document(), document()), [keeper, rebinder])
    kept[0]["Номер"] = "changed too late"
    assert [d.doc_number for d in result.documents] == ["17", "17"]
    assert len(kept) == 2 and kept[0] is not kept[1]


class Oops(Exception):
    pass


class BadStr(Exception):
    def __str__(self):
        raise RuntimeError("no text")


def nested_exception():
    class Inner(Exception):
        pass

    return Inner("внутри")


@pytest.mark.parametrize(("raised", "text"), [
    (ValueError("плохо"), "ValueError: плохо"),
    (ValueError(), "ValueError: "),
    (KeyboardInterrupt(), "KeyboardInterrupt: "),
    (SystemExit(3), "SystemExit: 3"),
    (Oops("a", "b"), "Oops: ('a', 'b')"),
    (nested_exception(), "nested_exception.<locals>.Inner: внутри"),
    (BadStr(), "BadStr: <exception str() failed>"),
    (ValueError("\ud800x"), "ValueError: \ufffd\ufffd\ufffdx"),
])
def test_raising_hooks_become_hook_errors(raised, text):
    def hook(section_type, attrs, header):
        raise raised

    error = hook_error([hook])
    assert str(error) == "Hook error: " + text
    assert error.detail.message == text
    assert error.detail.lineno == line_number(TEXT, "КонецРасчСчет")
    assert error.__cause__ is None and error.__context__ is None and error.__traceback__ is not None


def test_no_hook_runs_after_a_failing_one():
    calls = []

    def failing(section_type, attrs, header):
        calls.append("failing")
        raise ValueError("x")

    parse_error = hook_error([failing, lambda *a: calls.append("later")])
    assert calls == ["failing"]
    assert type(parse_error.detail) is kalvorn_py.HookError


@pytest.mark.parametrize(("hook", "text"), [
    (1, "TypeError: 'int' object is not callable"),
    (lambda: None, "TypeError: <lambda>() takes 0 positional arguments but 3 were given"),
])
def test_uncallable_hooks_fail_at_the_first_section_end(hook, text):
    error = hook_error([hook])
    assert str(error) == "Hook error: " + text
    assert error.detail.lineno == line_number(TEXT, "КонецРасчСчет")


class Key(str):
    pass


@pytest.mark.parametrize(("change", "text"), [
    (lambda a: a.update(Номер=5), "TypeError: 'int' object is not an instance of 'str'"),
    (lambda a: a.update(Номер=None), "TypeError: 'None' is not an instance of 'str'"),
    (lambda a: a.update({7: "x"}), "TypeError: 'int' object is not an instance of 'str'"),
    (lambda a: a.update({None: "x"}), "TypeError: 'None' is not an instance of 'str'"),
    (lambda a: a.update(Номер=b"17"), "TypeError: 'bytes' object is not an instance of 'str'"),
])
def test_non_text_values_in_attrs(change, text):
    def hook(section_type, attrs, header):
        change(attrs)

    error = hook_error([hook], statement(document()))
    assert str(error) == "Hook error: " + text


def test_text_without_utf8_form_in_attrs():
    def hook(section_type, attrs, header):
        attrs["Номер"] = "\udc80"

    error = hook_error([hook], statement(document()))
    assert str(error).startswith("Hook error: UnicodeEncodeError: ")
    # The failed read-back left no pending error behind.
    assert len(parse(TEXT, [lambda *a: None]).documents) == 1


def test_str_subclasses_are_read_back_as_texts():
    def hook(section_type, attrs, header):
        attrs[Key("Номер")] = Key("42")

    assert parse(statement(document()), [hook]).documents[0].doc_number == "42"


def test_hook_may_parse_again():
    inner = []

    def hook(section_type, attrs, header):
        inner.append(parse(statement(document())).documents[0].doc_number)

    parse(TEXT, [hook])
    assert inner == ["17", "17"]


def test_hooks_are_released_after_the_parse():
    import sys
    import weakref

    class Hook:
        def __call__(self, section_type, attrs, header):
            pass

    hook = Hook()
    ref = weakref.ref(hook)
    counted = hasattr(sys, "getrefcount")  # not under PyPy
    before = sys.getrefcount(hook) if counted else None
    parse(TEXT, [hook])
    try:
        parse(TEXT, [hook, 1])
    except kalvorn_py.SyntaxError:
        pass
    assert (sys.getrefcount(hook) if counted else None) == before
    del hook
    if PYPY:
        collect()
    assert ref() is None


texts = st.text(st.characters(blacklist_categories=("Cs",)))


@settings(max_examples=200, deadline=None)
@given(suffix=texts, value=texts)
def test_any_text_survives_the_round_trip_through_a_hook(suffix, value):
    key = "Доп" + suffix  # no document key begins so
    seen = []

    def writer(section_type, attrs, header):
        attrs["НазначениеПлатежа"] = value
        attrs[key] = value

    def reader(section_type, attrs, header):
        seen.append(dict(attrs))

    doc = parse(statement(document()), [writer, reader]).documents[0]
    assert doc.purpose == value
    assert seen[0][key] == value


# ---- what a hook leaves in attrs, whether it kept the objects it got or not --

def fresh(text):
    """An equal str that is another object (for texts of two or more characters)."""
    return (" " + text)[1:]


def swap_values(attrs):
    attrs["Плательщик"], attrs["Получатель"] = attrs["Получатель"], attrs["Плательщик"]


def refill_with_equal_objects(attrs):
    items = [(fresh(k), fresh(v)) for k, v in attrs.items()]
    attrs.clear()
    attrs.update(items)


def reverse(attrs):
    items = list(attrs.items())
    attrs.clear()
    attrs.update(reversed(items))


def free_and_replace(attrs):
    attrs["Номер"] = None  # the old value object goes; a new one may take its place in memory
    attrs["Номер"] = "".join(["9", "9"])


CHANGES = [
    ("nothing", lambda a: None),
    ("equal value, other object", lambda a: a.update(Плательщик=fresh(a["Плательщик"]))),
    ("equal key, other object", lambda a: a.__setitem__(fresh("Плательщик"), a.pop("Плательщик"))),
    ("deleted and added again", lambda a: a.__setitem__("Номер", a.pop("Номер"))),
    ("values swapped", swap_values),
    ("value given to another key", lambda a: a.update(Получатель=a["Плательщик"])),
    ("value of a deleted key given to the next", lambda a: a.update(Дата=a.pop("Номер"))),
    ("first ten deleted", lambda a: [a.pop(k) for k in list(a)[:10]]),
    ("reversed", reverse),
    ("refilled with equal objects", refill_with_equal_objects),
    ("value freed and replaced", free_and_replace),
    ("key added", lambda a: a.update(Новый="н")),
]


@pytest.mark.parametrize("change", [change for _, change in CHANGES], ids=[name for name, _ in CHANGES])
def test_the_section_is_what_the_hook_left_in_attrs(change):
    text = statement(account(), document(), document(Номер="18", Плательщик="ООО Другое"))
    expected, seen = [], []

    def changing(section_type, attrs, header):
        if section_type is SectionType.Document:
            model = {fresh(k): fresh(v) for k, v in attrs.items()}  # holds none of the objects in attrs
            change(model)
            expected.append(list(model.items()))
            change(attrs)
        else:
            expected.append(list(attrs.items()))

    def changing_with_fresh_objects(section_type, attrs, header):
        if section_type is SectionType.Document:
            change(attrs)
        refill_with_equal_objects(attrs)

    result = parse(text, [changing, lambda section_type, attrs, header: seen.append(list(attrs.items()))])
    assert seen == expected
    reference = parse(text, [changing_with_fresh_objects])
    assert result.documents == reference.documents
    assert result.accounts == reference.accounts
    assert result.warnings == reference.warnings


def test_hooks_that_change_nothing_give_the_parse_without_hooks():
    # More distinct keys than any cache of them would hold, over many sections.
    documents = [document(Номер=str(i), **{f"Доп{i}_{j}": "з" * j for j in range(12)}) for i in range(40)]
    sections = [account(), *documents, account(РасчСчет="40702810000000000003")]
    text = statement(*sections)
    seen = []

    def recorder(section_type, attrs, header):
        seen.append(list(attrs.items()))

    plain = parse(text)
    hooked = parse(text, [recorder, lambda section_type, attrs, header: None, recorder])
    assert hooked.header == plain.header
    assert hooked.accounts == plain.accounts
    assert hooked.documents == plain.documents
    assert hooked.warnings == plain.warnings
    lines = [[tuple(line.split("=", 1)) for line in section[1:-1]] for section in sections]
    assert seen[0::2] == lines
    assert seen[1::2] == lines


def test_every_call_gets_the_whole_header_whatever_earlier_calls_did_to_theirs():
    seen = []

    def hook(section_type, attrs, header):
        seen.append(list(header.items()))
        header.clear()
        header["Отправитель"] = "другой"

    parse(statement(account(), document(), document()), [hook, hook])
    assert seen == [[tuple(line.split("=", 1)) for line in HEADER[1:]]] * 6
