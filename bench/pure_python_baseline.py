"""A minimal pure-Python reader of the same exchange format, as a yardstick.

It does what any Python reader of these files must do and nothing more:
decode (UTF-8, else windows-1251), split into lines, collect key=value
pairs per section, and make one object per document with the same 53
attributes as kalvorn_py.Document (None for an absent field). Dates and
amounts stay the texts that were read; nothing is validated beyond the
required keys. The benchmarks time it beside kalvorn_py.parse.

    parse(data: bytes) -> BaselineStatement
"""

from __future__ import annotations

# Section key -> attribute name, the 53 document fields.
DOCUMENT_KEYS = {
    "Номер": "doc_number", "СекцияДокумент": "doc_type", "ВидОплаты": "payment_type", "Дата": "doc_date",
    "НазначениеПлатежа": "purpose", "Очередность": "ordering", "Сумма": "amount",
    "ПлательщикИНН": "counterparty_inn", "ПлательщикКПП": "counterparty_kpp", "ПлательщикБИК": "counterparty_bic",
    "ПлательщикБанк1": "counterparty_bank1", "ПлательщикСчет": "counterparty_account",
    "Плательщик": "counterparty", "Плательщик1": "counterparty_1", "ДатаСписано": "outcome_date",
    "ПлательщикРасчСчет": "counterparty_ras_account", "ПлательщикКорсчет": "counterparty_cor_account",
    "ПолучательИНН": "payee_inn", "Получатель": "payee", "ПолучательСчет": "payee_account",
    "ПолучательКПП": "payee_kpp", "ПолучательБИК": "payee_bic", "ПолучательБанк1": "payee_bank1",
    "ПолучательРасчСчет": "payee_ras_account", "ПолучательКорсчет": "payee_cor_account",
    "ДатаПоступило": "income_date", "Плательщик2": "counterparty_2", "Плательщик3": "counterparty_3",
    "Плательщик4": "counterparty_4", "ПлательщикБанк2": "counterparty_bank2", "Получатель1": "payee_1",
    "Получатель2": "payee_2", "Получатель3": "payee_3", "Получатель4": "payee_4",
    "ПолучательБанк2": "payee_bank2", "ВидПлатежа": "payment_kind", "СрокПлатежа": "payment_deadline",
    "Код": "uin", "КодНазПлатежа": "purpose_code", "НазначениеПлатежа1": "purpose_1",
    "НазначениеПлатежа2": "purpose_2", "НазначениеПлатежа3": "purpose_3", "НазначениеПлатежа4": "purpose_4",
    "НазначениеПлатежа5": "purpose_5", "НазначениеПлатежа6": "purpose_6",
    "СтатусСоставителя": "compiler_status", "ПоказательКБК": "kbk", "ОКАТО": "okato",
    "ПоказательОснования": "tax_basis", "ПоказательПериода": "tax_period", "ПоказательНомера": "tax_number",
    "ПоказательДаты": "tax_date", "ПоказательТипа": "tax_type",
}
REQUIRED_KEYS = (
    "Номер", "СекцияДокумент", "Дата", "НазначениеПлатежа", "Сумма", "ПлательщикИНН", "ПлательщикБИК",
    "ПлательщикБанк1", "ПлательщикСчет", "ПолучательИНН", "ПолучательСчет", "ПолучательБИК", "ПолучательБанк1",
)
ATTRIBUTES = tuple(DOCUMENT_KEYS.values())
assert len(ATTRIBUTES) == 53


class BaselineDocument:
    __slots__ = ATTRIBUTES

    def __init__(self, fields: dict):
        get = fields.get
        for key, name in DOCUMENT_KEYS.items():
            setattr(self, name, get(key))


class BaselineStatement:
    __slots__ = ("encoding", "header", "accounts", "documents", "warnings")

    def __init__(self, encoding, header, accounts, documents, warnings):
        self.encoding = encoding
        self.header = header
        self.accounts = accounts
        self.documents = documents
        self.warnings = warnings


def parse(data: bytes) -> BaselineStatement:
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    try:
        text, encoding = data.decode("utf-8"), "utf-8"
    except UnicodeDecodeError:
        text, encoding = data.decode("cp1251"), "cp1251"
    lines = text.splitlines()
    if not lines or lines[0].strip() != "1CClientBankExchange":
        raise ValueError("not a client-bank exchange file")

    header: dict = {}
    accounts: dict = {}
    documents: list = []
    warnings: list = []
    section = None  # None: header; else the dict of the open section
    in_document = False
    for lineno, raw in enumerate(lines[1:], 2):
        line = raw.strip()
        if not line:
            continue
        if section is None:
            if line == "СекцияРасчСчет":
                section, in_document = {}, False
                continue
            if line.startswith("СекцияДокумент="):
                section, in_document = {}, True
                section["СекцияДокумент"] = line[len("СекцияДокумент="):].strip()
                continue
            if line == "КонецФайла":
                break
            key, sep, value = line.partition("=")
            if not sep:
                raise ValueError(f"line {lineno}: not key=value")
            if not documents and not accounts and not warnings:
                header[key.strip()] = value.strip()
            continue
        if line == "КонецДокумента" and in_document:
            missing = [k for k in REQUIRED_KEYS if k not in section]
            if missing:
                warnings.append((lineno, f"missing field `{missing[0]}`"))
            else:
                documents.append(BaselineDocument(section))
            section = None
            continue
        if line == "КонецРасчСчет" and not in_document:
            accounts.setdefault(section.get("РасчСчет", ""), []).append(section)
            section = None
            continue
        key, sep, value = line.partition("=")
        if not sep:
            raise ValueError(f"line {lineno}: not key=value")
        section[key.strip()] = value.strip()
    return BaselineStatement(encoding, header, accounts, documents, warnings)
