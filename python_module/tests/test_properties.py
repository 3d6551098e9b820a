"""Properties over generated inputs.

Any input ends in a Statement or in one of the module's own exceptions;
str and its UTF-8 bytes read alike; statements written from generated
records read back as exactly those records; and random hooks end each parse
in a result or a hook error that the calls they made account for.
"""

import codecs
from decimal import Decimal

from hypothesis import HealthCheck, event, given, settings
from hypothesis import strategies as st

import kalvorn_py
from kalvorn_py import SectionType, parse

# ---- what a result and a failure look like as plain data ---------------------

# (attribute, key, kind) in the order in which a missing field is reported.
DOCUMENT_FIELDS = [
    ("doc_number", "Номер", "text"),
    ("doc_type", "СекцияДокумент", "text"),
    ("payment_type", "ВидОплаты", "opt"),
    ("doc_date", "Дата", "date"),
    ("purpose", "НазначениеПлатежа", "text"),
    ("ordering", "Очередность", "opt"),
    ("amount", "Сумма", "amount"),
    ("counterparty_inn", "ПлательщикИНН", "text"),
    ("counterparty_kpp", "ПлательщикКПП", "opt"),
    ("counterparty_bic", "ПлательщикБИК", "text"),
    ("counterparty_bank1", "ПлательщикБанк1", "text"),
    ("counterparty_account", "ПлательщикСчет", "text"),
    ("counterparty", "Плательщик", "opt"),
    ("counterparty_1", "Плательщик1", "opt"),
    ("outcome_date", "ДатаСписано", "optdate"),
    ("counterparty_ras_account", "ПлательщикРасчСчет", "opt"),
    ("counterparty_cor_account", "ПлательщикКорсчет", "opt"),
    ("payee_inn", "ПолучательИНН", "text"),
    ("payee", "Получатель", "opt"),
    ("payee_account", "ПолучательСчет", "text"),
    ("payee_kpp", "ПолучательКПП", "opt"),
    ("payee_bic", "ПолучательБИК", "text"),
    ("payee_bank1", "ПолучательБанк1", "text"),
    ("payee_ras_account", "ПолучательРасчСчет", "opt"),
    ("payee_cor_account", "ПолучательКорсчет", "opt"),
    ("income_date", "ДатаПоступило", "optdate"),
    ("counterparty_2", "Плательщик2", "opt"),
    ("counterparty_3", "Плательщик3", "opt"),
    ("counterparty_4", "Плательщик4", "opt"),
    ("counterparty_bank2", "ПлательщикБанк2", "opt"),
    ("payee_1", "Получатель1", "opt"),
    ("payee_2", "Получатель2", "opt"),
    ("payee_3", "Получатель3", "opt"),
    ("payee_4", "Получатель4", "opt"),
    ("payee_bank2", "ПолучательБанк2", "opt"),
    ("payment_kind", "ВидПлатежа", "opt"),
    ("payment_deadline", "СрокПлатежа", "opt"),
    ("uin", "Код", "opt"),
    ("purpose_code", "КодНазПлатежа", "opt"),
    ("purpose_1", "НазначениеПлатежа1", "opt"),
    ("purpose_2", "НазначениеПлатежа2", "opt"),
    ("purpose_3", "НазначениеПлатежа3", "opt"),
    ("purpose_4", "НазначениеПлатежа4", "opt"),
    ("purpose_5", "НазначениеПлатежа5", "opt"),
    ("purpose_6", "НазначениеПлатежа6", "opt"),
    ("compiler_status", "СтатусСоставителя", "opt"),
    ("kbk", "ПоказательКБК", "opt"),
    ("okato", "ОКАТО", "opt"),
    ("tax_basis", "ПоказательОснования", "opt"),
    ("tax_period", "ПоказательПериода", "opt"),
    ("tax_number", "ПоказательНомера", "opt"),
    ("tax_date", "ПоказательДаты", "opt"),
    ("tax_type", "ПоказательТипа", "opt"),
]
DOCUMENT_ATTRS = [name for name, _, _ in DOCUMENT_FIELDS]
DOCUMENT_KEYS = {key for _, key, _ in DOCUMENT_FIELDS}
REQUIRED_KEYS = [key for _, key, kind in DOCUMENT_FIELDS if kind in ("text", "date", "amount")]
INTERVAL_ATTRS = ["date_start", "date_end", "start_amount", "end_amount", "total_income", "total_expense"]
# (attribute, key, kind) of an account section, in declaration order.
INTERVAL_FIELDS = [
    ("date_start", "ДатаНачала", "date"),
    ("date_end", "ДатаКонца", "optdate"),
    ("total_income", "ВсегоПоступило", "optamount"),
    ("total_expense", "ВсегоСписано", "optamount"),
    ("start_amount", "НачальныйОстаток", "amount"),
    ("end_amount", "КонечныйОстаток", "optamount"),
]
ACCOUNT_KEYS = {key for _, key, _ in INTERVAL_FIELDS} | {"РасчСчет"}

FIXED_MESSAGES = {
    kalvorn_py.EmptyInputError: "Input is empty",
    kalvorn_py.NotStatementError: "Input is not a 1C statement",
    kalvorn_py.UnfinishedError: "Statement is not finished",
}
SYNTAX_MESSAGES = {
    kalvorn_py.UnexpectedSection: lambda d: f"Unexpected section '{d.found}' in context '{d.context}'",
    kalvorn_py.UnexpectedAttribute: lambda d: f"Unexpected attribute '{d.key}' = '{d.value}'",
    kalvorn_py.UnrecognizedLine: lambda d: f"Unrecognized line: '{d.line}'",
    kalvorn_py.MissingField: lambda d: f"Missing field '{d.field}' in context '{d.context}'",
    kalvorn_py.AccountParseError: lambda d: f"Account parse error: {d.message}",
    kalvorn_py.HookError: lambda d: f"Hook error: {d.message}",
}
CONTEXTS = {"header", "document", "account", "finished", "init", "read_next_section"}


def snapshot(result):
    """Everything a Statement shows, as plain data."""
    assert type(result) is kalvorn_py.Statement
    assert result.encoding in ("utf-8", "cp1251")
    accounts = []
    for key, account in result.accounts.items():
        assert type(account) is kalvorn_py.Account
        intervals = [tuple(getattr(i, a) for a in INTERVAL_ATTRS) for i in account.intervals]
        accounts.append((key, account.number, intervals))
    documents = []
    for document in result.documents:
        assert type(document) is kalvorn_py.Document
        documents.append(tuple(getattr(document, a) for a in DOCUMENT_ATTRS))
    for lineno, message in result.warnings:
        assert type(lineno) is int and type(message) is str
    return (result.encoding, list(result.header.items()), accounts, documents, list(result.warnings))


def outcome(statement, hooks=None):
    """What parse gives, as plain data; anything but the module's own
    exceptions, or TypeError, goes up and fails the test."""
    try:
        return ("ok", snapshot(parse(statement, hooks)))
    except kalvorn_py.SyntaxError as error:
        detail = error.detail
        assert type(error) is kalvorn_py.SyntaxError and type(detail) in SYNTAX_MESSAGES
        assert error.args == (SYNTAX_MESSAGES[type(detail)](detail),)
        if hasattr(detail, "context"):
            assert detail.context in CONTEXTS
        return ("SyntaxError", type(detail).__name__, detail.__getnewargs__())
    except kalvorn_py.ParseError as error:
        assert type(error) in FIXED_MESSAGES, type(error)
        assert error.args == (FIXED_MESSAGES[type(error)],)
        assert not hasattr(error, "detail")
        return (type(error).__name__,)
    except TypeError as error:
        assert str(error) == "statement must be bytes or str"
        return ("TypeError",)


def observed(result):
    """Counts the kinds of outcome in the test statistics."""
    event(result[1] if result[0] == "SyntaxError" else result[0])
    return result


# ---- arbitrary input ---------------------------------------------------------

KEYWORDS = ["1CClientBankExchange", "СекцияРасчСчет", "КонецРасчСчет", "СекцияДокумент=", "СекцияДокумент",
            "КонецДокумента", "КонецФайла", "ДатаНачала=", "НачальныйОстаток=", "РасчСчет=", "Номер=",
            "Сумма=", "Дата=", "ДатаКонца=", "ДатаСписано="]
PIECES = [*KEYWORDS, "\r\n", "\n", "\r", "=", " ", "\t", "\x0b", "\ufeff", "\u00a0", "01.01.2024",
          "31.12.+262142", "01.01.-262143", "79228162514264337593543950335", "0." + "0" * 27 + "1", "1e28",
          "1_000.5", "\x00", "\udc80"]

text_pieces = st.one_of(st.sampled_from(PIECES), st.text(max_size=6),
                        st.text(st.characters(categories=["Cs"]), max_size=2))
random_texts = st.lists(text_pieces, max_size=40).map("".join)


def encodings_of(piece):
    forms = []
    for codec in ("utf-8", "cp1251", "utf-16-le", "utf-16-be"):
        try:
            forms.append(piece.encode(codec))
        except UnicodeEncodeError:
            pass
    return forms


BYTE_PIECES = sorted({form for piece in PIECES for form in encodings_of(piece)}) + [
    codecs.BOM_UTF8, codecs.BOM_UTF16_LE, codecs.BOM_UTF16_BE, b"\x98", b"\xff", b"\xc0\x80", b"\xed\xa0\x80"]
random_bytes = st.lists(st.one_of(st.sampled_from(BYTE_PIECES), st.binary(max_size=6)), max_size=40).map(b"".join)


@st.composite
def mutated(draw, base):
    """A valid statement with a few bytes or lines changed."""
    data = bytearray(base)
    for _ in range(draw(st.integers(1, 4))):
        at = draw(st.integers(0, len(data)))
        edit = draw(st.sampled_from(["delete", "insert", "replace", "line"]))
        if edit == "delete":
            del data[at:at + draw(st.integers(1, 8))]
        elif edit == "insert":
            data[at:at] = draw(st.one_of(st.sampled_from(BYTE_PIECES), st.binary(min_size=1, max_size=3)))
        elif edit == "replace" and at < len(data):
            data[at] = draw(st.integers(0, 255))
        else:
            lines = bytes(data).split(b"\n")
            i = draw(st.integers(0, len(lines) - 1))
            j = draw(st.integers(0, len(lines) - 1))
            lines.insert(j, lines.pop(i) if draw(st.booleans()) else lines[i])
            data = bytearray(b"\n".join(lines))
    return bytes(data)


def is_blank(data):
    return all(b in b"\t\n\x0c\r " for b in data)


@settings(max_examples=400, deadline=None)
@given(st.one_of(random_bytes, st.binary(max_size=64)))
def test_any_bytes_give_a_statement_or_a_parse_error(data):
    result = observed(outcome(data))
    assert result[0] != "TypeError"
    assert (result == ("EmptyInputError",)) == is_blank(data)


def base_statements():
    # Written here rather than generated, so that the mutations start from
    # texts that reach every state.
    text = "\r\n".join([
        "1CClientBankExchange", "ВерсияФормата=1.03", "", "СекцияРасчСчет", "РасчСчет=4070", "ДатаНачала=01.01.2024",
        "ДатаКонца=", "НачальныйОстаток=1_000.50", "ВсегоСписано=1e3", "КонецРасчСчет", "СекцияДокумент=Платеж",
        "Номер=1", "Дата=31.12.+262142", "Сумма=79228162514264337593543950335", "ПлательщикИНН=1",
        "ПлательщикБИК=2", "ПлательщикБанк1=Б", "ПлательщикСчет=3", "ПолучательИНН=4", "ПолучательСчет=5",
        "ПолучательБИК=6", "ПолучательБанк1=Б2", "НазначениеПлатежа=Оплата", "ДатаСписано=01.01.-262143",
        "КонецДокумента", "СекцияДокумент=", "КонецДокумента", "КонецФайла", ""])
    return [text.encode(), text.encode("cp1251"), codecs.BOM_UTF16_LE + text.encode("utf-16-le")]


@settings(max_examples=400, deadline=None)
@given(st.sampled_from(base_statements()).flatmap(mutated))
def test_changed_statements_give_a_statement_or_a_parse_error(data):
    result = observed(outcome(data))
    assert result[0] != "TypeError"
    assert (result == ("EmptyInputError",)) == is_blank(data)


def has_utf8_form(text):
    try:
        text.encode()
    except UnicodeEncodeError:
        return False
    return True


@settings(max_examples=400, deadline=None)
@given(random_texts)
def test_any_str_gives_a_statement_a_parse_error_or_type_error(text):
    result = observed(outcome(text))
    assert (result == ("TypeError",)) == (not has_utf8_form(text))


@settings(max_examples=300, deadline=None)
@given(st.one_of(random_texts, st.sampled_from(base_statements()[:1]).flatmap(mutated).map(
    lambda b: b.decode("utf-8", "replace"))))
def test_str_reads_as_its_utf8_bytes(text):
    if has_utf8_form(text):
        assert observed(outcome(text)) == outcome(text.encode())


# ---- statements generated from records ---------------------------------------

MAX_MANTISSA = 2 ** 96 - 1
WHITE_SPACE = ("\t\n\x0b\x0c\r \x85\xa0\u1680" + "".join(map(chr, range(0x2000, 0x200B)))
               + "\u2028\u2029\u202f\u205f\u3000")

CP1251 = sorted({bytes([b]).decode("cp1251") for b in range(256) if b != 0x98} - {"\n"})
PLAUSIBLE_1251 = [c for c in CP1251 if " " <= c <= "~" or c in "\t\x0c\r" or c >= "\u0400"]
IMPLAUSIBLE_1251 = [c for c in CP1251 if c not in PLAUSIBLE_1251]
ALPHABETS = {
    "utf-8": [st.characters(exclude_categories=["Cs"], exclude_characters="\n")],
    # Now and then a text with implausible characters, so that some
    # statements pass the plausibility test of the decoded road and some
    # fail it.
    "cp1251": [st.characters(categories=(), include_characters="".join(PLAUSIBLE_1251))] * 3
    + [st.characters(categories=(), include_characters="".join(CP1251))],
    "cp1251, noisy": [st.characters(categories=(), include_characters="".join(CP1251))],
}


def texts(alphabet, max_size=12):
    """A value as a line shows it: trimmed, without line feeds."""
    return st.one_of(*[st.text(a, max_size=max_size) for a in ALPHABETS[alphabet]]).map(
        lambda t: t.strip(WHITE_SPACE))


def keys(alphabet, exclude=()):
    banned = {"СекцияДокумент", *exclude}
    return texts(alphabet, 8).map(lambda t: t.replace("=", "")).map(lambda t: t.strip(WHITE_SPACE)).filter(
        lambda t: t not in banned)


def days_in(year, month):
    if month == 2:
        return 29 if year % 4 == 0 and (year % 100 != 0 or year % 400 == 0) else 28
    return 30 if month in (4, 6, 9, 11) else 31


years = st.one_of(st.integers(-262143, 262142), st.integers(0, 9999),
                  st.sampled_from([-262143, 262142, -1, 0, 1, 24, 1900, 2000, 2024, 9999, 10000]))
dates = st.tuples(years, st.integers(1, 12), st.integers(1, 31)).map(
    lambda d: (d[0], d[1], min(d[2], days_in(d[0], d[1]))))


def iso(date):
    year, month, day = date
    year_text = f"{year:04d}" if 0 <= year <= 9999 else ("+" if year > 0 else "-") + f"{abs(year):04d}"
    return f"{year_text}-{month:02d}-{day:02d}"


@st.composite
def date_texts(draw, date, alphabet):
    year, month, day = date
    spaces = [c for c in " \t\xa0\u3000" if alphabet == "utf-8" or c in CP1251]
    gap = st.one_of(st.just(""), st.text(st.sampled_from(spaces), min_size=1, max_size=2))

    def number(value):
        return f"{value:02d}" if draw(st.booleans()) else str(value)

    if 0 <= year <= 9999 and draw(st.booleans()):
        year_text = str(year).rjust(draw(st.integers(len(str(year)), 4)), "0")
    else:
        sign = "-" if year < 0 or (year == 0 and draw(st.booleans())) else "+"
        year_text = sign + "0" * draw(st.integers(0, 3)) + str(abs(year))
    return f"{number(day)}.{draw(gap)}{number(month)}.{draw(gap)}{year_text}"


def plain(amount):
    """The plain decimal text of (negative, mantissa, scale)."""
    negative, mantissa, scale = amount
    digits = str(mantissa).rjust(scale + 1, "0")
    text = digits[:len(digits) - scale] + ("." + digits[len(digits) - scale:] if scale else "")
    return ("-" if negative and mantissa else "") + text


mantissas = st.one_of(st.integers(0, MAX_MANTISSA), st.integers(0, 10 ** 6),
                      st.sampled_from([0, 1, 5, 10, 10 ** 28, 10 ** 28 - 1, MAX_MANTISSA, MAX_MANTISSA - 1]))
amounts = st.tuples(st.booleans(), mantissas, st.one_of(st.integers(0, 28), st.sampled_from([0, 2, 28])))


def amount_error(text):
    return f'invalid value: string "{text}", expected a Decimal type representing a fixed-point number'


def with_underscores(draw, body):
    # Not before the first digit, which a point alone does not count as.
    first = 2 if body.startswith(".") else 1
    for _ in range(draw(st.integers(0, 2))):
        at = draw(st.integers(first, len(body)))
        body = body[:at] + "_" + body[at:]
    return body


@st.composite
def amount_texts(draw, amount):
    """A text for the amount and what reading it gives: the amount shown, or
    the error text."""
    negative, mantissa, scale = amount
    sign = "-" if negative else draw(st.sampled_from(["", "+"]))
    form = draw(st.sampled_from(["plain", "plain", "rounded", "exponent"]))

    def body(m, s, short=True):
        digits = str(m).rjust(s + 1, "0")
        whole, fraction = digits[:len(digits) - s], digits[len(digits) - s:]
        whole = "0" * draw(st.integers(0, 2)) + whole
        if short and s and whole.strip("0") == "" and draw(st.booleans()):
            whole = ""
        return whole + ("." + fraction if s else ("." if short and draw(st.booleans()) else ""))

    if form == "rounded" and (scale == 28 or mantissa * 10 > MAX_MANTISSA):
        # Digits past what the mantissa or the scale can take: the first of
        # them rounds, ties away from zero, and the rest are dropped.
        extra = str(draw(st.integers(0, 9))) + draw(st.text(st.sampled_from("0123456789_"), max_size=4))
        text = sign + with_underscores(draw, body(mantissa, scale, short=False) + ("" if scale else ".") + extra)
        m, s = mantissa, scale
        if extra[0] >= "5":
            m += 1
            if m > MAX_MANTISSA:
                if s == 0:
                    return text, amount_error(text)
                m, s = (m + 4) // 10, s - 1
        return text, plain((negative, m, s))
    if form == "exponent":
        letter = draw(st.sampled_from("eE"))
        zeros = "0" * draw(st.integers(0, 2))
        kinds = ["keep"]
        if scale:
            kinds.append("down")
        if scale == 0 and mantissa % 10 == 0:
            kinds.append("up")
        kind = draw(st.sampled_from(kinds))
        if kind == "down":  # 15e-1: the scale grows by the exponent
            k = draw(st.integers(1, scale))
            text = sign + with_underscores(draw, body(mantissa, scale - k)) + letter + "-" + zeros + str(k)
        elif kind == "keep":  # 0.15e1: the scale falls by the exponent
            e = draw(st.integers(0, 28 - scale))
            text = (sign + with_underscores(draw, body(mantissa, scale + e)) + letter
                    + draw(st.sampled_from(["", "+"])) + zeros + str(e))
        else:  # 1.5e3: a whole number, its trailing zeros made by the exponent
            t = 1
            while mantissa and mantissa % 10 ** (t + 1) == 0 and t < 28:
                t += 1
            t = draw(st.integers(1, t)) if mantissa else draw(st.integers(1, 28))
            s0 = draw(st.integers(0, 28 - t))
            text = (sign + with_underscores(draw, body(mantissa // 10 ** t, s0)) + letter
                    + draw(st.sampled_from(["", "+"])) + zeros + str(t + s0))
        return text, plain(amount)
    return sign + with_underscores(draw, body(mantissa, scale)), plain(amount)


# Values that no reading accepts, with the error text each gives.
BAD_DATES = [
    ("31.04.2024", "input is out of range"), ("29.02.1900", "input is out of range"),
    ("01.13.2024", "input is out of range"), ("01.01.+262143", "input is out of range"),
    ("01.01.-262144", "input is out of range"), ("01.02.+2147483648", "input is out of range"),
    ("01.02.20245", "trailing input"), ("1.2", "premature end of input"), ("01.02.", "premature end of input"),
    ("x.01.2024", "input contains invalid characters"), ("01-02-2024", "input contains invalid characters"),
]
BAD_AMOUNTS = ["", "1,5", "1.2.3", "0x10", "1e", "1e29", "-.", "_1", "e5", "1e_2", "0e-29",
               "79228162514264337593543950336", "79228162514264337593543950335.5", "99999999999999999999999999999.9"]


@st.composite
def good_or_bad(draw, kind, alphabet, bad_chance):
    """(text, shown value, None) for a field, or (text, None, error) when bad."""
    if bad_chance and draw(st.integers(0, bad_chance)) == bad_chance // 2:
        if kind in ("date", "optdate"):
            text, error = draw(st.sampled_from(BAD_DATES))
            return text, None, error
        text = draw(st.sampled_from(BAD_AMOUNTS))
        return text, None, amount_error(text)
    if kind in ("date", "optdate"):
        date = draw(dates)
        return draw(date_texts(date, alphabet)), iso(date), None
    amount = draw(amounts)
    text, shown = draw(amount_texts(amount))
    if shown.startswith("invalid value"):
        return text, None, shown
    return text, shown, None


@st.composite
def account_sections(draw, alphabet, numbers):
    fields = {}
    interval = {}
    bad = {}
    missing = []
    for attribute, key, kind in INTERVAL_FIELDS:
        if kind.startswith("opt") and draw(st.booleans()):
            interval[attribute] = None
            if kind == "optdate" and draw(st.booleans()):
                fields[key] = ""  # an empty optional date is absent
            continue
        if not kind.startswith("opt") and draw(st.integers(0, 60)) == 30:
            missing.append(key)
            continue
        text, shown, error = draw(good_or_bad(kind.replace("opt", ""), alphabet, 60))
        fields[key] = text
        interval[attribute] = shown
        if error:
            bad[key] = error
    number = draw(st.sampled_from(numbers))
    has_number = draw(st.integers(0, 60)) != 30
    if has_number:
        fields["РасчСчет"] = number
    return {"kind": "account", "fields": fields, "number": number, "bad": bad, "missing": missing,
            "has_number": has_number, "interval": tuple(interval.get(a) for a in INTERVAL_ATTRS)}


def account_error(section):
    """How reading the section fails, or None: the first refused value in
    line order, then the missing fields, then the missing number."""
    for key in first_pairs(section):
        if key in section["bad"]:
            return "AccountParseError", section["bad"][key]
    for key in ("ДатаНачала", "НачальныйОстаток"):
        if key in section["missing"]:
            return "AccountParseError", f"missing field `{key}`"
    if not section["has_number"]:
        return "MissingField", "РасчСчет", "account"
    return None


@st.composite
def document_sections(draw, alphabet):
    kind_text = draw(texts(alphabet))
    fields = {}
    values = {"doc_type": kind_text}
    conversion_error = None
    broken = draw(st.integers(0, 5)) == 0
    for attribute, key, kind in DOCUMENT_FIELDS[:1] + DOCUMENT_FIELDS[2:]:
        present = kind in ("text", "date", "amount") or draw(st.booleans())
        if broken and present and kind in ("text", "date", "amount") and draw(st.integers(0, 3)) == 0:
            present = False
        if not present:
            values[attribute] = None
            continue
        if kind in ("text", "opt"):
            fields[key] = values[attribute] = draw(texts(alphabet))
        elif kind == "optdate" and draw(st.integers(0, 4)) == 0:
            fields[key] = ""
            values[attribute] = None
        else:
            chance = 8 if broken and not conversion_error else 0
            text, shown, bad = draw(good_or_bad(kind.replace("opt", ""), alphabet, chance))
            fields[key] = text
            values[attribute] = shown
            conversion_error = conversion_error or bad
    warning = conversion_error
    if warning is None:
        missing = [key for key in REQUIRED_KEYS if key != "СекцияДокумент" and key not in fields]
        warning = f"missing field `{missing[0]}`" if missing else None
    return {"kind": "document", "doc_type": kind_text, "fields": fields, "warning": warning,
            "record": tuple(values[a] for a in DOCUMENT_ATTRS)}


@st.composite
def with_foreign_keys(draw, section, alphabet):
    """The section's pairs in some order, with keys that the reader ignores,
    and an earlier line for some keys whose value a later line replaces."""
    own = DOCUMENT_KEYS if section["kind"] == "document" else ACCOUNT_KEYS
    pool = sorted((DOCUMENT_KEYS | ACCOUNT_KEYS) - own - {"СекцияДокумент"})
    foreign = draw(st.lists(st.tuples(st.one_of(st.sampled_from(pool), keys(alphabet, own)), texts(alphabet)),
                            max_size=3))
    pairs = list(section["fields"].items())
    pairs = draw(st.permutations(pairs)) if draw(st.booleans()) else pairs
    for key, value in foreign:
        pairs.insert(draw(st.integers(0, len(pairs))), (key, value))
    for key, _ in draw(st.lists(st.sampled_from(pairs), max_size=2)) if pairs else []:
        # The repeated line must come before the last line of its key.
        first = next(i for i, (k, _) in enumerate(pairs) if k == key)
        pairs.insert(draw(st.integers(0, first)), (key, draw(texts(alphabet))))
    return pairs


@st.composite
def statements(draw, alphabet):
    header = draw(st.lists(st.tuples(keys(alphabet), texts(alphabet)), max_size=5))
    numbers = draw(st.lists(texts(alphabet), min_size=1, max_size=3))
    sections = draw(st.lists(st.one_of(account_sections(alphabet, numbers), document_sections(alphabet)),
                             min_size=1, max_size=5))
    for section in sections:
        section["pairs"] = draw(with_foreign_keys(section, alphabet))
    layout = draw(st.tuples(st.sampled_from(["\r\n", "\n"]), st.integers(0, 2 ** 32 - 1)))
    return {"alphabet": alphabet, "header": header, "sections": sections, "layout": layout}


def write(model, section_pairs=None):
    """The statement's text, and the line number of each section's end line."""
    eol, seed = model["layout"]
    bits = iter([(seed >> i) & 7 for i in range(0, 32, 3)] * 1000)
    lines = [("" if next(bits) < 6 else " \t") + "1CClientBankExchange" + ("" if next(bits) < 6 else "\t ")]

    def add(line):
        # Blank lines are counted but skipped; line ends may differ.
        for _ in range(next(bits) // 6):
            lines.append(" \t" if next(bits) & 1 else "")
        lines.append(line)

    for key, value in model["header"]:
        add(f"{key}={value}")
    ends = []
    for index, section in enumerate(model["sections"]):
        pairs = section["pairs"] if section_pairs is None else section_pairs[index]
        add("СекцияРасчСчет" if section["kind"] == "account" else "СекцияДокумент=" + section["doc_type"])
        for key, value in pairs:
            add(f"{key}={value}")
        add("КонецРасчСчет" if section["kind"] == "account" else "КонецДокумента")
        ends.append(len(lines))
    add("КонецФайла")
    text = "".join(line + (eol if next(bits) < 7 else "\n") for line in lines)
    return text, ends


def same_interval(a, b):
    # Amounts by value, dates as shown: two texts of one date are one text.
    def value(field, text):
        return Decimal(text) if text is not None and not field.startswith("date") else text

    return all(value(f, x) == value(f, y) for f, x, y in zip(INTERVAL_ATTRS, a, b))


def expected(model, text, ends, encoding):
    """What reading the written statement must give."""
    want = observed(expected_outcome(model, text, ends, encoding))
    if want[0] == "ok":
        event(f"warnings: {bool(want[1][4])}, documents: {bool(want[1][3])}, accounts: {bool(want[1][2])}")
    return want


def expected_outcome(model, text, ends, encoding):
    # Accounts in first-appearance order, intervals by start date with exact
    # repeats dropped; the first failing account section ends everything.
    if encoding == "cp1251" and not plausible(text):
        return ("NotStatementError",)
    accounts = {}
    documents = []
    warnings = []
    for section, end in zip(model["sections"], ends):
        if section["kind"] == "account":
            error = account_error(section)
            if error:
                return ("SyntaxError", error[0], (end, *error[1:]))
            held = accounts.setdefault(section["number"], [])
            if not any(same_interval(i, section["interval"]) for i in held):
                held.append(section["interval"])
        elif section["warning"]:
            warnings.append((end, section["warning"]))
        else:
            documents.append(section["record"])

    def start(interval):
        year, month, day = interval[0].rsplit("-", 2)
        return int(year), int(month), int(day)

    return ("ok", (encoding, list(dict(model["header"]).items()),
                   [(n, n, sorted(held, key=start)) for n, held in accounts.items()], documents, warnings))


def plausible(text):
    examined = text[:20480]
    good = sum(1 for c in examined if " " <= c <= "~" or c in "\t\n\x0c\r" or c >= "\u0400")
    return bool(examined) and 100 * good // len(examined) > 95


def is_utf8(data):
    try:
        data.decode("utf-8")
    except UnicodeDecodeError:
        return False
    return True


ROUND_TRIP = settings(max_examples=250, deadline=None, suppress_health_check=[HealthCheck.too_slow])


@ROUND_TRIP
@given(statements("utf-8"), st.booleans())
def test_generated_statements_read_back_in_utf8(model, bom):
    text, ends = write(model)
    data = (codecs.BOM_UTF8 if bom else b"") + text.encode()
    want = expected(model, text, ends, "utf-8")
    assert outcome(data) == want
    assert outcome(text) == want
    # With a hook that changes nothing, the sections take the other road.
    assert outcome(data, [lambda section_type, attrs, header: None]) == want


@ROUND_TRIP
@given(st.sampled_from(["cp1251", "cp1251", "cp1251, noisy"]).flatmap(statements))
def test_generated_statements_read_back_in_windows_1251(model):
    text, ends = write(model)
    data = text.encode("cp1251")
    assert not is_utf8(data)  # the keywords alone are no UTF-8
    want = expected(model, text, ends, "cp1251")
    assert outcome(data) == want
    assert outcome(data, [lambda section_type, attrs, header: None]) == want
    if want[0] == "ok":
        assert outcome(codecs.BOM_UTF16_LE + text.encode("utf-16-le")) == want


# ---- random hooks ------------------------------------------------------------

class Text(str):
    pass


class Twin(str):
    """Equal only to itself: a dict may hold it beside the str of its text."""
    __hash__ = object.__hash__

    def __eq__(self, other):
        return self is other

    def __ne__(self, other):
        return self is not other


class Oops(BaseException):
    pass


class BadStr(Exception):
    def __str__(self):
        raise RuntimeError("no text")


class NonStrStr(Exception):
    def __str__(self):
        return 5


# Made anew for each raise: an exception raised again keeps growing its
# traceback, and with it the frames that hold the hooks' arguments.
RAISED = [lambda: ValueError("плохо"), ValueError, KeyboardInterrupt, lambda: SystemExit(2), GeneratorExit,
          lambda: StopIteration(7), lambda: Oops("свой"), BadStr, NonStrStr, lambda: ValueError("\ud800x"),
          MemoryError, lambda: RecursionError("глубоко"), lambda: ArithmeticError("a", 1),
          lambda: Exception("\n\"'\\")]


class LateWriter:
    """A return value that changes attrs when it is released: too late."""

    def __init__(self, attrs):
        self.attrs = attrs

    def __del__(self):
        self.attrs["Номер"] = 5


line_safe = texts("utf-8", 8)
line_safe_keys = st.one_of(keys("utf-8"), st.sampled_from(sorted((DOCUMENT_KEYS | ACCOUNT_KEYS) - {"СекцияДокумент"})))
values = st.one_of(line_safe, line_safe.map(Text), st.sampled_from([5, None, b"x", 1.5, "\udc80", "a\udfffb"]))
actions = st.one_of(
    st.tuples(st.just("set"), st.integers(0, 60), values),
    st.tuples(st.just("add"), line_safe_keys, values),
    st.tuples(st.just("twin"), st.integers(0, 60), line_safe),
    st.tuples(st.just("delete"), st.integers(0, 60)),
    st.tuples(st.just("readd"), st.integers(0, 60)),
    st.tuples(st.just("clear")),
    st.tuples(st.just("header"), line_safe),
    st.tuples(st.just("keep")),
    st.tuples(st.just("late")),
)
endings = st.one_of(st.sampled_from(["none", "junk", "attrs", "late writer"]), st.sampled_from(RAISED))
programs = st.tuples(st.lists(actions, max_size=5), endings)
raw_hooks = st.sampled_from([1, None, "строка", dict, max, lambda: None, lambda a, b: None])


class Recorder:
    """A hook that runs a program of changes on attrs and logs each call:
    what it was given, and the pairs it left or the exception it raised."""

    def __init__(self, index, program, log, kept):
        self.index, self.program, self.log, self.kept = index, program, log, kept

    def __call__(self, section_type, attrs, header):
        entry = {"hook": self.index, "type": section_type, "attrs": list(attrs.items()), "header": header,
                 "header_items": list(header.items())}
        self.log.append(entry)
        changes, ending = self.program
        for action in changes:
            name, *args = action
            pairs = list(attrs)
            if name == "set" and pairs:
                attrs[pairs[args[0] % len(pairs)]] = args[1]
            elif name == "add":
                attrs[args[0]] = args[1]
            elif name == "twin" and pairs:
                attrs[Twin(pairs[args[0] % len(pairs)])] = args[1]
            elif name == "delete" and pairs:
                del attrs[pairs[args[0] % len(pairs)]]
            elif name == "readd" and pairs:
                key = pairs[args[0] % len(pairs)]
                attrs[key] = attrs.pop(key)
            elif name == "clear":
                attrs.clear()
            elif name == "header":
                header["Номер"] = args[0]
                header.clear()
            elif name == "keep":
                self.kept.append(attrs)
            elif name == "late" and self.kept:
                self.kept[0]["Номер"] = None
        entry["left"] = list(attrs.items())
        if callable(ending):
            entry["raised"] = ending()
            raise entry["raised"]
        if ending == "late writer":
            return LateWriter(attrs)
        return {"none": None, "junk": object(), "attrs": attrs}[ending]


def display(error):
    name = type(error).__qualname__
    try:
        text = str(error)
    except BaseException:
        text = "<exception str() failed>"
    return (name + ": " + text).encode("utf-8", "surrogatepass").decode("utf-8", "replace")


def not_str(obj):
    if obj is None:
        return "TypeError: 'None' is not an instance of 'str'"
    return f"TypeError: '{type(obj).__qualname__}' object is not an instance of 'str'"


def read_back(pairs):
    """The section's attributes after the hook, or the error text."""
    section = {}
    for key, value in pairs:
        for obj in (key, value):
            if not isinstance(obj, str):
                return None, not_str(obj)
            try:
                obj.encode()
            except UnicodeEncodeError as error:
                return None, display(error)
        section[str.__str__(key)] = str.__str__(value)
    return section, None


def raw_call_text(hook, section_type, attrs, header):
    try:
        hook(section_type, dict(attrs), dict(header))
    except BaseException as error:
        return display(error)
    raise AssertionError("a raw hook was expected to fail")


def first_pairs(section):
    """The section's attributes as the reader collects them: one per key,
    first place, last value."""
    collected = {}
    for key, value in section["pairs"]:
        collected[key] = value
    return collected


def map_linenos(result, lines):
    """The outcome with line numbers of the rewritten text put back."""
    if result[0] == "ok":
        encoding, header, accounts, documents, warnings = result[1]
        return ("ok", (encoding, header, accounts, documents, [(lines[n], m) for n, m in warnings]))
    if result[0] == "SyntaxError":
        lineno, *fields = result[2]
        return (result[0], result[1], (lines.get(lineno, lineno), *fields))
    return result


@settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(statements("utf-8"), st.lists(st.one_of(programs, programs, programs, raw_hooks), min_size=1, max_size=3))
def test_random_hooks_end_in_a_result_or_a_hook_error(model, plan):
    text, ends = write(model)
    log, kept = [], []
    hooks = [Recorder(i, p, log, kept) if isinstance(p, tuple) else p for i, p in enumerate(plan)]
    got = outcome(text.encode(), hooks)
    header = dict(model["header"])

    # Replay the log against the sections: each hook gets what the one before
    # it left, and the first failure ends the parse.
    finals = [list(s["pairs"]) for s in model["sections"]]
    calls = iter(log)
    failure = None
    previous_header = None
    for index, section in enumerate(model["sections"]):
        section_type = SectionType.Account if section["kind"] == "account" else SectionType.Document
        attrs = first_pairs(section)
        for position, hook in enumerate(hooks):
            if not isinstance(hook, Recorder):
                failure = (index, raw_call_text(hook, section_type, attrs, header))
                break
            entry = next(calls, None)
            if entry is None:
                # The parse ended at the previous section's end, in the reader.
                assert position == 0, "a section's hooks stopped without a failure"
                break
            assert entry["hook"] == position and entry["type"] is section_type
            assert entry["attrs"] == list(attrs.items())
            assert entry["header_items"] == list(header.items())
            assert entry["header"] is not previous_header
            previous_header = entry["header"]
            if "raised" in entry:
                failure = (index, display(entry["raised"]))
                break
            attrs, error = read_back(entry["left"])
            if error:
                failure = (index, error)
                break
        else:
            finals[index] = list(attrs.items())
            continue
        break
    assert next(calls, None) is None, "a hook ran after the parse had ended"

    observed(got)
    if failure:
        index, message = failure
        assert got == ("SyntaxError", "HookError", (ends[index], message))
        # The sections before it were read without failing.
        prefix = dict(model, sections=model["sections"][:index])
        prefix_text, _ = write(prefix, finals[:index])
        if index:
            assert outcome(prefix_text)[0] == "ok"
    else:
        # What the hooks left reads as the same lines without hooks would.
        rewritten, new_ends = write(model, finals)
        assert got == map_linenos(outcome(rewritten), dict(zip(new_ends, ends)))
