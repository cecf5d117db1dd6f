"""MediaWiki writer on deep documents: ladders 1,000 / 10,000 / 100,000 levels.

    python3 bench/mediawiki/scaling.py

Prints milliseconds (reading the JSON included) and the output size; time
should grow about tenfold per step.  Compact lists end in the budget error.
The ladders are built as text, since they nest deeper than Python's own
encoder recurses.
"""
import time

import _ffi_wrapper

HEAD = '{"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":['
X = '{"t":"Plain","c":[{"t":"Str","c":"x"}]}'
PX = '{"t":"Para","c":[{"t":"Str","c":"x"}]}'
AB = '{"t":"Plain","c":[{"t":"Str","c":"a"}]},{"t":"Plain","c":[{"t":"Str","c":"b"}]},'


def ladder(open_, inner, close, wrap=("", "")):
    return lambda d: HEAD + wrap[0] + open_ * d + inner + close * d + wrap[1] + "]}"


LADDERS = {
    "block quotes": ladder('{"t":"BlockQuote","c":[', PX, "]}"),
    "divisions": ladder('{"t":"Div","c":[["",[],[]],[', PX, "]]}"),
    "emphasis": ladder('{"t":"Emph","c":[', '{"t":"Str","c":"x"}', "]}", ('{"t":"Para","c":[', "]}")),
    "notes": ladder('{"t":"Para","c":[{"t":"Note","c":[', PX, "]}]}"),
    "html lists": ladder('{"t":"BulletList","c":[[' + AB, X, "]]}"),
    "compact lists": ladder('{"t":"BulletList","c":[[' + X + ",", '{"t":"BulletList","c":[[' + X + "]]}", "]]}"),
}


def main():
    print(f"{'ladder':16} {'1,000':>16} {'10,000':>16} {'100,000':>16}  (ms / bytes)")
    for name, make in LADDERS.items():
        row = []
        for depth in (1_000, 10_000, 100_000):
            text = make(depth)
            start = time.perf_counter()
            try:
                size = str(len(_ffi_wrapper.convert("json", "mediawiki", text)))
            except RuntimeError:
                size = "budget"
            row.append(f"{(time.perf_counter() - start) * 1000:8.1f}/{size}")
        print(f"{name:16} " + " ".join(f"{cell:>16}" for cell in row), flush=True)


if __name__ == "__main__":
    main()
