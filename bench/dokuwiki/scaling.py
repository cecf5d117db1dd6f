"""DokuWiki writer on deep documents: each ladder at 1x, 10x and 100x depth.

    python3 bench/dokuwiki/scaling.py

Prints milliseconds per depth (reading the JSON included).  Where the output
is within the budget, time should grow about tenfold per step; ladders
whose prefixes grow with the square of the depth end in the budget error.
Built as text, since the ladders nest deeper than Python's encoder recurses.
"""
import time

import _ffi_wrapper

HEAD = '{"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":'
PARA = '{"t":"Para","c":[{"t":"Str","c":"x"}]}'


def ladder(open_, close, depth, inner):
    return HEAD + "[" + open_ * depth + inner + close * depth + "]}"


LADDERS = {
    "quotes, one line at the bottom": lambda d: ladder('{"t":"BlockQuote","c":[', "]}", d, PARA),
    "quotes, a line at every level": lambda d: ladder('{"t":"BlockQuote","c":[' + PARA + ",", "]}", d, PARA),
    "bullet lists": lambda d: ladder('{"t":"BulletList","c":[[' + PARA + ",", "]]}", d, PARA),
    "emphasis": lambda d: (HEAD + '[{"t":"Para","c":[' + '{"t":"Emph","c":[' * d + '{"t":"Str","c":"x"}'
                           + "]}" * d + "]}]}"),
    "notes": lambda d: ladder('{"t":"Para","c":[{"t":"Note","c":[', "]}]}", d, PARA),
}


def main():
    print(f"{'ladder':34} {'1,000':>18} {'10,000':>18} {'100,000':>18}  (ms)")
    for name, make in LADDERS.items():
        cells = []
        for depth in (1_000, 10_000, 100_000):
            text = make(depth)
            start = time.perf_counter()
            try:
                _ffi_wrapper.convert("json", "dokuwiki", text)
                note = ""
            except RuntimeError:
                note = " (budget)"
            cells.append(f"{(time.perf_counter() - start) * 1000:.1f}{note}")
        print(f"{name:34} " + " ".join(f"{c:>18}" for c in cells), flush=True)


if __name__ == "__main__":
    main()
