"""Every writer on documents nested deeper and deeper: tables in tables,
divisions, block quotes, bullet lists, notes and a mix of them, at depths
8, 100, 1,000 and 10,000.

    python3 bench/deep/sweep.py [--writers w1,w2] [--blocks b1,b2] [--depths 8,100,1000]

Each conversion runs in a child process of its own, so its peak resident
memory is its own; a conversion past 60 s is stopped.  Prints, per writer
and block, milliseconds and peak MB at each depth, then the growth of the
time from one depth to the next against the growth of the depth (a linear
writer shows about the same figure; "budget" marks the output budget's
error, which at a great depth is the expected outcome).  The ladders are
built as text, since they nest deeper than Python's own encoder recurses.
"""
import argparse
import os
import resource
import signal
import sys
import time

import _ffi_wrapper

WRITERS = [
    "html5", "html4", "plain", "native", "latex", "beamer", "commonmark", "commonmark_x", "markdown",
    "markdown_github", "markdown_phpextra", "markdown_mmd", "markdown_strict", "gfm", "rst", "mediawiki",
    "typst", "dokuwiki", "jira", "asciidoc", "man", "opml", "org", "revealjs", "ipynb", "rtf", "docbook",
    "docbook5", "json", "epub2", "epub3", "docx", "odt",
]

HEAD = '{"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":['
X = '{"t":"Plain","c":[{"t":"Str","c":"x"}]}'
A0 = '["",[],[]]'
TABLE_OPEN = ('{"t":"Table","c":[' + A0 + ',[null,[]],[[{"t":"AlignDefault"},{"t":"ColWidthDefault"}]],['
              + A0 + ',[]],[[' + A0 + ',0,[],[[' + A0 + ',[[' + A0 + ',{"t":"AlignDefault"},1,1,[')
TABLE_CLOSE = "]]]]]]],[" + A0 + ",[]]]}"
OPEN = {
    "tables": (TABLE_OPEN, TABLE_CLOSE),
    "divisions": ('{"t":"Div","c":[' + A0 + ",[", "]]}"),
    "quotes": ('{"t":"BlockQuote","c":[', "]}"),
    "lists": ('{"t":"BulletList","c":[[', "]]}"),
    "notes": ('{"t":"Para","c":[{"t":"Note","c":[', "]}]}"),
}
BLOCKS = list(OPEN) + ["mixed"]


def ladder(block, depth):
    if block != "mixed":
        opening, closing = OPEN[block]
        return HEAD + opening * depth + X + closing * depth + "]}"
    kinds = [OPEN[k] for k in ("tables", "divisions", "quotes", "lists", "notes")]
    chain = [kinds[i % len(kinds)] for i in range(depth)]
    return HEAD + "".join(o for o, _ in chain) + X + "".join(c for _, c in reversed(chain)) + "]}"


def measure(writer, text):
    """(milliseconds, peak MB, outcome) of one conversion in a child."""
    read, write = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read)
        signal.alarm(60)
        start = time.perf_counter()
        try:
            _ffi_wrapper.convert("json", writer, text)
            outcome = "ok"
        except RuntimeError as error:
            outcome = "budget" if "far larger" in str(error) else "error"
        ms = (time.perf_counter() - start) * 1000
        peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
        os.write(write, f"{ms:.1f} {peak:.0f} {outcome}".encode())
        os._exit(0)
    os.close(write)
    data = os.read(read, 100).decode()
    os.close(read)
    _, status = os.waitpid(pid, 0)
    if not data:
        return None, None, "killed" if os.WIFSIGNALED(status) else "failed"
    ms, peak, outcome = data.split()
    return float(ms), float(peak), outcome


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--writers", default=",".join(WRITERS))
    parser.add_argument("--blocks", default=",".join(BLOCKS))
    parser.add_argument("--depths", default="8,100,1000,10000")
    args = parser.parse_args()
    depths = [int(d) for d in args.depths.split(",")]
    print(f"{'writer':18} {'block':10} " + " ".join(f"{d:>20}" for d in depths) + "  time growth per step")
    for writer in args.writers.split(","):
        for block in args.blocks.split(","):
            cells, times = [], []
            for depth in depths:
                ms, peak, outcome = measure(writer, ladder(block, depth))
                cells.append("-" if ms is None else f"{ms:.0f}ms/{peak:.0f}MB" + ("" if outcome == "ok" else f" {outcome}"))
                times.append(ms)
            growth = []
            for i in range(1, len(depths)):
                if times[i] is None or times[i - 1] is None:
                    growth.append("-")
                else:
                    growth.append(f"{times[i] / max(times[i - 1], 0.5):.1f}/{depths[i] / depths[i - 1]:.0f}")
            print(f"{writer:18} {block:10} " + " ".join(f"{c:>20}" for c in cells) + "  " + " ".join(growth),
                  flush=True)


if __name__ == "__main__":
    sys.exit(main())
