"""The exception family rooted at ParseError."""

import builtins

import pytest

import kalvorn_py
from statements import account, statement

NAMES = ["ParseError", "NotStatementError", "EmptyInputError", "UnfinishedError", "SyntaxError"]


@pytest.mark.parametrize("name", NAMES)
def test_exception_types(name):
    exc = getattr(kalvorn_py, name)
    assert exc.__module__ == "kalvorn_py"
    assert exc.__name__ == name
    assert exc.__qualname__ == name
    assert exc.__doc__ is None
    expected_base = Exception if name == "ParseError" else kalvorn_py.ParseError
    assert exc.__bases__ == (expected_base,)
    assert not issubclass(exc, ValueError)


def test_module_syntax_error_is_not_the_builtin_one():
    assert kalvorn_py.SyntaxError is not builtins.SyntaxError
    assert not issubclass(kalvorn_py.SyntaxError, builtins.SyntaxError)
    with pytest.raises(kalvorn_py.SyntaxError):
        try:
            kalvorn_py.parse(statement(account(РасчСчет=None)))
        except builtins.SyntaxError:  # must not catch it
            pytest.fail("caught by the built-in SyntaxError")


@pytest.mark.parametrize(("text", "exc", "message"), [
    (b"", "EmptyInputError", "Input is empty"),
    (b"hello", "NotStatementError", "Input is not a 1C statement"),
    (statement(account(), end=False), "UnfinishedError", "Statement is not finished"),
    (statement(account(РасчСчет=None)), "SyntaxError", "Missing field 'РасчСчет' in context 'account'"),
])
def test_raised_instances(text, exc, message):
    with pytest.raises(kalvorn_py.ParseError) as caught:
        kalvorn_py.parse(text)
    error = caught.value
    assert type(error) is getattr(kalvorn_py, exc)
    assert error.args == (message,)
    assert str(error) == message
    assert error.__cause__ is None
    assert error.__context__ is None


def test_python_subclass_of_parse_error():
    class Mine(kalvorn_py.ParseError):
        pass

    with pytest.raises(kalvorn_py.ParseError):
        raise Mine("x")


def test_instances_take_attributes():
    error = kalvorn_py.ParseError("m")
    error.anything = 1
    assert error.anything == 1
