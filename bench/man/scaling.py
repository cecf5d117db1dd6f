"""Man writer scaling: deep documents and one long paragraph at 1x, 10x and
100x, from the interchange form (reading the JSON included).

    python3 bench/man/scaling.py

Prints milliseconds per size; time should grow about tenfold per step.
"""
import time

import _ffi_wrapper

HEAD = '{"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":'
PARA = '{"t":"Para","c":[{"t":"Str","c":"x"}]}'
WORD = '{"t":"Str","c":"word."},{"t":"Space"},{"t":"Str","c":"-x"},{"t":"Space"}'


def ladder(open_, close, depth, inner):
    return open_ * depth + inner + close * depth


CASES = {
    "block quotes": lambda n: HEAD + "[" + ladder('{"t":"BlockQuote","c":[', "]}", n, PARA) + "]}",
    "bullet lists": lambda n: HEAD + "["
    + ladder('{"t":"BulletList","c":[[' + PARA + ",", "]]}", n, PARA) + "]}",
    "emphasis": lambda n: HEAD + '[{"t":"Para","c":['
    + ladder('{"t":"Emph","c":[', "]}", n, '{"t":"Str","c":"x"}') + "]}]}",
    "notes": lambda n: HEAD + '[{"t":"Para","c":['
    + ladder('{"t":"Note","c":[{"t":"Para","c":[', "]}]}", n, '{"t":"Str","c":"x"}') + "]}]}",
    "one long paragraph (n word pairs)": lambda n: HEAD + '[{"t":"Para","c":['
    + ",".join([WORD] * n) + ',{"t":"Str","c":"end"}]}]}',
}


def main():
    print(f"{'case':40} {'10,000':>9} {'100,000':>9} {'1,000,000':>10}  (ms)")
    for name, make in CASES.items():
        row = []
        for n in (10_000, 100_000, 1_000_000):
            doc = make(n)
            start = time.perf_counter()
            _ffi_wrapper.convert("json", "man", doc)
            row.append((time.perf_counter() - start) * 1000)
        print(f"{name:40} " + " ".join(f"{ms:9.1f}" for ms in row), flush=True)


if __name__ == "__main__":
    main()
