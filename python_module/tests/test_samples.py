"""Real statements written by others: each gives the outcome its contents call for.

The outcomes were worked out by reading each file: its encoding, its sections,
and the line of its first fault.
"""

import pytest

import kalvorn_py
from kalvorn_py import parse

# file: (encoding, accounts, documents, warnings)
PARSED = {
    "andrey9129-kl_to_1c.txt": ("cp1251", 1, 14, 0),
    "condo-1CClientBankExchange.txt": ("utf-8", 1, 4, 0),
    "dmdv-1c_format_demo.txt": ("cp1251", 1, 2, 0),
    "dronm-kl_to_1c.txt": ("cp1251", 1, 3, 0),
    "kilylabs-one_day-cp1251.txt": ("cp1251", 1, 13, 0),
    "kilylabs-one_day-utf8.txt": ("utf-8", 1, 13, 0),
    "odoo-ru-kl_to_1c.txt": ("cp1251", 1, 1, 0),
    "unact-test.txt": ("utf-8", 2, 6, 0),
    "xini1-initial.txt": ("utf-8", 1, 1, 0),
    "xini1-sample1.txt": ("utf-8", 2, 2, 0),
    "xini1-sample2.txt": ("utf-8", 0, 1, 0),
    "xini1-sample5.txt": ("utf-8", 0, 6, 0),
    "zharikovpro-documents.txt": ("cp1251", 1, 2, 0),
}

MISSING_START = "missing field `ДатаНачала`"

# file: (exception, message, detail class or None, detail fields)
FAILED = {
    # The first line is a document section.
    "bolshakov-kl_to_1c-headless.txt": (kalvorn_py.NotStatementError, "Input is not a 1C statement", None, {}),
    # No "КонецФайла": the text stops after an account section, after the
    # header, after an account section.
    "condo-1CClientBankExchange-Invalid.txt": (kalvorn_py.UnfinishedError, "Statement is not finished", None, {}),
    "zharikovpro-general.txt": (kalvorn_py.UnfinishedError, "Statement is not finished", None, {}),
    "zharikovpro-remainings.txt": (kalvorn_py.UnfinishedError, "Statement is not finished", None, {}),
    # A line with no "=" between two document sections.
    "bolshakov-kl_to_1c123.txt": (kalvorn_py.SyntaxError, "Unrecognized line: '\"Левая строка\"'",
                                  kalvorn_py.UnrecognizedLine, {"lineno": 59, "line": '"Левая строка"'}),
    # A document section opened without "=".
    "dronm-to_bank.txt": (kalvorn_py.SyntaxError, "Unrecognized line: 'СекцияДокумент'",
                          kalvorn_py.UnrecognizedLine, {"lineno": 10, "line": "СекцияДокумент"}),
    # Account sections with no start date: Latin keys only, or no keys at all.
    "nikolayill-example.txt": (kalvorn_py.SyntaxError, "Account parse error: " + MISSING_START,
                               kalvorn_py.AccountParseError, {"lineno": 7, "message": MISSING_START}),
    "nikolayill-example1.txt": (kalvorn_py.SyntaxError, "Account parse error: " + MISSING_START,
                                kalvorn_py.AccountParseError, {"lineno": 3, "message": MISSING_START}),
    # "КонецФайла" straight after the header.
    "odoo-ru-min-example.txt": (kalvorn_py.SyntaxError, "Unexpected section 'КонецФайла' in context 'header'",
                                kalvorn_py.UnexpectedSection,
                                {"lineno": 3, "found": "КонецФайла", "context": "header"}),
    # A header line after the account section.
    "oca-1cCBE_exaple.txt": (kalvorn_py.SyntaxError, "Unexpected attribute 'Документ' = 'Платежное поручение'",
                             kalvorn_py.UnexpectedAttribute,
                             {"lineno": 20, "key": "Документ", "value": "Платежное поручение"}),
}


def test_the_tables_name_every_sample(samples):
    assert sorted(p.name for p in samples.glob("*.txt")) == sorted([*PARSED, *FAILED])


@pytest.mark.parametrize(("name", "expected"), PARSED.items())
def test_sample_parses(samples, name, expected):
    result = parse((samples / name).read_bytes())
    assert (result.encoding, len(result.accounts), len(result.documents), len(result.warnings)) == expected


@pytest.mark.parametrize(("name", "expected"), FAILED.items())
def test_sample_fails(samples, name, expected):
    exception, message, detail_class, fields = expected
    with pytest.raises(kalvorn_py.ParseError) as caught:
        parse((samples / name).read_bytes())
    assert type(caught.value) is exception
    assert str(caught.value) == message
    if detail_class is None:
        assert not hasattr(caught.value, "detail")
        return
    detail = caught.value.detail
    assert type(detail) is detail_class
    assert {field: getattr(detail, field) for field in fields} == fields
