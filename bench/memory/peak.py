"""Peak memory of one conversion per path and input size, against the
project's bound: 32 times the input plus 256 MiB.

    python3 bench/memory/peak.py [BUILD_DIR] [--sizes 1,4,16] [--only NAME,...] [--digest]

Each input is made by repeating real documents (the regression corpus under
tests/corpus) or, for tables, generated rows, cut to the size at a line end.
Each conversion runs in a fresh interpreter that reads the input, converts it
and prints its own peak resident size, VmHWM of /proc/self/status (the
interpreter and the module take part of it, and are counted: the bound is for
the whole process).  The rusage maximum would not do: it keeps the resident
size of this script at the fork that started the child.  The output
is not written.  --digest also prints a SHA-256 of each output, to compare
two builds byte for byte.
"""
import glob
import hashlib
import os
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CORPUS = os.path.join(ROOT, "tests", "corpus")

CHILD = """
import hashlib, sys, time, _ffi_wrapper
src = open(sys.argv[1], 'rb').read()
t = time.perf_counter()
out = _ffi_wrapper.convert(sys.argv[2], sys.argv[3], src)
t = time.perf_counter() - t
if isinstance(out, str):
    out = out.encode('utf-8')
peak = next(int(l.split()[1]) for l in open('/proc/self/status') if l.startswith('VmHWM:'))
print(t, peak, len(out), hashlib.sha256(out).hexdigest())
"""


def corpus(kind, pattern):
    files = sorted(glob.glob(os.path.join(CORPUS, kind, "**", pattern), recursive=True))
    return [f for f in files if not f.endswith(".ref.txt")]


def repeat(parts, n, sep="\n\n"):
    text = sep.join(parts) + sep
    if not text.strip():
        sys.exit("empty corpus")
    body = (text * (n // len(text) + 1))[:n]
    return body[: body.rfind("\n") + 1]


def read_all(files):
    return [open(f, encoding="utf-8", errors="replace").read() for f in files]


def pipe_tables(n):
    rows = []
    size = 0
    i = 0
    while size < n:
        if i % 500 == 0:
            head = "| Name | Kind | Count | Notes |\n|:---|:---:|---:|---|\n"
            rows.append("\n" + head)
            size += len(head) + 1
        row = (f"| item {i} | *kind* {i % 7} | {i * 37 % 1000} | "
               f"a `code {i}` cell with [a link](http://example.com/{i}) and **bold** |\n")
        rows.append(row)
        size += len(row)
        i += 1
    return "".join(rows)


def delimited(n, sep):
    rows = [sep.join(["Name", "Kind", "Count", "Notes"]) + "\n"]
    size = len(rows[0])
    i = 0
    while size < n:
        notes = f"\"a note, number {i}\"" if sep == "," else f"a note number {i}"
        row = sep.join([f"item {i}", f"kind {i % 7}", str(i * 37 % 1000), notes]) + "\n"
        rows.append(row)
        size += len(row)
        i += 1
    return "".join(rows)


def markdown_docs():
    return read_all(corpus("markdown", "*.md"))


def mediawiki_docs():
    return read_all(corpus("mediawiki", "*.wiki"))


def rst_docs():
    return read_all(corpus("rst", "*.rst"))


# name, reader, writer, maker(n) -> text
PATHS = [
    ("markdown-docx", "markdown", "docx", lambda n: repeat(markdown_docs(), n)),
    ("gfm-tables-html5", "gfm", "html5", pipe_tables),
    ("csv-html5", "csv", "html5", lambda n: delimited(n, ",")),
    ("csv-docx", "csv", "docx", lambda n: delimited(n, ",")),
    ("tsv-html5", "tsv", "html5", lambda n: delimited(n, "\t")),
    ("mediawiki-html5", "mediawiki", "html5", lambda n: repeat(mediawiki_docs(), n)),
    ("rst-docx", "rst", "docx", lambda n: repeat(rst_docs(), n)),
    ("rst-epub3", "rst", "epub3", lambda n: repeat(rst_docs(), n)),
]


def run(path, reader, writer, env):
    out = subprocess.run([sys.executable, "-c", CHILD, path, reader, writer], check=True,
                         capture_output=True, text=True, env=env).stdout.split()
    return float(out[0]), int(out[1]) * 1024, int(out[2]), out[3]


def main():
    args = sys.argv[1:]
    sizes, only, digest = [1, 4, 16], None, False
    build = "build"
    while args:
        a = args.pop(0)
        if a == "--sizes":
            sizes = [int(s) for s in args.pop(0).split(",")]
        elif a == "--only":
            only = set(args.pop(0).split(","))
        elif a == "--digest":
            digest = True
        else:
            build = a
    env = dict(os.environ, PYTHONPATH=os.path.abspath(os.path.join(build, "_ffi_wrapper")))
    print("| path | input | time | peak | peak / input | bound | within |" + (" sha256 |" if digest else ""))
    print("|---|---|---|---|---|---|---|" + ("---|" if digest else ""))
    with tempfile.TemporaryDirectory() as tmp:
        for name, reader, writer, make in PATHS:
            if only and name not in only:
                continue
            for mb in sizes:
                src = make(mb << 20).encode("utf-8")
                f = os.path.join(tmp, "input")
                open(f, "wb").write(src)
                t, peak, _, sha = run(f, reader, writer, env)
                bound = 32 * len(src) + (256 << 20)
                row = (f"| {name} | {len(src) / 2**20:.1f} MB | {t:.2f} s | {peak / 2**20:.0f} MB"
                       f" | {peak / len(src):.1f} | {bound / 2**20:.0f} MB"
                       f" | {'yes' if peak <= bound else 'NO'} |")
                if digest:
                    row += f" {sha[:16]} |"
                print(row, flush=True)


if __name__ == "__main__":
    main()
