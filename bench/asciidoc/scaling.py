#!/usr/bin/env python3
"""AsciiDoc writer scaling: documents nested 1x, 10x and 100x deep (10,000 to
1,000,000 levels) read from JSON, each timed against the same document
written back as JSON, so the writer's own share shows.  Linear writing keeps
the seconds per level flat across the three depths.

Usage: bench/asciidoc/scaling.py [PYTHON_PATH_OF_THE_MODULE [SHAPE...]]"""
import sys
import time

if len(sys.argv) > 1:
    sys.path.insert(0, sys.argv[1])
from _ffi_wrapper import convert  # noqa: E402

PARA = '{"t":"Para","c":[{"t":"Str","c":"x"}]}'
STR = '{"t":"Str","c":"x"}'
SHAPES = {
    "quotes": ('{"t":"BlockQuote","c":[', PARA, "]}"),
    "bullets": ('{"t":"BulletList","c":[[' + PARA + ",", PARA, "]]}"),
    "notes": ('{"t":"Note","c":[{"t":"Para","c":[', STR, "]}]}"),
    "emphasis": ('{"t":"Emph","c":[', STR, "]}"),
    "underline": ('{"t":"Underline","c":[', STR, "]}"),
    "superscript": ('{"t":"Superscript","c":[{"t":"Str","c":"a"},{"t":"Space"},', STR, "]}"),
    "links": ('{"t":"Link","c":[["",[],[]],[', STR, '],["http://x.org/",""]]}'),
    "admonitions": ('{"t":"Div","c":[["",["note"],[]],[', PARA, "]]}"),
}
INLINE = {"notes", "emphasis", "underline", "superscript", "links"}


def document(shape, depth):
    open_, leaf, close = SHAPES[shape]
    body = open_ * depth + leaf + close * depth
    if shape in INLINE:
        body = '{"t":"Para","c":[' + body + "]}"
    return '{"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":[' + body + "]}"


def timed(text, fmt):
    start = time.perf_counter()
    try:
        out = convert("json", fmt, text, wrap="none")
        result = f"{len(out)} bytes"
    except RuntimeError as e:
        result = "budget error" if "far larger" in str(e) else str(e)[:40]
    return time.perf_counter() - start, result


def main():
    print(f"{'shape':12} {'depth':>9} {'asciidoc s':>10} {'json s':>8} {'us/level':>9}  result")
    for shape in sys.argv[2:] or SHAPES:
        for depth in (10_000, 100_000, 1_000_000):
            text = document(shape, depth)
            ours, result = timed(text, "asciidoc")
            base, _ = timed(text, "json")
            print(f"{shape:12} {depth:9} {ours:10.2f} {base:8.2f} {ours / depth * 1e6:9.2f}  {result}")


if __name__ == "__main__":
    main()
