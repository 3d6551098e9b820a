"""The result objects: what parse gives back and how it behaves."""

import pytest

import kalvorn_py
from statements import HEADER, account, document, line_number, statement
from test_properties import DOCUMENT_ATTRS, DOCUMENT_FIELDS

parse = kalvorn_py.parse


@pytest.fixture
def result():
    return parse(statement(account(), document(), document(Номер="18")))


def test_statement_containers_are_the_same_objects_on_every_read(result):
    for name in ("header", "accounts", "documents", "warnings"):
        assert getattr(result, name) is getattr(result, name)
    assert result.encoding == "utf-8"
    assert result.encoding == result.encoding


def test_statement_repr_keeps_the_counts_of_the_conversion(result):
    expected = 'Statement(encoding="utf-8", documents=[...2], warnings=[...0])'
    assert repr(result) == expected
    result.documents.append(result.documents[0])
    result.warnings.append((1, "x"))
    assert len(result.documents) == 3
    assert repr(result) == expected
    # Changes to the containers persist.
    assert len(result.documents) == 3


def test_statement_identity_equality_and_hash():
    text = statement(document())
    first, second = parse(text), parse(text)
    assert first != second
    assert first == first
    assert hash(first) == hash(first)
    assert first.documents == second.documents
    assert first.header == second.header


def test_header_keeps_line_order():
    result = parse(statement(document()))
    assert list(result.header) == [line.split("=")[0] for line in HEADER[1:]]
    assert result.header["Отправитель"] == "Бухгалтерия"


def test_statement_without_sections_content():
    result = parse(statement(document(Номер=None)))
    assert result.accounts == {}
    assert result.documents == []
    assert repr(result) == 'Statement(encoding="utf-8", documents=[...0], warnings=[...1])'


def test_account_number_and_sorted_intervals():
    later = account(ДатаНачала="01.02.2024", ДатаКонца=None, НачальныйОстаток="0.00", КонечныйОстаток="25.0",
                    ВсегоПоступило=None, ВсегоСписано=None)
    result = parse(statement(later, account()))
    (number, acc), = result.accounts.items()
    assert acc.number == number == "40702810000000000001"
    assert repr(acc) == 'Account(number="40702810000000000001", intervals=[...2])'
    first, second = acc.intervals
    assert (first.date_start, first.date_end) == ("2024-01-01", "2024-01-31")
    assert (first.start_amount, first.end_amount) == ("1000.00", "1300.00")
    assert (first.total_income, first.total_expense) == ("500.00", "200.00")
    assert (second.date_start, second.date_end) == ("2024-02-01", None)
    assert (second.start_amount, second.end_amount) == ("0.00", "25.0")
    assert (second.total_income, second.total_expense) == (None, None)
    assert repr(first) == ('Interval(date_start="2024-01-01", date_end=Some("2024-01-31"), '
                           'start_amount="1000.00", end_amount=Some("1300.00"))')
    assert repr(second) == 'Interval(date_start="2024-02-01", date_end=None, start_amount="0.00", end_amount=Some("25.0"))'


def test_intervals_are_new_on_every_read(result):
    acc = result.accounts["40702810000000000001"]
    first, second = acc.intervals, acc.intervals
    assert first is not second
    assert first == second
    assert first[0] is not second[0]
    first.clear()
    assert len(second) == 1
    assert len(acc.intervals) == 1


def test_empty_account_number():
    result = parse(statement(account(РасчСчет="")))
    assert list(result.accounts) == [""]
    assert result.accounts[""].number == ""


@pytest.mark.parametrize(("left", "right", "equal"), [
    ({}, {}, True),
    ({"КонечныйОстаток": "1.0"}, {"КонечныйОстаток": "1.00"}, False),
    ({"ДатаКонца": None}, {}, False),
])
def test_interval_and_account_equality_is_textual(left, right, equal):
    a = parse(statement(account(**left))).accounts["40702810000000000001"]
    b = parse(statement(account(**right))).accounts["40702810000000000001"]
    assert (a.intervals[0] == b.intervals[0]) is equal
    assert (a.intervals[0] != b.intervals[0]) is not equal
    assert (a == b) is equal


def test_present_empty_text_differs_from_absent():
    empty = parse(statement(document(Плательщик=""))).documents[0]
    absent = parse(statement(document(Плательщик=None))).documents[0]
    assert empty.counterparty == ""
    assert absent.counterparty is None
    assert empty != absent


@pytest.mark.parametrize("name", ["Document", "Interval", "Account"])
def test_comparison_with_other_types_and_ordering(name):
    result = parse(statement(account(), document()))
    acc = result.accounts["40702810000000000001"]
    obj = {"Document": result.documents[0], "Interval": acc.intervals[0], "Account": acc}[name]
    assert (obj == 1) is False
    assert (obj != 1) is True
    assert obj.__eq__(1) is NotImplemented
    assert obj.__lt__(obj) is NotImplemented
    with pytest.raises(TypeError):
        obj < obj  # noqa: B015
    with pytest.raises(TypeError):
        hash(obj)
    with pytest.raises(TypeError):
        {obj}


def test_document_fields():
    doc = parse(statement(document(ДатаСписано="16.01.2024", ПоказательДаты="01.02.2024",
                                   СрокПлатежа="20.01.2024"))).documents[0]
    assert doc.doc_number == "17"
    assert doc.doc_type == "Платежное поручение"
    assert doc.doc_date == "2024-01-15"
    assert doc.amount == "250.50"
    assert doc.counterparty == 'ООО "Ромашка"'
    assert doc.payee_bank1 == "АО Другой банк"
    assert doc.purpose == "Оплата по счёту №5"
    assert doc.outcome_date == "2024-01-16"
    assert doc.income_date is None
    # Texts that look like dates stay as they were written.
    assert doc.tax_date == "01.02.2024"
    assert doc.payment_deadline == "20.01.2024"
    assert doc.kbk is None
    assert repr(doc) == 'Document(doc_number="17", doc_type="Платежное поручение", doc_date="2024-01-15", amount="250.50")'


def test_texts_of_many_documents_read_back_in_any_order():
    # Texts repeated from document to document among ones seen once, each
    # read many times over, in every order.
    sections, want = [], []
    for i in range(4500):
        payee_1 = "" if i % 3 == 0 else None if i % 3 == 1 else f"Получатель {i % 11}"
        sections.append(document(Номер=str(i), Плательщик=f"ООО «Ромашка {i % 7}»", Получатель1=payee_1,
                                 НазначениеПлатежа=f"Оплата по счёту №{i // 2}", Сумма=f"{i % 50}.{i % 100:02d}",
                                 Дата=f"{1 + i % 28:02d}.01.2024"))
        want.append({"doc_number": str(i), "counterparty": f"ООО «Ромашка {i % 7}»", "payee_1": payee_1,
                     "purpose": f"Оплата по счёту №{i // 2}", "amount": f"{i % 50}.{i % 100:02d}",
                     "doc_date": f"2024-01-{1 + i % 28:02d}", "payee": "ИП Иванов", "kbk": None})
    documents = parse(statement(*sections)).documents
    for order in (range(len(want)), reversed(range(len(want))), range(len(want))):
        for i in order:
            got = {name: getattr(documents[i], name) for name in want[i]}
            assert got == want[i]
            assert all(type(v) is str for k, v in got.items() if want[i][k] is not None)


# Only texts of two characters or more: the host itself hands out one
# shared object for "" and for some one-character texts (CPython for every
# one below U+0100), whoever makes them.
@pytest.mark.parametrize("text", ["17", "é!", "ООО «Ромашка»", "𝄞 ноты"], ids=repr)
def test_every_read_of_a_text_gives_a_new_str(text):
    fields = {key: text for _, key, kind in DOCUMENT_FIELDS if kind in ("text", "opt")}
    fields.pop("СекцияДокумент")
    same = document(kind=text, ДатаСписано="16.01.2024", ДатаПоступило="16.01.2024", **fields)
    documents = parse(statement(same, same)).documents
    reads = [getattr(d, name) for d in documents for name in DOCUMENT_ATTRS for _ in range(2)]
    assert all(type(r) is str for r in reads)
    texts = [name for name, _, kind in DOCUMENT_FIELDS if kind in ("text", "opt")]
    assert all(getattr(d, name) == text for d in documents for name in texts)
    # Two reads of one attribute, the same text in two fields, and the same
    # field of two equal documents: equal objects, never one object.
    assert len({id(r) for r in reads}) == len(reads)
    first, second = documents
    for name in DOCUMENT_ATTRS:
        assert getattr(first, name) == getattr(first, name) == getattr(second, name)
        assert getattr(first, name) is not getattr(first, name)
        assert getattr(first, name) is not getattr(second, name)
    assert first.counterparty_bic is not first.payee_bic


def ascii_then(char, size):
    """A text of `size` UTF-8 bytes: ASCII, then `char` last."""
    return "x" * (size - len(char.encode())) + char


SHORT_TEXTS = [
    "", "40702810", "é", "1\u00a02", "ёлка", "Оплата №5 — 100\u00a0руб.", "a\u00ffb", "\u0100", "中文 text",
    "\uffff", "\ue000x", "😀", "счёт 😀 中", "\u07ff\u0800",
]
# One largest character of each width the host stores, and each length of
# its UTF-8 form.
LARGEST = {"latin-1": "é", "two-byte": "ж", "three-byte": "中", "astral": "😀"}
# Texts of up to 256 bytes are decoded on the stack, longer ones written in
# place. Up to 1,024 bytes of mostly ASCII hold more code points than that
# stack has room for.
LONG_TEXTS = [
    (f"{name}-{how}-{len(text.encode())}B", text)
    for name, char in LARGEST.items()
    for how, text in [
        *(("last-of", ascii_then(char, size)) for size in (255, 256, 257, 1024)),
        *(("only", char * (size // len(char.encode()))) for size in (256, 260)),
    ]
]


@pytest.mark.parametrize(("text", "encoding"), [
    *(pytest.param(text, encoding, id=f"{encoding}-{text!r}")
      for encoding in ("utf-8", "utf-16") for text in SHORT_TEXTS),
    # How a text is written does not depend on the input's encoding (and a
    # statement of mostly Latin-1 letters is no plausible UTF-16).
    *(pytest.param(text, "utf-8", id=f"utf-8-{name}") for name, text in LONG_TEXTS),
])
def test_texts_come_back_as_written(text, encoding):
    data = statement(document(Плательщик=text, НазначениеПлатежа=text * 3), eol="\n")
    data = data.encode(encoding)
    doc = parse(data).documents[0]
    # Equal only if made in the host's canonical form, whatever the way.
    assert (doc.counterparty, doc.purpose) == (text, text * 3)
    assert len(doc.counterparty) == len(text) and max(doc.counterparty, default="") == max(text, default="")


@pytest.mark.parametrize(("written", "shown"), [
    ("1e3", "1000"),
    ("+1_000.50", "1000.50"),
    (".5", "0.5"),
    ("0", "0"),
    ("0.00", "0.00"),
    ("-1.5", "-1.5"),
    ("-0.001", "-0.001"),
    ("1.00000", "1.00000"),
    ("79228162514264337593543950335", "79228162514264337593543950335"),
])
def test_amount_text(written, shown):
    assert parse(statement(document(Сумма=written))).documents[0].amount == shown


@pytest.mark.parametrize(("written", "shown"), [
    ("1.2.2024", "2024-02-01"),
    ("29.02.2024", "2024-02-29"),
    ("01.01.0009", "0009-01-01"),
    ("01.01.0000", "0000-01-01"),
])
def test_date_text(written, shown):
    assert parse(statement(document(Дата=written))).documents[0].doc_date == shown


def test_warnings_are_line_and_message_tuples():
    text = statement(document(Номер=None), document(), document(Дата="32.01.2024"))
    result = parse(text)
    ends = [i + 1 for i, line in enumerate(text.split("\r\n")) if line == "КонецДокумента"]
    assert result.warnings == [(ends[0], "missing field `Номер`"), (ends[2], "input is out of range")]
    assert all(type(lineno) is int and type(message) is str for lineno, message in result.warnings)
    assert len(result.documents) == 1
    assert ends[0] == line_number(text, "КонецДокумента")


def test_repr_escapes_texts():
    tricky = 'a"b\\c\td\ne\u00a0f\u0301\'Ж'

    def hook(section_type, attrs, header):
        attrs["Номер"] = tricky

    doc = parse(statement(document()), hooks=[hook]).documents[0]
    assert doc.doc_number == tricky
    assert repr(doc).startswith('Document(doc_number="a\\"b\\\\c\\td\\ne\\u{a0}f\\u{301}\'Ж", ')


@pytest.mark.parametrize(("left", "right", "equal"), [
    ({}, {}, True),
    ({"Сумма": "250.5"}, {"Сумма": "250.50"}, False),
    ({"Сумма": "-0.00"}, {"Сумма": "0.00"}, True),
    ({"ДатаСписано": "01.02.2024"}, {"ДатаСписано": "01.02.2024"}, True),
    ({"ДатаСписано": "01.02.2024"}, {}, False),
    ({"ДатаПоступило": "01.02.2024"}, {"ДатаСписано": "01.02.2024"}, False),
    ({"Дата": "16.01.2024"}, {}, False),
    ({"НазначениеПлатежа": "другое"}, {}, False),
])
def test_document_equality_is_textual(left, right, equal):
    a = parse(statement(document(**left))).documents[0]
    b = parse(statement(document(**right))).documents[0]
    assert (a == b) is equal
    assert (a != b) is not equal
    assert ((a.doc_date, a.amount, a.outcome_date, a.income_date) ==
            (b.doc_date, b.amount, b.outcome_date, b.income_date)) is (equal or "НазначениеПлатежа" in left)
