"""Type-level properties of the twelve classes."""

import pytest

import kalvorn_py
from host import pypy_limitation
from statements import account, document, statement

RECORDS = ["Statement", "Account", "Interval", "Document"]
DETAILS = {
    "UnexpectedSection": "(lineno, found, context)",
    "UnexpectedAttribute": "(lineno, key, value)",
    "UnrecognizedLine": "(lineno, line)",
    "MissingField": "(lineno, field, context)",
    "AccountParseError": "(lineno, message)",
    "DocumentParseError": "(lineno, message)",
    "HookError": "(lineno, message)",
}
ALL_CLASSES = RECORDS + ["SectionType"] + list(DETAILS)


def cls(name):
    return getattr(kalvorn_py, name)


@pytest.mark.parametrize("name", RECORDS)
def test_record_classes_name_no_module(name):
    c = cls(name)
    assert c.__module__ == "builtins"
    assert c.__name__ == name
    assert c.__qualname__ == name
    assert c.__doc__ is None
    assert c.__bases__ == (object,)


@pytest.mark.parametrize("name", ["SectionType", *DETAILS])
def test_other_classes_belong_to_the_module(name):
    c = cls(name)
    assert c.__module__ == "kalvorn_py"
    assert c.__name__ == name
    assert c.__qualname__ == name
    assert c.__bases__ == (object,)


def test_section_type_doc():
    assert kalvorn_py.SectionType.__doc__ == "Тип секции выписки для использования в hooks."
    assert kalvorn_py.SectionType.__text_signature__ is None


@pypy_limitation("methods of C types have no __text_signature__")
@pytest.mark.parametrize("name", DETAILS)
def test_getnewargs_carries_its_signature(name):
    assert cls(name).__getnewargs__.__text_signature__ == "($self)"


@pytest.mark.parametrize("name", RECORDS + ["SectionType"])
def test_classes_without_constructor_cannot_be_called(name):
    with pytest.raises(TypeError):
        cls(name)()


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_no_class_accepts_subclasses(name):
    with pytest.raises(TypeError):
        type("Derived", (cls(name),), {})


@pytest.mark.parametrize("name", ALL_CLASSES)
def test_classes_are_not_immutable(name):
    c = cls(name)
    c.extra_class_attribute = 1
    assert c.extra_class_attribute == 1
    del c.extra_class_attribute


@pytest.mark.parametrize(("name", "hashable"), [
    ("Statement", True),
    ("Account", False),
    ("Interval", False),
    ("Document", False),
    ("SectionType", False),
    *[(name, True) for name in DETAILS],
])
def test_hash_follows_equality(name, hashable):
    assert (cls(name).__hash__ is not None) == hashable


@pytest.fixture(scope="module")
def instances():
    result = kalvorn_py.parse(statement(account(), document()))
    account_ = result.accounts["40702810000000000001"]
    return {
        "Statement": result,
        "Account": account_,
        "Interval": account_.intervals[0],
        "Document": result.documents[0],
        "SectionType": kalvorn_py.SectionType.Document,
        "HookError": kalvorn_py.HookError(1, "x"),
        "MissingField": kalvorn_py.MissingField(2, "f", "account"),
    }


@pytest.mark.parametrize(("name", "attribute"), [
    ("Statement", "encoding"),
    ("Statement", "documents"),
    ("Account", "number"),
    ("Account", "intervals"),
    ("Interval", "date_start"),
    ("Interval", "total_expense"),
    ("Document", "amount"),
    ("Document", "tax_type"),
    ("HookError", "lineno"),
    ("HookError", "message"),
    ("MissingField", "context"),
])
def test_attributes_are_read_only(instances, name, attribute):
    obj = instances[name]
    with pytest.raises(AttributeError):
        setattr(obj, attribute, "x")
    with pytest.raises(AttributeError):
        delattr(obj, attribute)


@pypy_limitation("instances of C types always get a __dict__ and __weakref__")
@pytest.mark.parametrize("name", ["Statement", "Account", "Interval", "Document", "SectionType", "HookError"])
def test_instances_take_no_new_attributes(instances, name):
    obj = instances[name]
    with pytest.raises(AttributeError):
        obj.new_attribute = 1
    assert not hasattr(obj, "__dict__")
    assert not hasattr(obj, "__weakref__")


@pytest.mark.parametrize("name", ["Statement", "Account", "Interval", "Document", "SectionType", "HookError"])
def test_str_is_repr(instances, name):
    obj = instances[name]
    assert str(obj) == repr(obj)


def test_document_has_the_53_attributes(instances):
    # Under PyPy __dict__ and __weakref__ are descriptors of the class too.
    names = [n for n, v in vars(kalvorn_py.Document).items()
             if type(v).__name__ == "getset_descriptor" and not n.startswith("__")]
    assert len(names) == 53
    doc = instances["Document"]
    for n in names:
        assert getattr(doc, n) is None or isinstance(getattr(doc, n), str)
