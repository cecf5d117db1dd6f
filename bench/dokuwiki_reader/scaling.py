"""DokuWiki reader scaling on hostile input: each pattern at 1x, 10x and 100x.

    python3 bench/dokuwiki_reader/scaling.py

Prints milliseconds per size; time should grow about tenfold per step. A
size marked "!" failed with the padding bound's error, which is timed too.
"""
import time

import _ffi_wrapper

UNIT = 20_000  # characters at 1x


def repeat(unit):
    return lambda mult: unit * max(1, UNIT * mult // len(unit))


def padded(mult):
    rows = max(1, UNIT * mult // 8)
    return "|" + " h |" * 500 + "\n" + "| x |\n" * rows


PATTERNS = {
    "«<code x» lines, no closer": ("dokuwiki", repeat("<code x\nline\n")),
    "«[[» without «]]»": ("dokuwiki", repeat("[[a ")),
    "«{{» without «}}»": ("dokuwiki", repeat("{{a ")),
    "«((» without «))»": ("dokuwiki", repeat("((a ")),
    "«<sub>» without «</sub>»": ("dokuwiki", repeat("<sub>a ")),
    "«%%» without a closer": ("dokuwiki", repeat("%%a ")),
    "«$1 » runs, dollars on": ("dokuwiki+tex_math_dollars", repeat("$1 ")),
    "unclosed «''» runs, smart": ("dokuwiki+smart", repeat("''a ")),
    "short rows padded to 500 columns": ("dokuwiki", padded),
}


def main():
    print(f"{'pattern':36} {'1x':>9} {'10x':>9} {'100x':>9}  (ms)")
    for name, (fmt, make) in PATTERNS.items():
        row = []
        for mult in (1, 10, 100):
            text = make(mult)
            start = time.perf_counter()
            try:
                _ffi_wrapper.convert(fmt, "json", text)
                mark = " "
            except RuntimeError:
                mark = "!"
            row.append(f"{(time.perf_counter() - start) * 1000:8.1f}{mark}")
        print(f"{name:36} " + " ".join(row), flush=True)


if __name__ == "__main__":
    main()
