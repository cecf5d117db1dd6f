"""OPML reader and writer scaling on hostile input: each pattern at 1x, 10x
and 100x.

    python3 bench/opml/scaling.py

Prints milliseconds per size (reading into JSON, or writing from JSON);
time should grow about tenfold per step.
"""
import json
import time

import _ffi_wrapper

UNIT = 100_000  # characters at 1x


def body(inner):
    return "<opml><head><title>t</title></head><body>" + inner + "</body></opml>"


NOTE = "Some *note* text with `code` and a [link](http://x.org).&#10;&#10;" * 10

READ = {
    "flat outline, long notes": lambda m: body(f'<outline text="entry" _note="{NOTE}"/>' * (UNIT * m // 700)),
    "nested outlines, closed": lambda m: body('<outline text="x">' * (UNIT * m // 18) + "</outline>" * (UNIT * m // 18)),
    "nested outlines, unclosed": lambda m: "<opml><body>" + '<outline text="x">' * (UNIT * m // 18),
    "«<!--» without end, top level": lambda m: "<!--" * (UNIT * m // 4),
    "«<!--» without end, in body": lambda m: "<opml><body>" + "<!--" * (UNIT * m // 4),
    "«<!» without end, in body": lambda m: "<opml><body>" + "<!" * (UNIT * m // 2),
    "attribute value full of references": lambda m: body(
        '<outline text="' + "&amp;&#65;&#x42;&lt;b&gt;" * (UNIT * m // 24) + '"/>'),
    "quotes in outline text": lambda m: body('<outline text="' + "&quot;a 'b " * (UNIT * m // 12) + '"/>'),
}


def rising_headers(m):
    model = json.loads(_ffi_wrapper.convert("markdown", "json", ""))
    model["blocks"] = [{"t": "Header", "c": [k + 1, ["", [], []], [{"t": "Str", "c": "h"}]]}
                       for k in range(1000 * m)]
    return json.dumps(model)


def timed(call):
    start = time.perf_counter()
    try:
        call()
        note = ""
    except RuntimeError:
        note = "*"
    return (time.perf_counter() - start) * 1000, note


def main():
    print(f"{'pattern':40} {'1x':>10} {'10x':>10} {'100x':>10}  (ms; * = output budget error)")
    for name, make in READ.items():
        row = [timed(lambda: _ffi_wrapper.convert("opml", "json", make(mult))) for mult in (1, 10, 100)]
        print(f"{name:40} " + " ".join(f"{ms:9.1f}{n or ' '}" for ms, n in row), flush=True)
    row = []
    for mult in (1, 10, 100):
        text = rising_headers(mult)
        row.append(timed(lambda: _ffi_wrapper.convert("json", "opml", text)))
    print(f"{'writing 1,000·m headers of rising level':40} " + " ".join(f"{ms:9.1f}{n or ' '}" for ms, n in row))


if __name__ == "__main__":
    main()
