"""Growth of every writer with nesting depth, and of every reader and writer
with input size, each conversion in a process of its own so that its peak
resident size (the process's own high-water mark) is its own.

    python3 bench/bounds/sweep.py depth [--writers W,...] [--kinds K,...] [--depths 8,...] [--bare] [--mix K,...]
    python3 bench/bounds/sweep.py size  [--formats F,...] [--writers W,...] [--sizes 1,2,...] [--cap MB]   (MB)

depth: a document nested N levels deep (a table in a table's one cell, a
division in a division, a quote, a list item, a definition, a figure, a
note, or a mix of them level after level, the kinds --mix names in turn,
with a word beside each level so the output grows with the depth, unless
--bare) goes from the interchange form to each writer.  size: a Markdown document of mixed blocks, N MB of it, is written
in each format once (outside the figures); then its reading from that
format to the interchange form and its writing from the interchange form to
the format are measured, for every reader (delimited text, which no writer
makes, from generated rows) and every writer.

A row prints milliseconds and peak MB per step, the growth of time as the
power of the work it follows between neighbouring steps, the steepest of
them (1.0 is linear, 2.0 quadratic; a row above 1.5 is flagged), and
whether the peak stays within 32 times the bytes read plus 256 MiB.  The size
sweep also fits peak = base + slope x input over the steps (least squares) and
prints the slope in bytes per input byte, the peak's growth per doubling of the
input, and marks each step over its bound with "OVER".  A step whose peak
the fit puts past --cap MB (default 5,000) is not run ("skipped"), and a
child whose resident size passes the cap is stopped ("cap"), so the sweep's
own peak stays below it.  A conversion refused by the output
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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "memory"))
import peak  # noqa: E402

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
# Readers with no writer of their own, and the Markdown variants' names (one
# reader, different extensions): their input is made another way.
OTHER_READERS = {
    "commonmark_x": "commonmark_x", "markdown_strict": "markdown_strict",
    "markdown_mmd": "markdown_mmd", "markdown_phpextra": "markdown_phpextra",
    "markdown_github": "markdown_github", "csv": None, "tsv": None,
}
LIMIT_S = 60
# Resident megabytes past which a child is stopped, and above which a step
# the fit predicts is not run.
CAP_MB = 5000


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


def delimited(megabytes, sep):
    """Rows of four short fields (one of them quoted, for CSV), the shape a
    spreadsheet exports: the memory bench's table."""
    return peak.delimited(int(megabytes * 1_000_000), sep)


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
        rss = resident_mb(proc.pid)
        if rss > CAP_MB:
            proc.kill()
            os.waitpid(proc.pid, 0)
            return float("nan"), rss, "cap"
        time.sleep(0.005)
    out = proc.stdout.read().split(maxsplit=2)
    if len(out) < 3:
        return float("nan"), float("nan"), f"crashed ({status})"
    return float(out[0]), float(out[1]), out[2].strip()


def resident_mb(pid):
    """The child's resident size now, in MB (0 once it is gone)."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0


def peak_fit(sizes, peaks):
    """Least-squares base (MB) and slope (bytes per input byte) of the peak
    against the bytes read, over the steps that ran."""
    pts = [(x / 2**20, y) for x, y in zip(sizes, peaks) if y == y]
    if len(pts) < 2:
        return float("nan"), float("nan")
    n = len(pts)
    mx = sum(x for x, _ in pts) / n
    my = sum(y for _, y in pts) / n
    sxx = sum((x - mx) ** 2 for x, _ in pts)
    if sxx == 0:
        return float("nan"), float("nan")
    slope = sum((x - mx) * (y - my) for x, y in pts) / sxx
    return my - slope * mx, slope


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


def bound_mb(size):
    return 32 * size / 2**20 + 256


def measure_sized(src, dst, paths, binary, sizes):
    """measure_steps() for a size ladder, which also leaves out a step the
    fit of the steps before it puts past the cap (a single step is taken
    to grow in proportion to its input)."""
    results = []
    for path, size in zip(paths, sizes):
        if results and results[-1][2] in ("timeout", "cap", "skipped"):
            results.append((float("nan"), float("nan"), "skipped" if results[-1][2] != "timeout" else "timeout"))
            continue
        done = [(z, r[1]) for z, r in zip(sizes, results) if r[1] == r[1]]
        if done:
            base, slope = peak_fit([z for z, _ in done], [p for _, p in done])
            if slope != slope:
                predicted = done[-1][1] * size / done[-1][0]
            else:
                predicted = base + slope * size / 2**20
            if predicted > CAP_MB:
                results.append((float("nan"), predicted, "skipped"))
                continue
        results.append(measure(src, dst, path, binary))
    return results


def print_size_row(name, results, sizes):
    """One path's ladder: each step's time and peak, their growth from the
    step before (per doubling of the input), the peak against its bound, and
    the fit of the peak to the input."""
    ran = [(z, r) for z, r in zip(sizes, results) if r[2] not in ("skipped", "cap", "timeout")]
    base, slope = peak_fit([z for z, _ in ran], [r[1] for _, r in ran])
    timed = [(z, r[0]) for z, r in ran]
    tgrowth = growth([z for z, _ in timed], [t for _, t in timed])
    over = [f"{z / 2**20:.0f}" for z, r in ran if r[1] == r[1] and r[1] > bound_mb(z)]
    flags = ""
    if over:
        flags += "  OVER at " + ",".join(over) + " MB"
    if tgrowth == tgrowth and tgrowth >= 1.5:
        flags += "  SUPERLINEAR"
    print(f"{name:26} time growth {tgrowth:5.2f}  peak fit {base:6.0f} MB + {slope:5.1f} B/B{flags}")
    prev = None
    for size, (seconds, peak, outcome) in zip(sizes, results):
        mb = size / 2**20
        if outcome == "skipped":
            print(f"    {mb:8.1f} MB: skipped (peak predicted {peak:.0f} MB, past the {CAP_MB} MB cap)")
            continue
        if outcome == "cap":
            print(f"    {mb:8.1f} MB: stopped at {peak:.0f} MB resident (the {CAP_MB} MB cap)")
            prev = None
            continue
        mark = "" if outcome == "ok" else f" {outcome.split(':')[0]}"
        ratio = ""
        if prev and prev[0] > 0 and size > prev[0]:
            doublings = math.log2(size / prev[0])
            if doublings > 0 and prev[1] > 0.005 and seconds == seconds:
                ratio += f"  time x{(seconds / prev[1]) ** (1 / doublings):4.2f}"
            if prev[2] == prev[2] and peak == peak:
                ratio += f"  peak x{(peak / prev[2]) ** (1 / doublings):4.2f}"
        within = "" if peak != peak or peak <= bound_mb(size) else "  OVER"
        print(f"    {mb:8.1f} MB: {seconds * 1000:9.1f} ms {peak:6.0f} MB"
              f" (bound {bound_mb(size):5.0f}, {peak / mb if mb else 0:5.1f} B/B){ratio}{mark}{within}")
        prev = (size, seconds, peak)
    sys.stdout.flush()


# Run in a child: converts one file into another (the inputs of the sweep are
# made in children too, so that this process stays small).
MAKE = r"""
import sys, _ffi_wrapper
src, dst, path, out = sys.argv[1:5]
data = open(path, "rb").read()
if src not in ("docx", "odt", "epub"):
    data = data.decode("utf-8")
res = _ffi_wrapper.convert(src, dst, data)
open(out, "wb").write(res if isinstance(res, bytes) else res.encode("utf-8"))
"""


def make(src, dst, path, out):
    """Whether the child made `out`; one that passes the cap is stopped."""
    proc = subprocess.Popen([sys.executable, "-c", MAKE, src, dst, path, out],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while proc.poll() is None:
        if resident_mb(proc.pid) > CAP_MB:
            proc.kill()
            proc.wait()
            return False
        time.sleep(0.005)
    return proc.returncode == 0


def sweep_size(args, tmp):
    formats = args.formats.split(",") if args.formats is not None else READERS + list(OTHER_READERS)
    formats = [f for f in formats if f]
    writers = args.writers.split(",") if args.writers is not None else WRITERS
    writers = [w for w in writers if w]
    sizes = [float(s) for s in args.sizes.split(",")]

    def markdown_doc(mb, name):
        md = os.path.join(tmp, f"{name}.md")
        with open(md, "w") as f:
            f.write(mixed_markdown(mb))
        path = os.path.join(tmp, f"{name}.json")
        made = make("markdown", "json", md, path)
        os.remove(md)
        return path if made else None

    # A writer reads the interchange form: its ladder is in megabytes of
    # that form, the Markdown scaled down by the ratio of the two at 1 MB.
    probe = markdown_doc(1, "probe")
    ratio = os.path.getsize(probe) / 1_000_000
    os.remove(probe)
    # A step whose input could not be made within the cap is left out.
    docs = {mb: markdown_doc(mb, f"doc-{mb}") for mb in sizes} if formats else {}
    for fmt in formats:
        inputs = []
        binary = fmt in ("docx", "odt", "epub")
        for mb in sizes:
            path = os.path.join(tmp, f"in-{fmt}-{mb}")
            if fmt in ("csv", "tsv"):
                with open(path, "w") as f:
                    f.write(delimited(mb, "," if fmt == "csv" else "\t"))
            elif not docs[mb] or not make("json", OTHER_READERS.get(fmt) or fmt, docs[mb], path):
                print(f"    (no {mb} MB input for {fmt}: making it passed the cap or failed)")
                continue
            inputs.append(path)
        read_sizes = [read_bytes(p) for p in inputs]
        read = measure_sized(fmt, "json", inputs, binary, read_sizes)
        print_size_row(f"read {fmt}", read, read_sizes)
        for p in inputs:
            os.remove(p)
    for p in docs.values():
        if p:
            os.remove(p)
    if not writers:
        return
    wdocs = {mb: markdown_doc(mb / ratio, f"wdoc-{mb}") for mb in sizes}
    wdocs = {mb: p for mb, p in wdocs.items() if p}
    doc_sizes = [os.path.getsize(p) for p in wdocs.values()]
    for fmt in writers:
        write = measure_sized("json", fmt, list(wdocs.values()), False, doc_sizes)
        print_size_row(f"write {fmt}", write, doc_sizes)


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
    parser.add_argument("--cap", type=float, default=5000, help="resident MB a conversion may reach")
    args = parser.parse_args()
    global LIMIT_S, MIX, CAP_MB
    LIMIT_S = args.limit
    CAP_MB = args.cap
    if args.mix:
        MIX = args.mix.split(",")
    with tempfile.TemporaryDirectory() as tmp:
        (sweep_depth if args.what == "depth" else sweep_size)(args, tmp)


if __name__ == "__main__":
    main()
