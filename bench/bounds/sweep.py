"""Growth of every writer with nesting depth, and of every reader and writer
with input size, each conversion in a process of its own so that its peak
resident size (the process's own high-water mark) is its own.

    python3 bench/bounds/sweep.py depth [--writers W,...] [--kinds K,...] [--depths 8,...] [--bare] [--mix K,...]
    python3 bench/bounds/sweep.py size  [--formats F,...] [--sizes 1,2,...]   (MB)

depth: a document nested N levels deep (a table in a table's one cell, a
division in a division, a quote, a list item, a definition, a figure, a
note, or a mix of them level after level, the kinds --mix names in turn,
with a word beside each level so the output grows with the depth, unless
--bare) goes from the interchange form to each writer.  size: a Markdown document of mixed blocks, N MB of it, is written
in each format once (outside the figures); then its reading from that
format to the interchange form and its writing from the interchange form to
the format are measured.

A row prints milliseconds and peak MB per step, the growth of time as the
power of the work it follows between neighbouring steps, the steepest of
them (1.0 is linear, 2.0 quadratic; a row above 1.5 is flagged), and
whether the peak stays within 32 times the bytes read plus 256 MiB.  A conversion refused by the output
budget prints "budget" (its time still counts: the refusal must come before
the work it refuses); one that runs past the time limit prints "timeout".
Figures are from one shared machine: read them as ratios.
"""
import argparse
import math
import os
import subprocess
import sys
import tempfile
import time
import zipfile

WRITERS = [
    "html", "html5", "html4", "plain", "native", "latex", "commonmark", "markdown",
    "commonmark_x", "markdown_github", "markdown_phpextra", "markdown_mmd",
    "markdown_strict", "gfm", "rst", "mediawiki", "typst", "dokuwiki", "jira", "asciidoc",
    "man", "opml", "org", "beamer", "revealjs", "ipynb", "epub", "epub3", "epub2", "docx",
    "odt", "rtf", "docbook", "docbook5", "json",
]
KINDS = ["table", "div", "quote", "bullet", "ordered", "definition", "figure", "note", "mixed"]
MIX = ["table", "div", "quote", "bullet", "note", "definition"]
# Readers with a writer of the same name, so the input can be made by writing.
READERS = [
    "markdown", "commonmark", "gfm", "html", "latex", "rst", "org", "mediawiki", "dokuwiki",
    "jira", "typst", "docbook", "man", "opml", "ipynb", "native", "json", "docx", "odt",
    "epub", "rtf",
]
LIMIT_S = 60


PARA = '{"t":"Para","c":[{"t":"Str","c":"%s"}]}'
ATTR = '["",[],[]]'
CELL = ATTR + ',{"t":"AlignDefault"},1,1,'
SPEC = '[{"t":"AlignDefault"},{"t":"ColWidthDefault"}]'

# Each kind as the text before and after the block list it holds: a level
# is `open + blocks + close`, itself a block list.  Built as text, since a
# document ten thousand levels deep is deeper than Python's own encoder goes.
LEVELS = {
    "table": ('[{"t":"Table","c":[' + ATTR + ',[null,[]],[' + SPEC + ',' + SPEC + '],[' + ATTR
              + ',[]],[[' + ATTR + ',0,[],[[' + ATTR + ',[[' + CELL,
              '],[' + CELL + '[' + (PARA % "c") + ']]]]]]],[' + ATTR + ',[]]]}'),
    "div": ('[{"t":"Div","c":[' + ATTR + ',', ']}'),
    "quote": ('[{"t":"BlockQuote","c":', '}'),
    "bullet": ('[{"t":"BulletList","c":[', ']}'),
    "ordered": ('[{"t":"OrderedList","c":[[1,{"t":"Decimal"},{"t":"Period"}],[', ']]}'),
    "definition": ('[{"t":"DefinitionList","c":[[[{"t":"Str","c":"t"}],[', ']]]}'),
    "figure": ('[{"t":"Figure","c":[' + ATTR + ',[null,[]],', ']}'),
    "note": ('[{"t":"Para","c":[{"t":"Str","c":"n"},{"t":"Note","c":', '}]}'),
}
# A word beside each level's block, so the output grows with the depth.
SIBLING = "," + PARA % "s" + "]"


def deep_document(kind, depth, bare=False):
    opens, closes = [], []
    for i in range(depth):
        k = MIX[i % len(MIX)] if kind == "mixed" else kind
        opens.append(LEVELS[k][0])
        closes.append(LEVELS[k][1] + ("]" if bare else SIBLING))
    blocks = "".join(opens) + "[" + PARA % "x" + "]" + "".join(reversed(closes))
    return '{"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":' + blocks + "}"


MIXED_MARKDOWN = """# Heading {n}

A paragraph with *emphasis*, **strong text**, `code`, a [link](http://x.org/{n}) and
words enough to fill a line or two of ordinary prose, number {n}.

- an item
- another item with **bold**
  1. nested
  2. ordered

> A quotation that runs
> over two lines.

| a | b |
|---|---|
| {n} | cell |

```
code block {n}
```

"""


def mixed_markdown(megabytes):
    out, n, size = [], 0, int(megabytes * 1_000_000)
    total = 0
    while total < size:
        piece = MIXED_MARKDOWN.format(n=n)
        out.append(piece)
        total += len(piece)
        n += 1
    return "".join(out)


# Run in a child: reads the input file, converts, prints the seconds and
# its peak and the outcome.
CHILD = r"""
import sys, time, _ffi_wrapper
src, dst, path, binary = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4] == "1"
data = open(path, "rb").read()
if not binary:
    data = data.decode("utf-8")
start = time.perf_counter()
try:
    _ffi_wrapper.convert(src, dst, data)
    outcome = "ok"
except Exception as e:
    outcome = "budget" if "far larger" in str(e) or "budget" in str(e) else "error: " + str(e)[:60]
seconds = time.perf_counter() - start
# The peak of this process image (a fork's own count would start from its
# parent's, which holds every input of the sweep).
hwm = next(l for l in open("/proc/self/status") if l.startswith("VmHWM:")).split()[1]
print(seconds, int(hwm) / 1024, outcome)
"""


def measure_steps(src, dst, paths, binary):
    """measure() over steps of growing work; once a step runs past the time
    limit the larger ones are not tried."""
    results = []
    for path in paths:
        if results and results[-1][2] == "timeout":
            results.append(results[-1])
        else:
            results.append(measure(src, dst, path, binary))
    return results


def measure(src, dst, path, binary):
    """(seconds, peak MB, outcome) of one conversion in a fresh process."""
    proc = subprocess.Popen([sys.executable, "-c", CHILD, src, dst, path, "1" if binary else "0"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    deadline = time.monotonic() + LIMIT_S
    while True:
        pid, status = os.waitpid(proc.pid, os.WNOHANG)
        if pid:
            break
        if time.monotonic() > deadline:
            proc.kill()
            os.waitpid(proc.pid, 0)
            return LIMIT_S, float("nan"), "timeout"
        time.sleep(0.005)
    out = proc.stdout.read().split(maxsplit=2)
    if len(out) < 3:
        return float("nan"), float("nan"), f"crashed ({status})"
    return float(out[0]), float(out[1]), out[2].strip()


def growth(work, seconds):
    """The steepest growth of time between neighbouring steps, as the power
    of the work it follows (1.0: linear; 2.0: quadratic), over the steps
    that took long enough to time."""
    slopes = [
        math.log(s2 / s1) / math.log(w2 / w1)
        for (w1, s1), (w2, s2) in zip(zip(work, seconds), zip(work[1:], seconds[1:]))
        if s1 == s1 and s2 == s2 and s1 >= 0.005 and w2 > w1
    ]
    return max(slopes) if slopes else float("nan")


def print_row(name, steps, results, input_bytes):
    cells, peak_ok = [], True
    for (seconds, peak, outcome), size in zip(results, input_bytes):
        mark = "" if outcome == "ok" else f" {outcome.split(':')[0]}"
        cells.append(f"{seconds * 1000:8.1f}ms {peak:6.0f}MB{mark}")
        if peak == peak and peak > 32 * size / 2**20 + 256:
            peak_ok = False
    timed = [(w, r[0]) for w, r in zip(steps, results) if r[2] != "timeout"]
    slope = growth([w for w, _ in timed], [t for _, t in timed])
    flag = "" if slope != slope or slope < 1.5 else "  SUPERLINEAR"
    if any(r[2] == "timeout" for r in results):
        flag = "  TIMEOUT"
    print(f"{name:28} growth {slope:5.2f}  peak {'ok' if peak_ok else 'OVER'}{flag}")
    for step, cell in zip(steps, cells):
        print(f"    {step:>10}: {cell}")
    sys.stdout.flush()


def sweep_depth(args, tmp):
    writers = args.writers.split(",") if args.writers else WRITERS
    kinds = args.kinds.split(",") if args.kinds else KINDS
    depths = [int(d) for d in args.depths.split(",")]
    for kind in kinds:
        paths, sizes = [], []
        for d in depths:
            path = os.path.join(tmp, f"{kind}-{d}.json")
            with open(path, "w") as f:
                f.write(deep_document(kind, d, args.bare))
            paths.append(path)
            sizes.append(os.path.getsize(path))
        for writer in writers:
            results = measure_steps("json", writer, paths, False)
            print_row(f"{kind} -> {writer}", depths, results, sizes)


def read_bytes(path):
    """The bytes a reader reads: for a package, what its parts inflate to."""
    if zipfile.is_zipfile(path):
        with zipfile.ZipFile(path) as z:
            return sum(i.file_size for i in z.infolist())
    return os.path.getsize(path)


def sweep_size(args, tmp):
    formats = args.formats.split(",") if args.formats else READERS
    sizes = [float(s) for s in args.sizes.split(",")]
    sys.path.insert(0, os.getcwd())
    import _ffi_wrapper

    docs = {}
    for mb in sizes:
        doc = _ffi_wrapper.convert("markdown", "json", mixed_markdown(mb))
        path = os.path.join(tmp, f"doc-{mb}.json")
        with open(path, "w") as f:
            f.write(doc)
        docs[mb] = path
    for fmt in formats:
        inputs, binary = [], False
        for mb in sizes:
            out = _ffi_wrapper.convert("json", fmt, open(docs[mb]).read())
            binary = isinstance(out, bytes)
            path = os.path.join(tmp, f"in-{fmt}-{mb}")
            with open(path, "wb") as f:
                f.write(out if binary else out.encode("utf-8"))
            inputs.append(path)
        read = measure_steps(fmt, "json", inputs, binary)
        print_row(f"read {fmt}", sizes, read, [read_bytes(p) for p in inputs])
        write = measure_steps("json", fmt, [docs[mb] for mb in sizes], False)
        print_row(f"write {fmt}", sizes, write, [os.path.getsize(docs[mb]) for mb in sizes])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("what", choices=["depth", "size"])
    parser.add_argument("--writers")
    parser.add_argument("--kinds")
    parser.add_argument("--depths", default="8,64,512,2000,5000,10000")
    parser.add_argument("--bare", action="store_true", help="no word beside each level")
    parser.add_argument("--mix", help="the kinds the mixed kind takes in turn")
    parser.add_argument("--formats")
    parser.add_argument("--sizes", default="1,2,4,8,16,32,64")
    parser.add_argument("--limit", type=float, default=60, help="seconds a conversion may take")
    args = parser.parse_args()
    global LIMIT_S, MIX
    LIMIT_S = args.limit
    if args.mix:
        MIX = args.mix.split(",")
    with tempfile.TemporaryDirectory() as tmp:
        (sweep_depth if args.what == "depth" else sweep_size)(args, tmp)


if __name__ == "__main__":
    main()
