"""DocBook reader scaling on hostile input: each pattern at 1x, 10x and 100x.

    python3 bench/docbook/scaling.py

Prints milliseconds per size (best of three, DocBook to JSON); time should
grow about tenfold per step.
"""
import time

import _ffi_wrapper

MB = 100_000  # bytes of the repeated part at 1x


def table(rows):
    return "<informaltable><tgroup><tbody>" + "<row><entry>a</entry><entry>b</entry></row>" * rows \
        + "</tbody></tgroup></informaltable>"


PATTERNS = {
    "a run of '&' without ';'": lambda m: "<para>" + "&" * (MB * m) + "</para>",
    "a run of '&' with one ';' at the end": lambda m: "<para>" + "&" * (MB * m) + ";</para>",
    "unterminated <!ENTITY values": lambda m: "<!DOCTYPE a [" + '<!ENTITY e "' * (MB * m // 12) + "]><para>x</para>",
    "CJK lines, east_asian_line_breaks": lambda m: "<para>" + "\u4e2d\u6587\n" * (MB * m // 7) + "</para>",
    "a table of rows": lambda m: table(MB * m // 45),
    "padding: one wide row, many short (fails)": lambda m: "<table><tr>" + "<td>x</td>" * (MB * m // 40)
    + "</tr>" + "<tr><td>x</td></tr>" * (MB * m // 40) + "</table>",
    "xrefs to one 20 KB title (fails)": lambda m: '<section xml:id="s"><title>' + "w " * 10_000
    + "</title></section><para>" + '<xref linkend="s"/>' * (MB * m // 200) + "</para>",
    "sections nested 600 deep, repeated": lambda m: ("<section>" * 600 + "x" + "</section>" * 600) * (m * 8),
}


def main():
    print(f"{'pattern':44} {'1x':>9} {'10x':>9} {'100x':>9}  (ms)")
    for name, make in PATTERNS.items():
        row = []
        ext = "docbook+east_asian_line_breaks" if "east_asian" in name else "docbook"
        for mult in (1, 10, 100):
            text = make(mult)
            best = None
            for _ in range(3):
                t0 = time.perf_counter()
                try:
                    _ffi_wrapper.convert(ext, "json", text)
                except RuntimeError:
                    pass
                t = time.perf_counter() - t0
                best = t if best is None else min(best, t)
            row.append(best * 1000)
        print(f"{name:44} " + " ".join(f"{t:9.1f}" for t in row))


if __name__ == "__main__":
    main()
