"""Compiles Typst math formulas with the pinned `typst` package.

usage: typst_compile.py FILE

FILE holds one JSON record a line: {"tex", "display", "typst", "label"}.
Each formula goes inside $ ... $ (with blanks for display math), its label
after it.  All formulas are compiled as one document first; when that gives
an error or a warning, each is compiled alone and every failing one is
printed with its TeX.  Exit status 0 when all compile cleanly, 1 otherwise,
77 when the package is missing.
"""
import json
import sys

try:
    import typst
except ImportError:
    sys.exit(77)


def source(record):
    body = f"$ {record['typst']} $" if record["display"] else f"${record['typst']}$"
    if record["label"]:
        body += " " + record["label"]
    return body


def problems(text):
    try:
        _, warnings = typst.compile_with_warnings(text.encode(), format="svg")
    except typst.TypstError as e:
        return [f"error: {e}"]
    return [f"warning: {w.message}" for w in warnings]


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        records = [json.loads(line) for line in f if line.strip()]
    # Labels must be unique in one document; the joint run drops them.
    joint = "\n\n".join(source({**r, "label": None}) for r in records)
    if not problems(joint) and not any(problems(source(r)) for r in records if r["label"]):
        print(f"{len(records)} formulas compile")
        return 0
    failed = 0
    for r in records:
        for p in problems(source(r)):
            failed += 1
            print(f"formula {r['tex']!r} ({'display' if r['display'] else 'inline'}) as {source(r)!r}: {p}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
