"""What an import of the module shows: its names, docs and function object."""

import importlib.util

import kalvorn_py
from host import pypy_limitation
from statements import account, document, statement

ALL = [
    "Interval",
    "Account",
    "Document",
    "Statement",
    "SectionType",
    "UnexpectedSection",
    "UnexpectedAttribute",
    "UnrecognizedLine",
    "MissingField",
    "AccountParseError",
    "DocumentParseError",
    "HookError",
    "parse",
    "ParseError",
    "NotStatementError",
    "EmptyInputError",
    "UnfinishedError",
    "SyntaxError",
]

PARSE_DOC_LINES = [
    "parse(statement, hooks=None)",
    "--",
    "",
    "Парсит выписку 1CClientBankExchange из байтов или строки.",
    "",
    "# Аргументы",
    "",
    "* `statement` - Сырые байты или строка файла выписки (поддерживает кодировки CP1251 и UTF-8)",
    "* `hooks` - Опциональный список callable для модификации секций во время парсинга.",
    "  Сигнатура hook: `(section_type: SectionType, attrs: dict, header: dict) -> None`",
    "  - `section_type`: тип секции (`SectionType.Document` или `SectionType.Account`)",
    "  - attrs: словарь атрибутов секции (можно модифицировать)",
    "  - header: словарь заголовка выписки (только для чтения)",
    "",
    "# Возвращает",
    "",
    "Объект Statement с атрибутами:",
    '- encoding: "cp1251" или "utf-8"',
    "- header: словарь пар ключ-значение заголовка",
    "- accounts: словарь номер счёта -> объект Account",
    "- documents: список объектов Document",
    "- warnings: список кортежей (lineno, message)",
    "",
    "# Ошибки",
    "",
    "* `NotStatementError` - Если входные данные не являются выпиской 1C",
    "* `EmptyInputError` - Если входные данные пусты",
    "* `UnfinishedError` - Если выписка не завершена корректно",
    "* `SyntaxError` - Если в выписке синтаксическая ошибка (включая ошибки hooks)",
    "* `ParseError` - Для прочих ошибок парсинга",
]


def test_all_lists_the_eighteen_names_in_order():
    assert kalvorn_py.__all__ == ALL
    for name in ALL:
        assert hasattr(kalvorn_py, name)


def test_module_doc_is_the_empty_string():
    assert kalvorn_py.__doc__ == ""


def test_parse_docstring_and_signature():
    full = "\n".join(PARSE_DOC_LINES)
    assert len(full) == 1128
    assert len(full.encode()) == 1647
    # The host splits the signature block off the docstring.
    assert kalvorn_py.parse.__text_signature__ == "(statement, hooks=None)"
    assert kalvorn_py.parse.__doc__ == "\n".join(PARSE_DOC_LINES[3:])


def test_parse_function_object():
    parse = kalvorn_py.parse
    assert parse.__name__ == "parse"
    assert parse.__qualname__ == "parse"
    assert parse.__module__ == "kalvorn_py"


@pypy_limitation("functions of C modules have no __self__")
def test_parse_is_bound_to_its_module():
    assert kalvorn_py.parse.__self__ is kalvorn_py


def test_section_type_members_exist_after_import():
    assert repr(kalvorn_py.SectionType.Document) == "SectionType.Document"
    assert repr(kalvorn_py.SectionType.Account) == "SectionType.Account"


def test_second_module_object_shares_classes_but_not_parse():
    found = importlib.util.find_spec("kalvorn_py")
    other = importlib.util.module_from_spec(found)
    found.loader.exec_module(other)
    assert other is not kalvorn_py
    assert other.__all__ == ALL
    for name in ALL:
        if name == "parse":
            assert other.parse is not kalvorn_py.parse
            assert getattr(other.parse, "__self__", other) is other  # absent under PyPy
        else:
            assert getattr(other, name) is getattr(kalvorn_py, name)


def test_results_are_instances_of_the_module_classes():
    result = kalvorn_py.parse(statement(account(), document()))
    assert type(result) is kalvorn_py.Statement
    assert type(result.documents[0]) is kalvorn_py.Document
    account_ = next(iter(result.accounts.values()))
    assert type(account_) is kalvorn_py.Account
    assert type(account_.intervals[0]) is kalvorn_py.Interval
