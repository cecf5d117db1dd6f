"""Typst writer on deep and large documents, each shape at 1x, 10x and 100x.

    python3 bench/typst_writer/scaling.py

Prints milliseconds of json -> typst conversion (reading the interchange
form included) or "budget" where the write stopped at the output budget;
time should grow about tenfold per step until then.
"""
import json
import time

import _ffi_wrapper

N = 1_000  # size at 1x

STR = {"t": "Str", "c": "word"}
SPACE = {"t": "Space"}


# Deep documents are spelled as text: json.dumps recurses.
PARA = '{"t":"Para","c":[{"t":"Str","c":"word"}]}'


def nested(opener, inner, closer):
    return lambda n: opener * n + inner + closer * n


def cell(text):
    return [["", [], []], {"t": "AlignDefault"}, 1, 1, [{"t": "Plain", "c": [{"t": "Str", "c": text}]}]]


def table(n):
    spec = [{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]
    rows = [[["", [], []], [cell(f"c{i}") for _ in range(4)]] for i in range(n)]
    return [{"t": "Table", "c": [["", [], []], [None, []], [spec] * 4, [["", [], []], []],
                                 [[["", [], []], 0, [], rows]], [["", [], []], []]]}]


SHAPES = {
    "nested block quotes": nested('{"t":"BlockQuote","c":[', PARA, "]}"),
    "nested divs": nested('{"t":"Div","c":[["",[],[]],[', PARA, "]]}"),
    "nested bullet lists": nested('{"t":"BulletList","c":[[' + PARA + ",", PARA, "]]}"),
    "nested notes (n/10)": lambda n: nested('{"t":"Para","c":[{"t":"Note","c":[', PARA, "]}]}")(n // 10),
    "nested emphasis": lambda n: '{"t":"Para","c":[' + nested('{"t":"Emph","c":[', '{"t":"Str","c":"w"}', "]}")(n) + "]}",
    "long paragraph (10n words)": lambda n: json.dumps({"t": "Para", "c": [STR, SPACE] * (10 * n)}),
    "table of n rows, 4 cells": lambda n: json.dumps(table(n)[0]),
}


def main():
    print(f"{'shape':28} {'1x':>9} {'10x':>9} {'100x':>9}  (ms)")
    for name, make in SHAPES.items():
        row = []
        for scale in (1, 10, 100):
            doc = '{"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":[' + make(N * scale) + "]}"
            start = time.perf_counter()
            try:
                _ffi_wrapper.convert("json", "typst", doc)
                row.append(f"{(time.perf_counter() - start) * 1000:9.1f}")
            except RuntimeError:
                row.append(f"{'budget':>9}")
        print(f"{name:28} " + " ".join(row), flush=True)


if __name__ == "__main__":
    main()
