"""Prints a readable summary of a client-bank exchange statement.

Usage: python summary.py STATEMENT_FILE
"""

import sys

import kalvorn_py


def main(argv: list[str]) -> int:
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(argv[1], "rb") as f:
        data = f.read()
    try:
        statement = kalvorn_py.parse(data)
    except kalvorn_py.SyntaxError as e:
        print(f"{argv[1]}: line {e.detail.lineno}: {e}", file=sys.stderr)
        return 1
    except kalvorn_py.ParseError as e:
        print(f"{argv[1]}: {e}", file=sys.stderr)
        return 1

    print(f"Encoding: {statement.encoding}")
    print("Header:")
    for key, value in statement.header.items():
        print(f"  {key} = {value}")
    print(f"Accounts: {len(statement.accounts)}")
    for number, account in statement.accounts.items():
        print(f"  {number}")
        for i in account.intervals:
            end = i.date_end or "..."
            print(f"    {i.date_start} - {end}: opening {i.start_amount}, closing {i.end_amount},"
                  f" in {i.total_income}, out {i.total_expense}")
    print(f"Documents: {len(statement.documents)}")
    for d in statement.documents:
        print(f"  {d.doc_type} No. {d.doc_number} of {d.doc_date}: {d.amount}")
        print(f"    from {d.counterparty or d.counterparty_inn} to {d.payee or d.payee_inn}")
        print(f"    {d.purpose}")
    print(f"Warnings: {len(statement.warnings)}")
    for lineno, message in statement.warnings:
        print(f"  line {lineno}: {message}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
