"""Writes the seed corpora of the fuzz targets.

    python3 fuzz/make_corpus.py OUT [--examples DIR]...

OUT/parse gets small generated statements in UTF-8, windows-1251 and UTF-16
with byte-order marks, the inputs at the edges of decoding, line reading,
dates and amounts, and every .txt file of each --examples directory. OUT/hook
gets the same statements, each also with hook-script bytes appended (the
hook target reads its scripts from the end of the input).
"""

from __future__ import annotations

import argparse
import hashlib
import pathlib
import random
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "bench"))
import generate  # noqa: E402

HEAD = ["1CClientBankExchange", "ВерсияФормата=1.03", "Кодировка=Windows"]
ACCOUNT = ["СекцияРасчСчет", "ДатаНачала=01.02.2024", "ДатаКонца=29.02.2024", "РасчСчет=40702810000000000001",
           "НачальныйОстаток=1500.00", "ВсегоПоступило=0", "ВсегоСписано=0.00", "КонечныйОстаток=1500.00",
           "КонецРасчСчет"]
REQUIRED = ["Номер=1", "Дата=01.02.2024", "Сумма=1500.00", "НазначениеПлатежа=Оплата по счету № 1",
            "ПлательщикИНН=7701234567", "ПлательщикБИК=044525225", "ПлательщикБанк1=ПАО СБЕРБАНК",
            "ПлательщикСчет=40702810000000000001", "ПолучательИНН=7707654321",
            "ПолучательСчет=40702810000000000002", "ПолучательБИК=044525593",
            "ПолучательБанк1=АО \"АЛЬФА-БАНК\""]
END = ["КонецФайла"]

AMOUNTS = ["79228162514264337593543950335", "79228162514264337593543950336", "0.0000000000000000000000000001",
           "0.00000000000000000000000000005", "0.000000000000000000000000000049",
           "7922816251426433759354395033.5", "7922816251426433759354395033.55", "79228162514264337593543950335.5",
           "9999999999999999999999999999.9", "99999999999999999999999999999.9", "-0.00",
           "-0.00000000000000000000000000001", "1.0000000000000000000000000000_5", "1.00000000000000000000000000000e5",
           "1e28", "1e+028", "1e29", "1e-28", "0e-29", "9e28", "7.9e28", "0.1e29", "1_000", "5._", ".5", "-.",
           "1,5", "", "1e4294967295", "1e4294967296", "1.5e3", "120e-1"]
DATES = ["31.12.+262142", "01.01.-262143", "01.01.+262143", "01.01.-262144", "29.02.2000", "29.02.1900",
         "29.02.-4", "29.02.0", "01.02.+2147483648", "01.02.-00000000000000000001", "01.02.+99999999999999999999",
         "1.2.2024", "001.02.2024", "01.02.24", "01.02.", "", "31.04.2024", "01.02.\u00a02024"]


def doc(extra: list[str], kind: str = "Платежное поручение", required: list[str] = REQUIRED) -> list[str]:
    return [f"СекцияДокумент={kind}", *required, *extra, "КонецДокумента"]


def replaced(lines: list[str], key: str, value: str) -> list[str]:
    return [f"{key}={value}" if line.startswith(key + "=") else line for line in lines]


def statement(*sections: list[str], head: list[str] = HEAD) -> str:
    return "\n".join([*head, *(line for s in sections for line in s), *END]) + "\n"


def texts() -> list[str]:
    """Statements as text, each to be encoded several ways."""
    out = [statement(ACCOUNT, doc([])), statement(doc(["Плательщик=ООО \"Ромашка\"", "ДатаСписано="]))]
    out += [statement(doc([], required=replaced(REQUIRED, "Сумма", a))) for a in AMOUNTS]
    out += [statement(replaced(ACCOUNT, "ВсегоСписано", a), doc([])) for a in AMOUNTS[:10]]
    out += [statement(doc([f"ДатаПоступило={d}"], required=replaced(REQUIRED, "Дата", d))) for d in DATES]
    out += [statement(replaced(ACCOUNT, "ДатаНачала", d), doc([])) for d in DATES[:8]]
    # Sections out of place, keywords with "=", repeated keys, blank lines.
    out += [
        statement(ACCOUNT, ACCOUNT, [*ACCOUNT[:1], "ДатаНачала=01.01.2024", *ACCOUNT[2:]], doc([])),
        statement(doc(["Номер=2", "Номер=3", "=", "=значение", "Ключ==", "КонецФайла="])),
        statement(["СекцияДокумент  =  Платежное поручение", *REQUIRED, "КонецДокумента"]),
        statement(["СекцияДокумент=", *REQUIRED, "КонецДокумента"]),
        statement(doc([]), ["СекцияДокумент=", "КонецДокумента"]),
        "\n".join([*HEAD, "СекцияДокумент", *END]),
        "\n".join([*HEAD, "КонецФайла"]) + "\n",
        "\n".join([*HEAD, "1CClientBankExchange", *END]) + "\n",
        statement(ACCOUNT, doc([])) + "КонецФайла\nКлюч=значение\n",
        statement(["СекцияРасчСчет", *REQUIRED[:2], "КонецДокумента"]),
        statement(["СекцияРасчСчет", "ДатаНачала=01.02.2024", "НачальныйОстаток=1", "КонецРасчСчет"]),
        "\n\n".join([*HEAD, *doc([]), *END]),
        "\t 1CClientBankExchange \t\r\nКлюч=1\r\n" + "\r\n".join(doc([])) + "\r\nКонецФайла",
        "\n".join(HEAD) + "\n\nx\n",
        statement(doc(["Код=\u200b", "ОКАТО=\u3000значение\u3000", "Получатель\u00a0=\u00a0x"])),
        "\n".join([*HEAD, *ACCOUNT]),
    ]
    return out


def encodings(text: str) -> list[bytes]:
    crlf = text.replace("\n", "\r\n")
    out = [text.encode("utf-8"), b"\xef\xbb\xbf" + text.encode("utf-8"), crlf.encode("utf-8")]
    try:
        out += [crlf.encode("cp1251"), b"\xef\xbb\xbf" + crlf.encode("cp1251")]
    except UnicodeEncodeError:
        pass
    out += [b"\xff\xfe" + text.encode("utf-16-le"), b"\xfe\xff" + text.encode("utf-16-be")]
    return out


def edge_bytes() -> list[bytes]:
    first = "1CClientBankExchange".encode()
    return [
        b"", b" \t\r\n\x0c", b"\x0b\x0b", b"\xef\xbb\xbf", b"\xef\xbb\xbf\n\n", b"\xef\xbb\xbf\xef\xbb\xbf" + first,
        b"\xff\xfe", b"\xfe\xff", b"\xff\xfe" + "1C".encode("utf-16-le") + b"\x00",  # an odd byte
        b"\xff\xfe" + first.decode().encode("utf-16-le") + b"\x00\xd8\n\x00",  # a lone high surrogate
        b"\xfe\xff" + first.decode().encode("utf-16-be") + b"\xdc\x00",  # a lone low surrogate
        first, first + b"\r", first + "\rКонецФайла\r".encode(), b"\n" + first, b"1cclientbankexchange\n",
        first + b"\n\x98\xa0\xa4\xa6\xa7\xa9\xab\xac\xad\xae\xb0\xb1\xb5\xb6\xb7\xbb\n",
        first + b"\n\xc0\xc1=\xe0\xe1\n\xff", first + b"\n\x00=\x00\n",
        b"\xef\xbb\xbf" + first + b"\n\xc3\x28\n", first + b"\n\xed\xa0\x80=1\n", first + b"\n\xf4\x90\x80\x80=1\n",
        first + b"\n\xc0\xaf=1\n",
    ]


def hook_tails(rng: random.Random) -> list[bytes]:
    """Script bytes; the target reads them backwards from the end."""
    tails = []
    for _ in range(4):
        tails.append(bytes(rng.randrange(256) for _ in range(rng.randint(4, 48))) + bytes([rng.randint(64, 255)]))
    return tails


def write(directory: pathlib.Path, data: bytes) -> None:
    (directory / hashlib.sha1(data).hexdigest()).write_bytes(data)


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out", type=pathlib.Path)
    parser.add_argument("--examples", type=pathlib.Path, action="append", default=[],
                        help="a directory of statement files to add (may repeat)")
    args = parser.parse_args(argv)
    parse_dir, hook_dir = args.out / "parse", args.out / "hook"
    parse_dir.mkdir(parents=True, exist_ok=True)
    hook_dir.mkdir(parents=True, exist_ok=True)

    seeds = [b for t in texts() for b in encodings(t)]
    seeds += [generate.generate(n, enc, seed=n) for n in (1, 3, 8) for enc in generate.ENCODINGS]
    seeds += edge_bytes()
    for directory in args.examples:
        if directory.is_dir():
            seeds += [p.read_bytes() for p in sorted(directory.iterdir()) if p.suffix == ".txt" and p.stat().st_size < 65536]

    rng = random.Random(5)
    for data in seeds:
        write(parse_dir, data)
        write(hook_dir, data)
        for tail in hook_tails(rng):
            write(hook_dir, data + tail)
    print(f"{len(list(parse_dir.iterdir()))} parse seeds, {len(list(hook_dir.iterdir()))} hook seeds in {args.out}",
          file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
