"""man reader scaling on hostile input: each pattern at 1x, 10x and 100x.

    python3 bench/man_reader/scaling.py

Prints milliseconds per size; time should grow about tenfold per step.
A size marked "!" failed with the bound's error (expansion or padding past
its per-document bound), which is timed too.
"""
import time

import _ffi_wrapper

UNIT = 20_000  # characters at 1x


def repeat(unit):
    return lambda mult: unit * max(1, UNIT * mult // len(unit))


def string_bomb(mult):
    text = ".ds s0 x\n"
    for k in range(1, 9):
        text += f".ds s{k} " + f"\\*[s{k - 1}]" * 100 + "\n"
    return text + "\\*[s8] a\n" * max(1, UNIT * mult // 10)


def macro_chain(mult):
    n = max(1, UNIT * mult // 20)
    return "".join(f".de m{k}\nw\n.m{k + 1}\n..\n" for k in range(n)) + ".m0\n"


PATTERNS = {
    "one line of nested «.if n»": lambda m: ".if n " * (UNIT * m // 6) + "x\n",
    "«.UR» without «.UE»": repeat(".UR http://x\nlabel\n"),
    "nested «.RS»": repeat(".RS\nx\n"),
    "bodiless «.TP»": repeat(".TP\nterm\n"),
    "macro chain": macro_chain,
    "many macro calls": lambda m: ".de L\nline\n..\n" + ".L\n" * (UNIT * m // 3),
    "string bomb, past the bound": string_bomb,
    "wide tbl table, padded": lambda m: ".TS\n" + "l" * (UNIT * m // 4) + ".\n" + "x\n" * (UNIT * m // 8) + ".TE\n",
    "text blocks «T{» unclosed": repeat(".TS\nl l.\nT{\n"),
}


def main():
    print(f"{'pattern':40} {'1x':>9} {'10x':>9} {'100x':>9}  (ms)")
    for name, make in PATTERNS.items():
        row = []
        for mult in (1, 10, 100):
            text = make(mult)
            start = time.perf_counter()
            try:
                _ffi_wrapper.convert("man", "json", text)
                mark = " "
            except RuntimeError:
                mark = "!"
            row.append(f"{(time.perf_counter() - start) * 1000:8.1f}{mark}")
        print(f"{name:40} " + " ".join(row), flush=True)


if __name__ == "__main__":
    main()
