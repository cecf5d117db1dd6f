#!/usr/bin/env python3
"""Notebooks: reading and writing at 1x, 10x and 100x, to show linear time.

Usage: bench/ipynb/bench.py [PYTHON]   (default: this interpreter, which must
import the built `_ffi_wrapper`).  Shapes: many code cells with stream,
image and result outputs (PNG payloads in Base64); one Markdown cell of
100 kB x scale; one stream output of 100 kB x scale full of terminal escape
sequences; and writing a document of many cells back as a notebook.  Each
figure is the best of three calls; process start is excluded."""
import json
import subprocess
import sys
import time

PNG = ("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="
       * 20)


def many_cells(n):
    cells = []
    for i in range(n):
        cells.append({"cell_type": "markdown", "id": f"m{i}", "metadata": {},
                      "source": [f"## Step {i}\n", "\n", "Some *text* with `code` and a [link](http://x).\n"]})
        cells.append({"cell_type": "code", "id": f"c{i}", "execution_count": i, "metadata": {"tags": ["t"]},
                      "source": [f"x = {i}\n", "plot(x)\n"], "outputs": [
                          {"output_type": "stream", "name": "stdout", "text": [f"{i}\n"] * 5},
                          {"output_type": "display_data", "metadata": {},
                           "data": {"image/png": PNG + str(i % 7), "text/plain": ["<Figure>"]}},
                          {"output_type": "execute_result", "execution_count": i, "metadata": {},
                           "data": {"text/plain": [str(i)]}}]})
    return json.dumps({"nbformat": 4, "nbformat_minor": 5, "metadata": {}, "cells": cells})


def markdown_cell(size):
    para = "A paragraph with *emphasis*, **strong**, `code`, $x^2$ and a [link](http://example.org).\n\n"
    return json.dumps({"cells": [{"cell_type": "markdown", "source": para * (size // len(para))}]})


def ansi_stream(size):
    line = "\x1b[0;31mError\x1b[0m: \x1b[1mvalue\x1b[0m out of range\n"
    return json.dumps({"cells": [{"cell_type": "code", "source": "run()", "outputs": [
        {"output_type": "stream", "name": "stderr", "text": line * (size // len(line))}]}]})


def best(f):
    times = []
    for _ in range(3):
        start = time.perf_counter()
        f()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    # The interpreter named runs the bench; "-" names the running one.
    if len(sys.argv) > 1 and sys.argv[1] not in ("-", sys.executable):
        sys.exit(subprocess.call([sys.argv[1], __file__, "-"]))
    from _ffi_wrapper import convert
    shapes = [
        ("code cells with outputs (100 x scale pairs)", lambda k: many_cells(100 * k), "json"),
        ("one Markdown cell (100 kB x scale)", lambda k: markdown_cell(100_000 * k), "json"),
        ("stream with escapes (100 kB x scale)", lambda k: ansi_stream(100_000 * k), "json"),
        ("writing many cells back (100 x scale pairs)", lambda k: many_cells(100 * k), "ipynb"),
    ]
    print(f"{'shape':48s} {'1x':>10s} {'10x':>10s} {'100x':>10s}   per MB at 100x")
    for name, make, to in shapes:
        row = []
        for k in (1, 10, 100):
            text = make(k)
            row.append((best(lambda: convert("ipynb", to, text)), len(text)))
        per_mb = row[-1][0] / (row[-1][1] / 1e6)
        print(f"{name:48s} " + " ".join(f"{t * 1000:8.1f}ms" for t, _ in row) + f"   {per_mb * 1000:.1f} ms/MB"
              f" ({row[-1][1] / 1e6:.1f} MB)")


if __name__ == "__main__":
    main()
