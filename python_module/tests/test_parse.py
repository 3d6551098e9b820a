"""parse(): its arguments, its inputs and the exception of each failure."""

import codecs
import collections.abc

import pytest

import kalvorn_py
from kalvorn_py import parse
from statements import HEADER, account, document, line_number, statement

GOOD = statement(account(), document())


# ---- arguments ---------------------------------------------------------------

@pytest.mark.parametrize(("call", "message"), [
    (lambda: parse(), "parse() missing 1 required positional argument: 'statement'"),
    (lambda: parse(hooks=[]), "parse() missing 1 required positional argument: 'statement'"),
    (lambda: parse(GOOD, None, 3), "parse() takes from 1 to 2 positional arguments but 3 were given"),
    (lambda: parse(GOOD, statement=GOOD), "parse() got multiple values for argument 'statement'"),
    (lambda: parse(GOOD, [], hooks=None), "parse() got multiple values for argument 'hooks'"),
    (lambda: parse(GOOD, hook=[]), "parse() got an unexpected keyword argument 'hook'"),
    (lambda: parse(statement=GOOD, hoks=[], hooks=5), "parse() got an unexpected keyword argument 'hoks'"),
])
def test_argument_matching(call, message):
    with pytest.raises(TypeError) as caught:
        call()
    assert str(caught.value) == message
    assert not getattr(caught.value, "__notes__", None)


@pytest.mark.parametrize("call", [
    lambda: parse(GOOD),
    lambda: parse(statement=GOOD),
    lambda: parse(GOOD, None),
    lambda: parse(GOOD, hooks=None),
    lambda: parse(hooks=(), statement=GOOD),
    lambda: parse(GOOD, []),
])
def test_arguments_by_position_or_keyword(call):
    assert len(call().documents) == 1


@pytest.mark.parametrize("value", [bytearray(GOOD.encode()), memoryview(GOOD.encode()), None, 5, "\ud800" + GOOD])
def test_statement_must_be_bytes_or_str(value):
    with pytest.raises(TypeError) as caught:
        parse(value)
    assert str(caught.value) == "statement must be bytes or str"
    assert not getattr(caught.value, "__notes__", None)


def test_subclasses_of_bytes_and_str_are_read():
    class Raw(bytes):
        pass

    class Text(str):
        pass

    assert parse(Raw(GOOD.encode())).documents == parse(Text(GOOD)).documents


def generator():
    yield from ()


@pytest.mark.parametrize(("hooks", "message"), [
    (5, "'int' object is not an instance of 'Sequence'"),
    (generator(), "'generator' object is not an instance of 'Sequence'"),
    ({}, "'dict' object is not an instance of 'Sequence'"),
    ({print}, "'set' object is not an instance of 'Sequence'"),
])
def test_hooks_must_be_a_sequence(hooks, message):
    with pytest.raises(TypeError) as caught:
        parse(GOOD, hooks)
    assert str(caught.value) == message
    assert caught.value.__notes__ == ["while processing 'hooks'"]


def test_str_is_not_a_list_of_hooks():
    with pytest.raises(TypeError) as caught:
        parse(GOOD, "hook")
    assert "'str'" in str(caught.value) and "hooks" in str(caught.value)
    assert caught.value.__notes__ == ["while processing 'hooks'"]


def test_hooks_are_read_before_statement():
    with pytest.raises(TypeError) as caught:
        parse(5, "hook")
    assert caught.value.__notes__ == ["while processing 'hooks'"]


class Hooks(collections.abc.Sequence):
    """A sequence whose length or iteration can be made to fail."""

    def __init__(self, items, bad_len=False, bad_iter=False):
        self.items, self.bad_len, self.bad_iter = items, bad_len, bad_iter

    def __len__(self):
        if self.bad_len:
            raise RuntimeError("no length")
        return len(self.items)

    def __getitem__(self, i):
        if self.bad_iter:
            raise ValueError("cannot read hooks")
        return self.items[i]


def test_failing_length_only_loses_the_reservation():
    seen = []
    parse(GOOD, Hooks([lambda t, a, h: seen.append(t)], bad_len=True))
    assert seen == [kalvorn_py.SectionType.Account, kalvorn_py.SectionType.Document]


def test_failing_iteration_keeps_its_exception_with_note():
    with pytest.raises(ValueError) as caught:
        parse(GOOD, Hooks([print], bad_iter=True))
    assert str(caught.value) == "cannot read hooks"
    assert caught.value.__notes__ == ["while processing 'hooks'"]


def test_bytes_as_hooks_is_a_sequence_of_integers():
    with pytest.raises(kalvorn_py.SyntaxError) as caught:
        parse(GOOD, b"\x01")
    assert str(caught.value).startswith("Hook error: TypeError: ")


# ---- failures ----------------------------------------------------------------

@pytest.mark.parametrize("text", [b"", "", b" \t\r\n\f ", "\n\n"])
def test_empty_input(text):
    with pytest.raises(kalvorn_py.EmptyInputError) as caught:
        parse(text)
    assert str(caught.value) == "Input is empty"
    assert not hasattr(caught.value, "detail")


@pytest.mark.parametrize("text", [b"hello world", "Выписка\nКонецФайла", b"\xff\xfe\x00"])
def test_not_a_statement(text):
    with pytest.raises(kalvorn_py.NotStatementError) as caught:
        parse(text)
    assert str(caught.value) == "Input is not a 1C statement"
    assert not hasattr(caught.value, "detail")


def test_unfinished():
    with pytest.raises(kalvorn_py.UnfinishedError) as caught:
        parse(statement(account(), end=False))
    assert str(caught.value) == "Statement is not finished"
    assert not hasattr(caught.value, "detail")


def syntax_cases():
    after_header = statement(header=HEADER + ["КонецФайла"], end=False)
    yield (after_header, "Unexpected section 'КонецФайла' in context 'header'",
           kalvorn_py.UnexpectedSection, {"found": "КонецФайла", "context": "header"}, "КонецФайла")

    in_document = statement(document()[:3] + account() + document()[3:])
    yield (in_document, "Unexpected section 'СекцияРасчСчет' in context 'document'",
           kalvorn_py.UnexpectedSection, {"found": "СекцияРасчСчет", "context": "document"}, "СекцияРасчСчет")

    finished = statement(account()) + "СекцияДокумент=Платежное поручение\r\n"
    yield (finished, "Unexpected section 'СекцияДокумент=Платежное поручение' in context 'finished'",
           kalvorn_py.UnexpectedSection,
           {"found": "СекцияДокумент=Платежное поручение", "context": "finished"},
           "СекцияДокумент=Платежное поручение")

    between = statement(account(), ["Ключ = Значение с 'кавычками'"], document())
    yield (between, "Unexpected attribute 'Ключ' = 'Значение с 'кавычками''",
           kalvorn_py.UnexpectedAttribute, {"key": "Ключ", "value": "Значение с 'кавычками'"},
           "Ключ = Значение с 'кавычками'")

    garbage = statement(account()[:2] + ["просто строка"] + account()[2:])
    yield (garbage, "Unrecognized line: 'просто строка'",
           kalvorn_py.UnrecognizedLine, {"line": "просто строка"}, "просто строка")

    no_number = statement(account(РасчСчет=None))
    yield (no_number, "Missing field 'РасчСчет' in context 'account'",
           kalvorn_py.MissingField, {"field": "РасчСчет", "context": "account"}, "КонецРасчСчет")

    bad_date = statement(account(ДатаНачала="x.01.2024"))
    yield (bad_date, "Account parse error: input contains invalid characters",
           kalvorn_py.AccountParseError, {"message": "input contains invalid characters"}, "КонецРасчСчет")


@pytest.mark.parametrize(("text", "message", "detail_class", "detail_fields", "line"),
                         [pytest.param(*case, id=case[2].__name__ + "-" + case[4]) for case in syntax_cases()])
def test_syntax_errors_carry_their_detail(text, message, detail_class, detail_fields, line):
    with pytest.raises(kalvorn_py.SyntaxError) as caught:
        parse(text)
    error = caught.value
    assert error.args == (message,)
    detail = error.detail
    assert type(detail) is detail_class
    assert detail.lineno == line_number(text, line)
    for name, value in detail_fields.items():
        assert getattr(detail, name) == value
    assert error.__cause__ is None and error.__context__ is None


def test_hook_error_detail_has_the_text_without_prefix():
    text = statement(account())

    def hook(section_type, attrs, header):
        raise ValueError("плохо")

    with pytest.raises(kalvorn_py.SyntaxError) as caught:
        parse(text, [hook])
    error = caught.value
    assert str(error) == "Hook error: ValueError: плохо"
    assert type(error.detail) is kalvorn_py.HookError
    assert error.detail.message == "ValueError: плохо"
    assert error.detail.lineno == line_number(text, "КонецРасчСчет")
    assert error.__cause__ is None and error.__context__ is None


# ---- encodings ---------------------------------------------------------------

def test_windows_1251_input():
    text = statement(account(), document())
    from_cp1251 = parse(text.encode("cp1251"))
    from_utf8 = parse(text.encode("utf-8"))
    assert from_cp1251.encoding == "cp1251"
    assert from_utf8.encoding == "utf-8"
    assert parse(text).encoding == "utf-8"
    assert from_cp1251.header == from_utf8.header
    assert from_cp1251.documents == from_utf8.documents
    assert from_cp1251.accounts == from_utf8.accounts
    assert from_cp1251.documents[0].purpose == "Оплата по счёту №5"


@pytest.mark.parametrize(("prefix", "codec", "encoding"), [
    (codecs.BOM_UTF8, "utf-8", "utf-8"),
    (codecs.BOM_UTF16_LE, "utf-16-le", "cp1251"),
    (codecs.BOM_UTF16_BE, "utf-16-be", "cp1251"),
])
def test_byte_order_marks(prefix, codec, encoding):
    text = statement(account(), document())
    result = parse(prefix + text.encode(codec))
    assert result.encoding == encoding
    assert result.documents == parse(text).documents
    assert result.header == parse(text).header


def test_line_feeds_alone_and_crlf_read_alike():
    assert parse(statement(document(), eol="\n")).documents == parse(statement(document())).documents


def test_same_statement_in_two_encodings(samples):
    cp1251 = parse((samples / "kilylabs-one_day-cp1251.txt").read_bytes())
    utf8 = parse((samples / "kilylabs-one_day-utf8.txt").read_bytes())
    assert (cp1251.encoding, utf8.encoding) == ("cp1251", "utf-8")
    assert cp1251.documents == utf8.documents
    assert cp1251.accounts == utf8.accounts
