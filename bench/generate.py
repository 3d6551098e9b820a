"""Deterministic generator of realistic client-bank exchange statements.

The same arguments always give the same bytes (a fixed seed and the
standard library only), so figures taken on different days compare.

As a module:   generate(documents, encoding) -> bytes
As a program:  python3 bench/generate.py --out DIR [--sizes 1000,10000,100000]
"""

from __future__ import annotations

import argparse
import datetime as _dt
import pathlib
import random
import sys

SIZES = (1_000, 10_000, 100_000)
# The encoding's name as Python knows it, and the line end real exports use.
ENCODINGS = {"cp1251": b"\r\n", "utf-8": b"\n"}
SEED = 20240201

_ORG_FORMS = ["ООО", "АО", "ПАО", "ЗАО", "ИП", "ФГУП", "МУП", "ГБУ"]
_ORG_WORDS = [
    "Ромашка", "Северный ветер", "Техностиль", "Уральские самоцветы", "Волга-Транс", "Стройинвест",
    "Медтехника", "Агрокомплекс", "Полимерпласт", "Сибирская нива", "Торговый дом Весна",
    "Электроснаб", "Балтийская логистика", "Красный Октябрь", "Кубань-Продукт", "Энергосервис",
    "Инженерные системы", "Лесопромышленная компания", "Гранит", "Альфа-Консалтинг", "Меридиан",
    "Центр бухгалтерских услуг", "Деловые линии", "Радуга", "Промавтоматика", "Фармацевт",
]
_SURNAMES = ["Иванов", "Петров", "Сидоров", "Кузнецов", "Смирнов", "Волков", "Соколов", "Лебедев"]
_NAMES = ["Иван", "Петр", "Алексей", "Сергей", "Дмитрий", "Андрей", "Николай", "Михаил"]
_PATRONYMICS = ["Иванович", "Петрович", "Алексеевич", "Сергеевич", "Дмитриевич", "Андреевич"]
_BANKS = [
    ("ПАО СБЕРБАНК", "г. Москва", "044525225", "30101810400000000225"),
    ('АО "АЛЬФА-БАНК"', "г. Москва", "044525593", "30101810200000000593"),
    ("БАНК ВТБ (ПАО)", "г. Москва", "044525187", "30101810700000000187"),
    ('АО "ТИНЬКОФФ БАНК"', "г. Москва", "044525974", "30101810145250000974"),
    ('ФИЛИАЛ "ЦЕНТРАЛЬНЫЙ" БАНКА ВТБ (ПАО)', "г. Москва", "044525411", "30101810145250000411"),
    ('УРАЛЬСКИЙ БАНК ПАО СБЕРБАНК', "г. Екатеринбург", "046577674", "30101810500000000674"),
    ('ПАО "БАНК "САНКТ-ПЕТЕРБУРГ"', "г. Санкт-Петербург", "044030790", "30101810900000000790"),
    ('ВОЛГО-ВЯТСКИЙ БАНК ПАО СБЕРБАНК', "г. Нижний Новгород", "042202603", "30101810900000000603"),
]
_PURPOSE_HEADS = [
    "Оплата по счету № {n} от {d} за поставку товара",
    "Оплата по договору № {n} от {d} за оказанные услуги",
    "Предоплата по счету № {n} от {d} за строительные материалы",
    "Возврат излишне перечисленных денежных средств по платежному поручению № {n} от {d}",
    "Перечисление заработной платы за {m} по реестру № {n}",
    "Арендная плата за нежилое помещение за {m} по договору № {n} от {d}",
    "Оплата транспортных услуг по акту № {n} от {d}",
    "Налог на доходы физических лиц за {m}",
    "Страховые взносы на обязательное пенсионное страхование за {m}",
    "Оплата коммунальных услуг за {m} по счету № {n}",
]
_PURPOSE_TAILS = [
    "Сумма {s} руб.",
    "В том числе НДС 20% - {v} рублей.",
    "НДС не облагается.",
    "Без налога (НДС).",
    "Согласно спецификации к договору поставки.",
    "Поставка в соответствии с заявкой покупателя и товарной накладной.",
    "Оплата производится в рамках исполнения государственного контракта.",
    "Просим провести платеж в текущем операционном дне.",
    "Расчеты по договору ведутся в рублях Российской Федерации.",
]
_MONTHS = ["январь", "февраль", "март", "апрель", "май", "июнь", "июль", "август", "сентябрь",
           "октябрь", "ноябрь", "декабрь"]
_DOC_KINDS = (["Платежное поручение"] * 20 + ["Банковский ордер"] * 2 + ["Мемориальный ордер"]
              + ["Платежное требование"] + ["Инкассовое поручение"])

# Optional keys in the order exports write them, with how often each one
# appears; the last group is not document fields at all, as in real files.
_OPTIONAL = [
    ("ВидОплаты", 0.95), ("Очередность", 0.9), ("ПлательщикКПП", 0.75), ("Плательщик", 0.95),
    ("Плательщик1", 0.8), ("ДатаСписано", 0.6), ("ПлательщикРасчСчет", 0.7), ("ПлательщикКорсчет", 0.8),
    ("Плательщик2", 0.5), ("ПлательщикБанк2", 0.85), ("Получатель", 0.95), ("Получатель1", 0.8),
    ("ПолучательКПП", 0.7), ("ПолучательРасчСчет", 0.7), ("ПолучательКорсчет", 0.8),
    ("ПолучательБанк2", 0.85), ("ДатаПоступило", 0.6), ("ВидПлатежа", 0.4), ("СрокПлатежа", 0.3),
    ("Код", 0.6), ("КодНазПлатежа", 0.2), ("НазначениеПлатежа1", 0.3), ("СтатусСоставителя", 0.5),
    ("ПоказательКБК", 0.5), ("ОКАТО", 0.5), ("ПоказательОснования", 0.5), ("ПоказательПериода", 0.5),
    ("ПоказательНомера", 0.5), ("ПоказательДаты", 0.5), ("ПоказательТипа", 0.3),
    ("СрокАкцепта", 0.3), ("ВидАккредитива", 0.15), ("УсловиеОплаты1", 0.15), ("ПлатежПоПредст", 0.1),
    ("КвитанцияДата", 0.2), ("КвитанцияВремя", 0.2), ("КвитанцияСодержание", 0.15),
]
_MIN_OPTIONAL, _MAX_OPTIONAL = 10, 25


class _Party:
    __slots__ = ("name", "inn", "kpp", "account", "bank")

    def __init__(self, rng: random.Random):
        form = rng.choice(_ORG_FORMS)
        if form == "ИП":
            self.name = f"ИП {rng.choice(_SURNAMES)} {rng.choice(_NAMES)} {rng.choice(_PATRONYMICS)}"
            self.inn = _digits(rng, 12)
            self.kpp = ""
        else:
            self.name = f'{form} "{rng.choice(_ORG_WORDS)}"'
            self.inn = _digits(rng, 10)
            self.kpp = _digits(rng, 9)
        self.account = "40702810" + _digits(rng, 12)
        self.bank = rng.choice(_BANKS)


def _digits(rng: random.Random, n: int) -> str:
    return "".join(rng.choice("0123456789") for _ in range(n))


def _date(d: _dt.date) -> str:
    return d.strftime("%d.%m.%Y")


def _amount(cents: int) -> str:
    return f"{cents // 100}.{cents % 100:02d}"


def _purpose(rng: random.Random, day: _dt.date, cents: int) -> str:
    """A purpose text of 40 to 210 characters."""
    target = rng.randint(40, 210)
    head = rng.choice(_PURPOSE_HEADS).format(
        n=rng.randint(1, 99999), d=_date(day - _dt.timedelta(days=rng.randint(0, 60))),
        m=f"{_MONTHS[(day.month - 2) % 12]} {day.year} г.")
    text = head + "."
    while len(text) < target:
        text += " " + rng.choice(_PURPOSE_TAILS).format(s=_amount(cents), v=_amount(cents // 6))
    if len(text) > target:
        cut = text.rfind(" ", 40, target + 1)
        text = text[:cut] if cut != -1 else text[:target].rstrip()
    return text.ljust(40, ".")


def _optional_value(rng: random.Random, key: str, payer: _Party, payee: _Party, day: _dt.date) -> str:
    if key == "ВидОплаты":
        return "01"
    if key == "Очередность":
        return rng.choice("53")
    if key == "ПлательщикКПП":
        return payer.kpp
    if key == "Плательщик":
        return f"ИНН {payer.inn} {payer.name}"
    if key == "Плательщик1":
        return payer.name
    if key in ("ДатаСписано", "ДатаПоступило"):
        return _date(day) if rng.random() < 0.8 else ""
    if key == "ПлательщикРасчСчет":
        return payer.account
    if key == "ПлательщикКорсчет":
        return payer.bank[3]
    if key in ("Плательщик2", "ПлательщикБанк2"):
        return payer.bank[1]
    if key == "Получатель":
        return f"ИНН {payee.inn} {payee.name}"
    if key == "Получатель1":
        return payee.name
    if key == "ПолучательКПП":
        return payee.kpp
    if key == "ПолучательРасчСчет":
        return payee.account
    if key == "ПолучательКорсчет":
        return payee.bank[3]
    if key == "ПолучательБанк2":
        return payee.bank[1]
    if key == "ВидПлатежа":
        return rng.choice(["электронно", "срочно", ""])
    if key == "СрокПлатежа":
        return _date(day + _dt.timedelta(days=rng.randint(0, 10)))
    if key == "Код":
        return rng.choice(["0", _digits(rng, 20)])
    if key == "КодНазПлатежа":
        return rng.choice(["1", "2", "3", "4", "5"])
    if key == "НазначениеПлатежа1":
        return "Без налога (НДС)"
    if key == "СтатусСоставителя":
        return rng.choice(["01", "02", "08", "13"])
    if key == "ПоказательКБК":
        return "182" + _digits(rng, 17)
    if key == "ОКАТО":
        return _digits(rng, 11)
    if key == "ПоказательОснования":
        return rng.choice(["ТП", "ЗД", "0"])
    if key == "ПоказательПериода":
        return f"МС.{day.month:02d}.{day.year}"
    if key == "ПоказательНомера":
        return "0"
    if key == "ПоказательДаты":
        return rng.choice(["0", _date(day)])
    if key == "ПоказательТипа":
        return "0"
    if key == "СрокАкцепта":
        return str(rng.randint(0, 10))
    if key == "ВидАккредитива":
        return "покрытый"
    if key == "УсловиеОплаты1":
        return "Оплата по предъявлении документов"
    if key == "ПлатежПоПредст":
        return "да"
    if key == "КвитанцияДата":
        return _date(day)
    if key == "КвитанцияВремя":
        return f"{rng.randint(8, 20):02d}:{rng.randint(0, 59):02d}:{rng.randint(0, 59):02d}"
    if key == "КвитанцияСодержание":
        return "Принят банком"
    raise KeyError(key)


def _document_lines(rng: random.Random, own: _Party, parties: list[_Party], day: _dt.date) -> list[str]:
    other = rng.choice(parties)
    outgoing = rng.random() < 0.5
    payer, payee = (own, other) if outgoing else (other, own)
    cents = rng.choice([rng.randint(100, 99_999), rng.randint(100_000, 9_999_999),
                        rng.randint(10_000_000, 2_000_000_000)])
    keys = [k for k, p in _OPTIONAL if rng.random() < p]
    wanted = rng.randint(_MIN_OPTIONAL, _MAX_OPTIONAL)
    if len(keys) > wanted:
        drop = set(rng.sample(range(len(keys)), len(keys) - wanted))
        keys = [k for i, k in enumerate(keys) if i not in drop]
    elif len(keys) < wanted:
        missing = [k for k, _ in _OPTIONAL if k not in keys]
        extra = set(rng.sample(missing, wanted - len(keys)))
        keys = [k for k, _ in _OPTIONAL if k in extra or k in keys]
    optional = {k: _optional_value(rng, k, payer, payee, day) for k in keys}

    lines = [
        f"СекцияДокумент={rng.choice(_DOC_KINDS)}",
        f"Номер={rng.randint(1, 999_999)}",
        f"Дата={_date(day)}",
        f"Сумма={_amount(cents)}",
    ]
    # Required and optional keys interleaved roughly as exports order them.
    order = [
        ("ПлательщикСчет", payer.account), ("ДатаСписано", None), ("Плательщик", None),
        ("ПлательщикИНН", payer.inn), ("ПлательщикКПП", None), ("Плательщик1", None),
        ("Плательщик2", None), ("ПлательщикРасчСчет", None), ("ПлательщикБанк1", payer.bank[0]),
        ("ПлательщикБанк2", None), ("ПлательщикБИК", payer.bank[2]), ("ПлательщикКорсчет", None),
        ("ПолучательСчет", payee.account), ("ДатаПоступило", None), ("Получатель", None),
        ("ПолучательИНН", payee.inn), ("ПолучательКПП", None), ("Получатель1", None),
        ("ПолучательРасчСчет", None), ("ПолучательБанк1", payee.bank[0]), ("ПолучательБанк2", None),
        ("ПолучательБИК", payee.bank[2]), ("ПолучательКорсчет", None), ("ВидПлатежа", None),
        ("ВидОплаты", None), ("Код", None), ("СрокПлатежа", None), ("Очередность", None),
        ("СтатусСоставителя", None), ("ПоказательКБК", None), ("ОКАТО", None),
        ("ПоказательОснования", None), ("ПоказательПериода", None), ("ПоказательНомера", None),
        ("ПоказательДаты", None), ("ПоказательТипа", None), ("КодНазПлатежа", None),
        ("НазначениеПлатежа", _purpose(rng, day, cents)), ("НазначениеПлатежа1", None),
        ("СрокАкцепта", None), ("ВидАккредитива", None), ("УсловиеОплаты1", None),
        ("ПлатежПоПредст", None), ("КвитанцияДата", None), ("КвитанцияВремя", None),
        ("КвитанцияСодержание", None),
    ]
    for key, value in order:
        if value is not None:
            lines.append(f"{key}={value}")
        elif key in optional:
            lines.append(f"{key}={optional[key]}")
    lines.append("КонецДокумента")
    return lines


def _account_lines(rng: random.Random, account: str, start: _dt.date, end: _dt.date, balance: int) -> tuple[list[str], int]:
    income = rng.randint(0, 50_000_000_00)
    expense = rng.randint(0, min(balance + income, 50_000_000_00))
    closing = balance + income - expense
    return [
        "СекцияРасчСчет",
        f"ДатаНачала={_date(start)}",
        f"ДатаКонца={_date(end)}",
        f"РасчСчет={account}",
        f"НачальныйОстаток={_amount(balance)}",
        f"ВсегоПоступило={_amount(income)}",
        f"ВсегоСписано={_amount(expense)}",
        f"КонечныйОстаток={_amount(closing)}",
        "КонецРасчСчет",
    ], closing


def generate(documents: int, encoding: str = "utf-8", seed: int = SEED) -> bytes:
    """A statement of `documents` documents in `encoding` ("utf-8" or "cp1251")."""
    newline = ENCODINGS[encoding]
    rng = random.Random(f"{seed}:{documents}")
    own = [_Party(rng) for _ in range(2)]
    parties = [_Party(rng) for _ in range(max(20, min(2000, documents // 20)))]
    days = max(1, min(365, documents // 250))
    first = _dt.date(2023, 1, 1)
    last = first + _dt.timedelta(days=days - 1)

    lines = [
        "1CClientBankExchange",
        "ВерсияФормата=1.03",
        "Кодировка=Windows",
        "Отправитель=Сбербанк Бизнес Онлайн",
        "Получатель=Бухгалтерия предприятия, редакция 3.0",
        f"ДатаСоздания={_date(last + _dt.timedelta(days=1))}",
        "ВремяСоздания=09:41:07",
        f"ДатаНачала={_date(first)}",
        f"ДатаКонца={_date(last)}",
    ]
    lines += [f"РасчСчет={p.account}" for p in own]
    lines.append("Документ=Платежное поручение")
    # One interval per account and day, as a bank writes a daily statement.
    for party in own:
        balance = rng.randint(0, 10_000_000_00)
        for i in range(days):
            day = first + _dt.timedelta(days=i)
            section, balance = _account_lines(rng, party.account, day, day, balance)
            lines += section
    for i in range(documents):
        day = first + _dt.timedelta(days=i * days // documents)
        lines += _document_lines(rng, own[i % len(own)], parties, day)
    lines.append("КонецФайла")
    return newline.join(line.encode(encoding) for line in lines) + newline


def file_name(documents: int, encoding: str) -> str:
    return f"statement-{documents}-{encoding}.txt"


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, type=pathlib.Path, help="directory for the files")
    parser.add_argument("--sizes", default=",".join(map(str, SIZES)),
                        help="comma-separated document counts (default: %(default)s)")
    parser.add_argument("--encodings", default=",".join(ENCODINGS),
                        help="comma-separated encodings (default: %(default)s)")
    args = parser.parse_args(argv)
    args.out.mkdir(parents=True, exist_ok=True)
    for encoding in args.encodings.split(","):
        for size in (int(s) for s in args.sizes.split(",")):
            path = args.out / file_name(size, encoding)
            data = generate(size, encoding)
            path.write_bytes(data)
            print(f"{path} {len(data)} bytes", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
