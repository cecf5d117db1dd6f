#!/usr/bin/env python3
"""Markdown to ODT: the library against odfpy (PyPI) building and saving the
same headings, paragraphs and styled spans, on one generated document of
about 10 MB, in one run; then a scaling run (quotes, emphasis and notes
nested 10^4 to 10^6 deep, lists nested as deep, tables of 10^4 to 10^6
rows; documents of 1x, 10x and 100x a 100 KB base).

Usage: bench/odt/bench.py [PYTHON] [RUNS]   (default: this interpreter, 3
runs).  PYTHON must import the built `_ffi_wrapper` and `odf`.  Each side
runs in a fresh interpreter that times only its own work (odfpy: building
the document and saving it to memory), so process start is excluded, and
reports its peak resident memory."""
import os
import subprocess
import sys
import tempfile

SECTION = (
    "# Section {n}\n\n"
    "Install the *library* with one command, then read the **guide** for details. "
    "Options are ~~not~~ documented in the manual, with `code` and more words.\n\n"
    "A second paragraph of plain prose that goes on for a while, so that text "
    "dominates the document as it does in real reports and books.\n\n"
)


def markdown(size):
    parts, total, n = [], 0, 0
    while total < size:
        s = SECTION.format(n=n)
        parts.append(s)
        total += len(s)
        n += 1
    return "".join(parts), n


OURS = r"""
import resource, sys, time
from _ffi_wrapper import convert
text = open(sys.argv[1], encoding="utf-8").read()
fmt = sys.argv[2]
best = None
for _ in range(int(sys.argv[3])):
    t = time.perf_counter()
    out = convert(fmt, "odt", text)
    d = time.perf_counter() - t
    best = d if best is None else min(best, d)
print(best, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, len(out))
"""

ODFPY = r"""
import io, resource, sys, time
from odf.opendocument import OpenDocumentText
from odf.style import Style, TextProperties
from odf.text import H, P, Span
sections = int(sys.argv[1])
best = None
for _ in range(int(sys.argv[2])):
    t = time.perf_counter()
    doc = OpenDocumentText()
    em = Style(name="Emphasis", family="text")
    em.addElement(TextProperties(fontstyle="italic"))
    st = Style(name="Strong", family="text")
    st.addElement(TextProperties(fontweight="bold"))
    doc.styles.addElement(em)
    doc.styles.addElement(st)
    for n in range(sections):
        doc.text.addElement(H(outlinelevel=1, text=f"Section {n}"))
        p = P()
        p.addText("Install the ")
        p.addElement(Span(stylename=em, text="library"))
        p.addText(" with one command, then read the ")
        p.addElement(Span(stylename=st, text="guide"))
        p.addText(" for details. Options are not documented in the manual, with code and more words.")
        doc.text.addElement(p)
        doc.text.addElement(P(text="A second paragraph of plain prose that goes on for a while, so that text "
                                   "dominates the document as it does in real reports and books."))
    buf = io.BytesIO()
    doc.write(buf)
    d = time.perf_counter() - t
    best = d if best is None else min(best, d)
print(best, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, len(buf.getvalue()))
"""


def run(python, script, *args):
    out = subprocess.run([python, "-c", script, *map(str, args)], check=True, capture_output=True, text=True)
    seconds, rss_kb, size = out.stdout.split()
    return float(seconds), int(rss_kb) / 1024, int(size)


def nested(kind, depth):
    """Written as text: the encoder of the json module recurses."""
    x = '{"t":"Str","c":"x"}'
    if kind == "quotes":
        body = '{"t":"BlockQuote","c":[' * depth + '{"t":"Para","c":[' + x + "]}" + "]}" * depth
    elif kind == "emphasis":
        body = '{"t":"Para","c":[' + '{"t":"Emph","c":[' * depth + x + "]}" * depth + "]}"
    elif kind == "notes":
        body = ('{"t":"Para","c":[' + '{"t":"Note","c":[{"t":"Para","c":[' * depth + x
                + "]}]}" * depth + "]}")
    elif kind == "lists":
        body = '{"t":"BulletList","c":[[' * depth + '{"t":"Plain","c":[' + x + "]}" + "]]}" * depth
    else:  # a table of `depth` rows of three cells
        cell = '[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[' + x + ']}]]'
        row = '[["",[],[]],[' + ",".join([cell] * 3) + "]]"
        body = ('{"t":"Table","c":[["",[],[]],[null,[]],[],[["",[],[]],[]],[[["",[],[]],0,[],['
                + ",".join([row] * depth) + ']]],[["",[],[]],[]]]}')
    return '{"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":[' + body + "]}"


def main():
    python = sys.argv[1] if len(sys.argv) > 1 else sys.executable
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with tempfile.TemporaryDirectory() as tmp:
        text, sections = markdown(10_000_000)
        path = os.path.join(tmp, "doc.md")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        mb = len(text.encode()) / 1e6
        ours = run(python, OURS, path, "markdown", runs)
        theirs = run(python, ODFPY, sections, runs)
        print(f"document: {mb:.1f} MB of Markdown, {sections} sections")
        print("| | seconds | MB/s | peak RSS MB | package bytes |")
        print("|---|---|---|---|---|")
        for name, (s, rss, size) in (("velto", ours), ("odfpy", theirs)):
            print(f"| {name} | {s:.2f} | {mb / s:.1f} | {rss:.0f} | {size} |")
        print(f"ratio (odfpy time / velto time): {theirs[0] / ours[0]:.1f}")

        print("\nscaling, best of", runs)
        print("| input | seconds | peak RSS MB |")
        print("|---|---|---|")
        for kind in ("quotes", "emphasis", "notes", "lists", "table rows"):
            for depth in (10_000, 100_000, 1_000_000):
                p = os.path.join(tmp, f"{kind}{depth}.json")
                with open(p, "w") as f:
                    f.write(nested(kind, depth))
                s, rss, _ = run(python, OURS, p, "json", runs)
                print(f"| {kind} {depth} | {s:.2f} | {rss:.0f} |")
        base, _ = markdown(100_000)
        for times in (1, 10, 100):
            p = os.path.join(tmp, f"x{times}.md")
            with open(p, "w", encoding="utf-8") as f:
                f.write(base * times)
            s, rss, _ = run(python, OURS, p, "markdown", runs)
            print(f"| {times}x 100 KB | {s:.3f} | {rss:.0f} |")


if __name__ == "__main__":
    main()
