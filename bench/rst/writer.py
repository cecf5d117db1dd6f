#!/usr/bin/env python3
"""reStructuredText writer: scaling on deep documents and one long
paragraph (10,000 / 100,000 / 1,000,000, from the interchange form, reading
the JSON included), and throughput on the HTML benchmark's Markdown
document of about 10 MB, read once into the model and written from it.

    python3 bench/rst/writer.py [RUNS]

Scaling rows should grow about tenfold per step; a row that ends in the
budget error says so.  Throughput is MB/s of rst output, best of RUNS
(default 3), with the peak memory of the writing process.
"""
import os
import resource
import subprocess
import sys
import tempfile
import time

import _ffi_wrapper

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "html"))
import bench as html_bench  # noqa: E402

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


def nested_tables(depth):
    """Tables nested `depth` deep, two rows of two cells, the inner table in
    the first cell of both rows: 2^depth - 1 tables."""
    attr = '["",[],[]]'
    spec = '[{"t":"AlignDefault"},{"t":"ColWidthDefault"}]'
    table = None
    for _ in range(depth):
        first = '{"t":"Plain","c":[{"t":"Str","c":"x"}]}' + ("," + table if table else "")
        cells = (f'[{attr},{{"t":"AlignDefault"}},1,1,[{first}]],'
                 f'[{attr},{{"t":"AlignDefault"}},1,1,[{{"t":"Plain","c":[{{"t":"Str","c":"y"}}]}}]]')
        row = f"[{attr},[{cells}]]"
        table = (f'{{"t":"Table","c":[{attr},[null,[]],[{spec},{spec}],[{attr},[]],'
                 f'[[{attr},0,[],[{row},{row}]]],[{attr},[]]]}}')
    return HEAD + "[" + table + "]}"


def nested():
    # Each table is measured once and drawn once, so the time follows the
    # output: about sixteen times more per four levels.
    print(f"{'nested tables':36} " + " ".join(f"{d:>9}" for d in ("4 deep", "8 deep", "12 deep"))
          + "  (ms)")
    row = []
    for depth in (4, 8, 12):
        doc = nested_tables(depth)
        start = time.perf_counter()
        _ffi_wrapper.convert("json", "rst", doc)
        row.append(f"{(time.perf_counter() - start) * 1000:8.1f} ")
    print(f"{'':36} " + " ".join(f"{c:>9}" for c in row), flush=True)


def one(name, n):
    """Times one case in this process: ms, and "*" after a budget error."""
    doc = CASES[name](n)
    start = time.perf_counter()
    try:
        _ffi_wrapper.convert("json", "rst", doc)
        mark = " "
    except Exception:  # noqa: BLE001 - the budget error
        mark = "*"
    return f"{(time.perf_counter() - start) * 1000:8.1f}{mark}"


def scaling():
    # Each size in a process of its own, so one case's peak memory does not
    # add to the next.
    print(f"{'case':36} {'10,000':>9} {'100,000':>9} {'1,000,000':>10}  (ms)")
    for name in CASES:
        row = [subprocess.run([sys.executable, __file__, "--one", name, str(n)], check=True,
                              capture_output=True, text=True).stdout.strip("\n")
               for n in (10_000, 100_000, 1_000_000)]
        print(f"{name:36} " + " ".join(f"{c:>9}" for c in row), flush=True)
    print("(* the write ended with the output budget error)")


CHILD = """
import resource, sys, time
from _ffi_wrapper import convert
model = open(sys.argv[1], encoding="utf-8").read()
best, out = 1e9, ""
for _ in range(int(sys.argv[2])):
    t0 = time.perf_counter(); out = convert("json", "rst", model)
    best = min(best, time.perf_counter() - t0)
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
print(len(out.encode()), best, peak)
"""


def throughput(runs):
    parts, size, n = [], 0, 0
    while size < 10_000_000:
        s = html_bench.SECTION.format(n=n)
        parts.append(s)
        size += len(s.encode())
        n += 1
    model = _ffi_wrapper.convert("markdown", "json", "".join(parts))
    size_json = len(model.encode())
    with tempfile.NamedTemporaryFile("w", suffix=".json", encoding="utf-8", delete=False) as f:
        f.write(model)
    del model
    try:
        out = subprocess.run([sys.executable, "-c", CHILD, f.name, str(runs)], check=True,
                             capture_output=True, text=True).stdout.split()
    finally:
        os.unlink(f.name)
    mb, best, peak = int(out[0]) / 1e6, float(out[1]), float(out[2])
    print(f"throughput: {mb:.1f} MB of rst in {best * 1000:.0f} ms (JSON reading included): "
          f"{mb / best:.1f} MB/s, peak RSS of the process {peak:.0f} MB "
          f"(model JSON {size_json / 1e6:.0f} MB held as text)")


if __name__ == "__main__":
    if sys.argv[1:2] == ["--one"]:
        print(one(sys.argv[2], int(sys.argv[3])))
        sys.exit(0)
    scaling()
    nested()
    throughput(int(sys.argv[1]) if len(sys.argv) > 1 else 3)
