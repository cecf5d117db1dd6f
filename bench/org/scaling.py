"""Org reader on hostile input, each pattern at 1x, 10x and 100x.

    python3 bench/org/scaling.py

Prints milliseconds (reading into the interchange form included); time
should grow about tenfold per step.
"""
import time

import _ffi_wrapper

N = 1_000  # repetitions at 1x


def nest(opener, closer):
    return lambda n: opener * n + "a" + closer * n


PATTERNS = {
    "drawers without end lines": lambda n: ":d:\n" * n + "x",
    "«/*» … «*/» emphasis": nest("/*", "*/"),
    "«[fn::» notes": nest("[fn::", "]"),
    "«x^{» … «}» braces": nest("x^{", "}"),
    "unclosed «:properties:» lines": lambda n: ":properties:\n" * n,
    "one line of «$a »": lambda n: "$a " * n,
    "one line of «\"a » (smart)": lambda n: '"a ' * n,
    "one line of «<a »": lambda n: "<a " * n + ">",
    "one line of «x^{»": lambda n: "x^{" * n + "\n",
    "one line of «*a »": lambda n: "*a " * n,
    "definition referenced n times": lambda n: "[fn:1] " + "word " * 1000 + "\n\n\nr" + "[fn:1]" * n,
    "nested quote blocks": lambda n: "#+begin_quote\n" * n + "x\n" + "#+end_quote\n" * n,
    "nested generic blocks": lambda n: "#+begin_x\n" * n + "x\n" + "#+end_x\n" * n,
    "unclosed «#+begin_comment» lines": lambda n: "#+begin_comment\n" * n,
    "«- - - …» on one line": lambda n: "- " * n + "x",
    "items indented one more each (n/10)": lambda n: "".join(" " * i + "- a\n" for i in range(n // 10)),
    "a row of n cells, n «|» lines": lambda n: "|" + "a|" * n + "\n" + "|\n" * n,
    "lists parted by two blank lines": lambda n: "- a\n\n\n" * n,
    "items holding blocks of two blank lines": lambda n: "- a\n  #+begin_src\n\n\n  #+end_src\n" * n,
    "star items indented one more each (n/10)": lambda n: "".join(" " * i + "* a\n" for i in range(1, n // 10)),
}


def main():
    print(f"{'pattern':40} {'1x':>9} {'10x':>9} {'100x':>9}  (ms)")
    for name, make in PATTERNS.items():
        fmt = "org+smart" if "smart" in name else "org"
        row = []
        for scale in (1, 10, 100):
            text = make(N * scale)
            start = time.perf_counter()
            mark = ""
            try:
                _ffi_wrapper.convert(fmt, "json", text)
            except RuntimeError:
                mark = "*"
            row.append(f"{(time.perf_counter() - start) * 1000:.1f}{mark}")
        print(f"{name:40} " + " ".join(f"{ms:>9}" for ms in row), flush=True)


if __name__ == "__main__":
    main()
