"""man reader scaling on hostile input: each pattern at 1x, 10x and 100x.

    python3 bench/man_reader/scaling.py

Prints milliseconds per size; time should grow about tenfold per step (or
stay flat where a per-document budget is spent).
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
    "macro calls past the budget": lambda m: ".de L\nline\n..\n" + ".L\n" * (UNIT * m // 3),
    "string bomb, budget spent": string_bomb,
    "wide tbl table padded to the bound": lambda m: ".TS\n" + "l" * (UNIT * m // 4) + ".\n" + "x\n" * (UNIT * m // 8) + ".TE\n",
    "text blocks «T{» unclosed": repeat(".TS\nl l.\nT{\n"),
}


def main():
    print(f"{'pattern':40} {'1x':>9} {'10x':>9} {'100x':>9}  (ms)")
    for name, make in PATTERNS.items():
        row = []
        for mult in (1, 10, 100):
            text = make(mult)
            start = time.perf_counter()
            _ffi_wrapper.convert("man", "json", text)
            row.append((time.perf_counter() - start) * 1000)
        print(f"{name:40} " + " ".join(f"{ms:9.1f}" for ms in row), flush=True)


if __name__ == "__main__":
    main()
