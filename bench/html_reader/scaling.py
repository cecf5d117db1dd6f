"""HTML reader scaling on hostile input: each pattern at 1x, 10x and 100x.

    python3 bench/html_reader/scaling.py

Prints milliseconds per size (reading into JSON); time should grow about
tenfold per step.
"""
import time

import _ffi_wrapper

UNIT = 100_000  # characters at 1x


def repeat(unit):
    return lambda mult: unit * max(1, UNIT * mult // len(unit))


PATTERNS = {
    "open elements, then unmatched end tags": lambda m: "<b>" * (1000 * m) + "</i>" * (1000 * m),
    "text": repeat("lorem ipsum dolor sit amet, "),
    "«&» runs": repeat("&"),
    "«&amp» without «;»": repeat("&amp"),
    "unterminated «<!--»": lambda m: "<!--" + "a -- b ->" * (UNIT * m // 9),
    "«</» repeated": repeat("</"),
    "«<a» with no «>»": repeat("<a b=c "),
    "unterminated script": lambda m: "<script>" + "</scrip" * (UNIT * m // 7),
    "escaped script, nested «<script»": lambda m: "<script><!--" + "<script>-" * (UNIT * m // 9),
    "unterminated «<!--» with «--!»": lambda m: "<!--" + "a --! b" * (UNIT * m // 7),
    "«&notit» legacy prefixes": repeat("&notit"),
    "list items under deep spans": lambda m: "<li>" + "<span>" * 250 + "<li>x" * (UNIT * m // 5),
    "nested divs": lambda m: "<div>" * (UNIT * m // 5),
    "nested list items": lambda m: "<ul><li>" * (UNIT * m // 8),
    "implied p ends": repeat("<p>a"),
    "notes: many items, one reference each": lambda m: "<p>" + "".join(
        f"<a role=doc-noteref href=#n{k}>{k}</a>" for k in range(100 * m)) + "</p><ol role=doc-endnotes>"
    + "".join(f"<li id=n{k}><p>note {k}</p></li>" for k in range(100 * m)) + "</ol>",
    "rows of 50,000 cells, m rows": lambda m: "<table>" + ("<tr>" + "<td>" * 50_000) * m + "</table>",
}

# Patterns read with text-run extensions, inside one paragraph.
TEXT_RUN_PATTERNS = {
    "«'a » quotes that never close": ("html+smart", lambda m: "<p>" + "'a " * (UNIT * m // 3) + "</p>"),
    "«\"a » quotes that never close": ("html+smart", lambda m: "<p>" + '"a ' * (UNIT * m // 3) + "</p>"),
    "«\\(a » openers that never close": ("html+tex_math_single_backslash",
                                       lambda m: "<p>" + "\\(a " * (UNIT * m // 4) + "</p>"),
    "«$a\\$» escaped closers": ("html+tex_math_dollars", lambda m: "<p>" + "$a\\$" * (UNIT * m // 4) + "</p>"),
}


def main():
    print(f"{'pattern':40} {'1x':>9} {'10x':>9} {'100x':>9}  (ms)")
    cases = [(n, m, "html") for n, m in PATTERNS.items()]
    cases += [(n, m, src) for n, (src, m) in TEXT_RUN_PATTERNS.items()]
    for name, make, source in cases:
        row = []
        for mult in (1, 10, 100):
            text = make(mult)
            start = time.perf_counter()
            _ffi_wrapper.convert(source, "json", text)
            row.append((time.perf_counter() - start) * 1000)
        print(f"{name:40} " + " ".join(f"{ms:9.1f}" for ms in row), flush=True)


if __name__ == "__main__":
    main()
