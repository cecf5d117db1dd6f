#!/usr/bin/env python3
"""The EPUB 3 writer against ebooklib (PyPI) building a book of the same
chapters.

    python3 bench/epub/writer.py [PYTHON] [--runs N] [--mb M] [--build DIR] [--bench-build DIR]

PYTHON (default: this interpreter) must import ebooklib; the module comes
from DIR/_ffi_wrapper (default build/).  The input is the regression
corpus' reStructuredText documents (tests/corpus/rst) repeated to M MB
(default 2), cut at a line end.

Ours: `epub_writer_bench` (built by bench/build.sh in the --bench-build
tree, default build-bench/) reads
the text into the model once and times the writer alone on copies of it,
best of N (default 5).  The peer gets the same chapters, split at the
first-level headings as the writer splits them, each as its title and its
blocks' plain text, one paragraph per block, made once through the module;
timed is ebooklib making the book of them (`EpubHtml` per chapter, table of
contents, NCX and navigation document) and writing it to memory, best of N.
"ratio" is the peer's time over ours.  The peak is one whole conversion,
rst to epub3 through the module in a fresh interpreter (VmHWM), against the
bound of 32 times the input plus 256 MiB.
"""
import glob
import html
import io
import json
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CORPUS = os.path.join(ROOT, "tests", "corpus", "rst")

PEAK_CHILD = """
import sys, _ffi_wrapper
src = open(sys.argv[1], 'rb').read()
out = _ffi_wrapper.convert('rst', 'epub3', src)
print(next(int(l.split()[1]) for l in open('/proc/self/status') if l.startswith('VmHWM:')), len(out))
"""


def rst_text(size):
    files = sorted(f for f in glob.glob(os.path.join(CORPUS, "**", "*.rst"), recursive=True))
    text = "\n\n".join(open(f, encoding="utf-8", errors="replace").read() for f in files) + "\n\n"
    body = (text * (size // len(text) + 1))[:size]
    return body[: body.rfind("\n") + 1]


def chapters(convert, text):
    """(title, [paragraph text]) per chapter: the blocks from one top-level
    first-level heading to the next."""
    doc = json.loads(convert("rst", "json", text))
    groups = [[None, []]]
    for block in doc["blocks"]:
        if block["t"] == "Header" and block["c"][0] == 1:
            groups.append([block, []])
        else:
            groups[-1][1].append(block)
    if groups[0][1] == []:
        groups.pop(0)
    out = []
    for header, blocks in groups:
        def plain(bs):
            return convert("json", "plain", json.dumps(dict(doc, blocks=bs)), wrap="none")
        title = plain([{"t": "Para", "c": header["c"][2]}]).strip() if header else ""
        paragraphs = [p.strip() for p in plain(blocks).split("\n\n") if p.strip()]
        out.append((title or "Untitled", paragraphs))
    return out


def ebooklib_book(chapter_list):
    from ebooklib import epub

    book = epub.EpubBook()
    book.set_identifier("bench")
    book.set_title("Bench")
    book.set_language("en")
    items = []
    for n, (title, paragraphs) in enumerate(chapter_list):
        item = epub.EpubHtml(title=title, file_name=f"ch{n:04d}.xhtml", lang="en")
        item.content = (f"<h1>{html.escape(title)}</h1>"
                        + "".join(f"<p>{html.escape(p)}</p>" for p in paragraphs))
        book.add_item(item)
        items.append(item)
    book.toc = items
    book.add_item(epub.EpubNcx())
    book.add_item(epub.EpubNav())
    book.spine = ["nav"] + items
    out = io.BytesIO()
    epub.write_epub(out, book, {})
    return out.getvalue()


def main():
    args = sys.argv[1:]
    if args and not args[0].startswith("--"):
        # The interpreter named runs the whole bench, called without the
        # argument that named it.
        sys.exit(subprocess.call([args[0], __file__] + args[1:]))
    runs, mb, build = 5, 2.0, os.path.join(ROOT, "build")
    bench_dir = os.path.join(ROOT, "build-bench")
    while args:
        a = args.pop(0)
        if a == "--runs":
            runs = int(args.pop(0))
        elif a == "--mb":
            mb = float(args.pop(0))
        elif a == "--build":
            build = os.path.abspath(args.pop(0))
        elif a == "--bench-build":
            bench_dir = os.path.abspath(args.pop(0))
    sys.path.insert(0, os.path.join(build, "_ffi_wrapper"))
    from _ffi_wrapper import convert

    subprocess.run(["sh", os.path.join(ROOT, "bench", "build.sh"), bench_dir, "epub_writer_bench"], check=True)
    text = rst_text(int(mb * 1_000_000))
    size = len(text.encode("utf-8"))
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "input.rst")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        ours = dict(line.split() for line in subprocess.run(
            [os.path.join(bench_dir, "bench", "epub_writer_bench"), path, str(runs)],
            check=True, capture_output=True, text=True).stdout.splitlines())
        env = dict(os.environ, PYTHONPATH=os.path.join(build, "_ffi_wrapper"))
        peak_kb, _ = subprocess.run([sys.executable, "-c", PEAK_CHILD, path], check=True,
                                    capture_output=True, text=True, env=env).stdout.split()

    chapter_list = chapters(convert, text)
    best = 1e30
    for _ in range(runs):
        t = time.perf_counter()
        theirs = ebooklib_book(chapter_list)
        best = min(best, time.perf_counter() - t)

    ours_s = float(ours["write_s"])
    print(f"input: {size / 1e6:.2f} MB of rst, {len(chapter_list)} chapters, "
          f"{sum(len(p) for _, p in chapter_list)} paragraphs")
    print(f"velto epub3 writer  {ours_s * 1000:8.1f} ms  book {int(ours['book_bytes']) / 1e6:6.2f} MB")
    print(f"ebooklib            {best * 1000:8.1f} ms  book {len(theirs) / 1e6:6.2f} MB")
    print(f"ratio ebooklib / velto: {best / ours_s:.2f}")
    bound = 32 * size + (256 << 20)
    peak = int(peak_kb) * 1024
    print(f"peak of rst -> epub3: {peak / 2**20:.0f} MiB, bound {bound / 2**20:.0f} MiB, "
          f"{'within' if peak <= bound else 'OVER'}")


if __name__ == "__main__":
    main()
