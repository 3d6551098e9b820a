"""Builders of small statements for the tests."""

HEADER = [
    "1CClientBankExchange",
    "ВерсияФормата=1.03",
    "Кодировка=Windows",
    "Отправитель=Бухгалтерия",
    "ДатаНачала=01.01.2024",
    "ДатаКонца=31.01.2024",
    "РасчСчет=40702810000000000001",
]

ACCOUNT_FIELDS = {
    "ДатаНачала": "01.01.2024",
    "ДатаКонца": "31.01.2024",
    "РасчСчет": "40702810000000000001",
    "НачальныйОстаток": "1000.00",
    "ВсегоПоступило": "500.00",
    "ВсегоСписано": "200.00",
    "КонечныйОстаток": "1300.00",
}

DOCUMENT_FIELDS = {
    "Номер": "17",
    "Дата": "15.01.2024",
    "Сумма": "250.50",
    "ПлательщикСчет": "40702810000000000001",
    "ПлательщикИНН": "7701000001",
    "Плательщик": 'ООО "Ромашка"',
    "ПлательщикБИК": "044525000",
    "ПлательщикБанк1": "ПАО Банк",
    "ПолучательСчет": "40702810000000000002",
    "ПолучательИНН": "7702000002",
    "Получатель": "ИП Иванов",
    "ПолучательБИК": "044525001",
    "ПолучательБанк1": "АО Другой банк",
    "НазначениеПлатежа": "Оплата по счёту №5",
}


def account(**changes):
    """An account section; a change of None drops the key."""
    return _section(["СекцияРасчСчет"], ACCOUNT_FIELDS, changes, "КонецРасчСчет")


def document(kind="Платежное поручение", **changes):
    """A document section; a change of None drops the key."""
    return _section([f"СекцияДокумент={kind}"], DOCUMENT_FIELDS, changes, "КонецДокумента")


def _section(opening, fields, changes, closing):
    merged = {**fields, **changes}
    return opening + [f"{k}={v}" for k, v in merged.items() if v is not None] + [closing]


def statement(*sections, header=HEADER, end=True, eol="\r\n"):
    """The text of a statement made of the header, the sections and the end line."""
    lines = list(header)
    for section in sections:
        lines += section
    if end:
        lines.append("КонецФайла")
    return eol.join(lines) + eol


def line_number(text, line):
    """1-based number of the first line of `text` equal to `line`."""
    return text.replace("\r\n", "\n").split("\n").index(line) + 1
