#!/usr/bin/env python3
"""Markdown to "gfm" and to "commonmark" on one 10 MB document (lists,
tables, code, links, emphasis), side by side with Debian's cmark and
cmark-gfm writing CommonMark (process start excluded: the time of the same
command on an empty file is subtracted) and PyPI's mdformat with
mdformat-gfm (timed inside its interpreter after import; installed at bench
time with `pip install mdformat mdformat-gfm`, left out when absent).

Usage: bench/markdown_writers/throughput.py [RUNS]   (default 3).  Uses the
_ffi_wrapper module of the Python running it."""
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "html"))
import bench as html_bench  # noqa: E402
import gfm  # noqa: E402

TABLE = """| name {n} | size | note |
|:---------|-----:|------|
| alpha    | 1    | *one* |
| beta     | 22   | `two` |

"""


def document(min_bytes):
    parts, size, n = [], 0, 0
    while size < min_bytes:
        s = html_bench.SECTION.format(n=n) + TABLE.format(n=n)
        parts.append(s)
        size += len(s.encode())
        n += 1
    return "".join(parts)


def child(code, *args):
    """Runs Python code in a fresh interpreter; answers its output lines."""
    out = subprocess.run([sys.executable, "-c", code, *args], check=True, capture_output=True,
                         text=True).stdout
    return out.split()


LIBRARY = """
import resource, sys, time
from _ffi_wrapper import convert
text = open(sys.argv[1], encoding="utf-8").read()
base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
best = 1e9
for _ in range(int(sys.argv[3])):
    t0 = time.perf_counter(); convert("markdown", sys.argv[2], text); best = min(best, time.perf_counter() - t0)
print(best, (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - base) / 1024)
"""

MDFORMAT = """
import resource, sys, time
import mdformat
text = open(sys.argv[1], encoding="utf-8").read()
base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
best = 1e9
for _ in range(int(sys.argv[2])):
    t0 = time.perf_counter(); mdformat.text(text, extensions={"gfm"}); best = min(best, time.perf_counter() - t0)
print(best, (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - base) / 1024)
"""


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    text = document(5_000_000) + gfm.document(5_000_000)
    mb = len(text.encode()) / 1e6
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        path, empty = os.path.join(tmp, "doc.md"), os.path.join(tmp, "empty.md")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        open(empty, "w").close()
        for to in ("gfm", "commonmark"):
            secs, peak = map(float, child(LIBRARY, path, to, str(runs)))
            rows.append((f"library -> {to}", mb / secs, peak))
        peers = {"cmark -t commonmark": ["cmark", "-t", "commonmark"],
                 "cmark-gfm -e table -t commonmark": ["cmark-gfm", "-e", "table", "-t",
                                                      "commonmark"]}
        for name, cmd in peers.items():
            if shutil.which(cmd[0]) is None:
                continue
            rate = html_bench.command_rate(runs, cmd, path, empty, mb)
            rows.append((name, rate, html_bench.child_peak_mb([*cmd, path])))
        try:
            secs, peak = map(float, child(MDFORMAT, path, "1"))
            rows.append(("mdformat + mdformat-gfm", mb / secs, peak))
        except subprocess.CalledProcessError:
            print("mdformat is not installed: left out")
    print(f"document: {mb:.1f} MB")
    for name, rate, peak in rows:
        print(f"{name:34s}{rate:8.1f} MB/s   peak {peak:6.0f} MB")
    lib = {n: r for n, r, _ in rows}
    for to, peer in (("commonmark", "cmark -t commonmark"),
                     ("gfm", "cmark-gfm -e table -t commonmark")):
        if peer in lib:
            print(f"library -> {to} / {peer}: {lib['library -> ' + to] / lib[peer]:.2f}")
    if "mdformat + mdformat-gfm" in lib:
        print(f"library -> gfm / mdformat: {lib['library -> gfm'] / lib['mdformat + mdformat-gfm']:.1f}")


if __name__ == "__main__":
    main()
