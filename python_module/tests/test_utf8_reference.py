"""The module's reading of bytes against Python's own codecs.

A statement is taken as UTF-8 exactly when Python's strict UTF-8 decoder
takes it (less one leading byte-order mark); otherwise it is decoded as
windows-1251, which here is Python's cp1251 codec with 0x98 as U+0098 (the
one byte Python leaves undefined), and must pass the plausibility test.
"""

import pytest
from hypothesis import example, given, settings
from hypothesis import strategies as st

import kalvorn_py
from kalvorn_py import parse

BOM = b"\xef\xbb\xbf"
FIRST = b"1CClientBankExchange\n"
# An account section and the end line: the smallest statement after a header.
TAIL = "СекцияРасчСчет\nРасчСчет=1\nДатаНачала=01.01.2024\nНачальныйОстаток=0\nКонецРасчСчет\nКонецФайла\n"

# The characters with the Unicode White_Space property, which trimming removes.
WHITE_SPACE = "".join(map(chr, [*range(0x09, 0x0E), 0x20, 0x85, 0xA0, 0x1680, *range(0x2000, 0x200B),
                               0x2028, 0x2029, 0x202F, 0x205F, 0x3000]))


def windows_1251(data: bytes) -> str:
    return "\x98".join(part.decode("cp1251") for part in data.split(b"\x98"))


def plausible(text: str) -> bool:
    """At least 96 percent of the first 20480 characters are plausible."""
    window = text[:20480]

    def ok(c):
        return " " <= c <= "~" or c in "\t\n\f\r" or c >= "\u0400"

    return bool(window) and 100 * sum(map(ok, window)) // len(window) > 95


# Sequences at the edges of well-formedness, and plain text to put them among.
PIECES = [
    b"a", b" ", b"0123456789abcdef", "Ж".encode(), "ЖЖЖЖЖЖЖЖ".encode(), "€".encode(), "𝄞".encode(),
    b"\xc2\x80", b"\xdf\xbf", b"\xe0\xa0\x80", b"\xed\x9f\xbf", b"\xee\x80\x80", b"\xef\xbf\xbf",
    b"\xf0\x90\x80\x80", b"\xf4\x8f\xbf\xbf", BOM,
    b"\xc0\x80", b"\xc1\xbf", b"\xe0\x80\x80", b"\xe0\x9f\xbf", b"\xf0\x80\x80\x80", b"\xf0\x8f\xbf\xbf",
    b"\xed\xa0\x80", b"\xed\xbf\xbf", b"\xf4\x90\x80\x80", b"\xf5\x80\x80\x80", b"\xff", b"\xfe",
    b"\x80", b"\xbf", b"\xc2", b"\xe2\x82", b"\xf0\x9f\x98", b"\x98", b"\xa0", b"\x00",
]


def mutated(data: bytes, at: int, byte: int, how: int) -> bytes:
    if not data:
        return bytes([byte])
    at %= len(data)
    if how == 0:
        return data[:at] + bytes([byte]) + data[at + 1:]
    if how == 1:
        return data[:at] + bytes([byte]) + data[at:]
    return data[:at] + data[at + 1:]


payloads = st.one_of(
    st.binary(max_size=80),
    st.text(max_size=40).map(lambda s: s.encode("utf-8")),
    st.builds(mutated, st.text(min_size=1, max_size=40).map(lambda s: s.encode("utf-8")),
              st.integers(0, 200), st.integers(0, 255), st.integers(0, 2)),
    st.lists(st.sampled_from(PIECES), max_size=24).map(b"".join),
)


def no_line_ends(data: bytes) -> bytes:
    # An LF would cut the line; a space is just as much one ASCII byte.
    return data.replace(b"\n", b" ")


@settings(max_examples=1500, deadline=None)
@given(payload=payloads.map(no_line_ends), pad=st.integers(0, 40), bom=st.booleans())
@example(payload=b"\xc0\x80", pad=14, bom=False)
@example(payload=b"\xed\xa0\x80", pad=13, bom=True)
@example(payload=b"\xf4\x90\x80\x80", pad=12, bom=False)
@example(payload=b"\xe2\x82", pad=0, bom=False)
def test_utf8_exactly_when_python_decodes_it(payload, pad, bom):
    value = b"x" * pad + payload
    body = FIRST + b"K=" + value + b"\n" + TAIL.encode()
    data = (BOM if bom else b"") + body
    try:
        text = value.decode("utf-8")
    except UnicodeDecodeError:
        text = None
    if text is not None:
        result = parse(data)
        assert result.encoding == "utf-8"
        assert result.header == {"K": text.strip(WHITE_SPACE)}
        assert list(result.accounts) == ["1"]
        return
    # Not UTF-8: the mark, if any, is gone, and the rest is windows-1251, in
    # which the UTF-8 keyword of line 3 is no keyword.
    if not plausible(windows_1251(body)):
        with pytest.raises(kalvorn_py.NotStatementError):
            parse(data)
        return
    with pytest.raises(kalvorn_py.SyntaxError) as caught:
        parse(data)
    detail = caught.value.detail
    assert type(detail) is kalvorn_py.UnrecognizedLine
    assert (detail.lineno, detail.line) == (3, windows_1251("СекцияРасчСчет".encode()))


@settings(max_examples=1000, deadline=None)
@given(payload=payloads.map(no_line_ends), filler=st.integers(0, 600))
@example(payload=bytes(range(0x80, 0x100)), filler=600)
@example(payload=b"\xa0\xa0\xc0\xa0", filler=0)
def test_windows_1251_reads_as_pythons_codec(payload, filler):
    # Cyrillic in windows-1251 is never UTF-8, so this is always decoded.
    value = b"y" * filler + payload
    data = FIRST + b"K=" + value + b"\n" + TAIL.encode("cp1251")
    if not plausible(windows_1251(data)):
        with pytest.raises(kalvorn_py.NotStatementError):
            parse(data)
        return
    result = parse(data)
    assert result.encoding == "cp1251"
    assert result.header == {"K": windows_1251(value).strip(WHITE_SPACE)}
    assert list(result.accounts) == ["1"]
