"""MediaWiki reader on hostile input: each pattern at 1x, 10x and 100x.

    python3 bench/mediawiki/reader_scaling.py

Prints milliseconds for MediaWiki to JSON; each row should grow about
tenfold per step.  1x is 10,000 repetitions of the pattern.  A "*" marks a
read that failed on the table cell bound.
"""
import time

import _ffi_wrapper

BASE = 10_000

PATTERNS = {
    "unclosed <!-- before one >": lambda n: "<!--" * n + " >",
    "unclosed {{a": lambda n: "{{a" * n,
    "<b> then one </x>": lambda n: "<b>" * n + "</x>",
    "<ref> then one </x>": lambda n: "<ref>" * n + "</x>",
    "<a  before one >": lambda n: "<a " * n + ">",
    "lines of one paragraph with open refs": lambda n: "line <ref>x\n" * n,
    "heading of unclosed [[": lambda n: "== " + "[[" * n + " ==",
    "unclosed [[a": lambda n: "[[a" * n,
    "unclosed [[a, then a bar": lambda n: "[[a|" * n,
    "unclosed [x": lambda n: "[x" * n,
    "term line of unclosed [[": lambda n: "; " + "[[" * n + " : d",
    "wide first table row over short rows": lambda n: "{|\n" + "| colspan=1000 | x\n" * (n // 10)
    + "|-\n| y\n" * (n // 10) + "|}",
    "nested <sup>, closed": lambda n: "<sup>" * n + "x" + "</sup>" * n,
    "apostrophes '' with blanks": lambda n: "'' " * n,
    "apostrophes ''' with blanks": lambda n: "''' " * n,
    "apostrophes ''''' with blanks": lambda n: "''''' " * n,
    "apostrophes ''a": lambda n: "''a" * n,
    "apostrophes '''a": lambda n: "'''a" * n,
    "apostrophes '''''a": lambda n: "'''''a" * n,
    "apostrophes '''a''b": lambda n: "'''a''b" * n,
    "apostrophe runs parted by <nowiki/>": lambda n: "''a''<nowiki/>" * n,
    "table cells of unclosed <ref>": lambda n: "{|\n" + "| a<ref>b || c\n" * (n // 10) + "|}",
    "table cells of closed <ref> holding bars": lambda n: "{|\n" + "| a<ref>b||c</ref> || d\n" * (n // 10) + "|}",
    "<li> items opening with ==": lambda n: "<ul>" + "<li>== a ==</li>" * (n // 10) + "</ul>",
}


def main():
    print(f"{'pattern':40} {'1x':>10} {'10x':>10} {'100x':>10}  (ms)")
    for name, make in PATTERNS.items():
        row = []
        for factor in (1, 10, 100):
            text = make(BASE * factor)
            start = time.perf_counter()
            mark = ""
            try:
                _ffi_wrapper.convert("mediawiki", "json", text)
            except RuntimeError:
                mark = "*"
            row.append(f"{(time.perf_counter() - start) * 1000:.1f}{mark}")
        print(f"{name:40} " + " ".join(f"{ms:>10}" for ms in row), flush=True)


if __name__ == "__main__":
    main()
