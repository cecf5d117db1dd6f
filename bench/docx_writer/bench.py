#!/usr/bin/env python3
"""Markdown to DOCX: the library against python-docx building and saving the
same headings, paragraphs and formatted runs, each timed inside its own fresh
interpreter (process start and the Markdown text's generation excluded), on
one 10 MB document; then the writer on deep documents (quotes, emphasis,
notes, lists), long tables, many pictures and comments, and documents of
1x to 100x a base size.

Usage: bench/docx_writer/bench.py [PYTHON] [RUNS]  (PYTHON must import the
built module and python-docx; default: this interpreter, 3 runs)."""
import json
import subprocess
import sys

PYTHON = sys.argv[1] if len(sys.argv) > 1 else sys.executable
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 3

# The document both sides build: sections of a heading and paragraphs of
# plain, italic, bold and code runs.
SECTION = """
def section(i):
    return [("h", f"Section {i}")] + [
        ("p", [("plain", f"Paragraph {j} of section {i} has "), ("italic", "italic words"),
               ("plain", " and "), ("bold", "bold words"), ("plain", " and "),
               ("code", "some_code()"), ("plain", " before the end of it.")])
        for j in range(8)]

def markdown(sections):
    out = []
    for i in range(sections):
        for kind, body in section(i):
            if kind == "h":
                out.append("# " + body + "\\n")
            else:
                marks = {"plain": "{}", "italic": "*{}*", "bold": "**{}**", "code": "`{}`"}
                out.append("".join(marks[k].format(t) for k, t in body) + "\\n")
    return "\\n".join(out)
"""

OURS = SECTION + """
import resource, sys, time
from _ffi_wrapper import convert
text = markdown(int(sys.argv[1]))
best = None
for _ in range(int(sys.argv[2])):
    start = time.perf_counter()
    out = convert("markdown", "docx", text)
    best = min(best or 1e9, time.perf_counter() - start)
print(len(text.encode()), best, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024)
"""

THEIRS = SECTION + """
import io, resource, sys, time
import docx
sections = int(sys.argv[1])
text = markdown(sections)
best = None
for _ in range(int(sys.argv[2])):
    start = time.perf_counter()
    d = docx.Document()
    for i in range(sections):
        for kind, body in section(i):
            if kind == "h":
                d.add_heading(body, level=1)
                continue
            p = d.add_paragraph()
            for k, t in body:
                r = p.add_run(t)
                if k == "italic": r.italic = True
                elif k == "bold": r.bold = True
                elif k == "code": r.font.name = "Consolas"
    d.save(io.BytesIO())
    best = min(best or 1e9, time.perf_counter() - start)
print(len(text.encode()), best, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024)
"""

DEEP = """
import json, sys, time
from _ffi_wrapper import convert
shape, depth = sys.argv[1], int(sys.argv[2])
leaf = '{"t":"Para","c":[{"t":"Str","c":"x"}]}'
# Nested shapes are written as text: the JSON module recurses.
nested = {
    "quote": ('[{"t":"BlockQuote","c":', '}]', '[' + leaf + ']'),
    "emph": ('[{"t":"Emph","c":', '}]', '[{"t":"Str","c":"x"}]'),
    "note": ('[{"t":"Para","c":[{"t":"Str","c":"n"},{"t":"Note","c":', '}]}]', '[' + leaf + ']'),
    "list": ('[{"t":"BulletList","c":[', ']}]', '[' + leaf + ']'),
}
if shape in nested:
    open_, close, core = nested[shape]
    body = open_ * depth + core + close * depth
    if shape == "emph":
        body = '[{"t":"Para","c":' + body + '}]'
    blocks = body
else:
    cell = [["", [], []], {"t": "AlignDefault"}, 1, 1, [{"t": "Plain", "c": [{"t": "Str", "c": "c"}]}]]
    if shape == "rows":
        row = [["", [], []], [cell, cell]]
        spec = [{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]
        value = [{"t": "Table", "c": [["", [], []], [None, []], [spec, spec], [["", [], []], []],
                                      [[["", [], []], 0, [], [row] * depth]], [["", [], []], []]]}]
    elif shape == "pictures":
        png = ("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/"
               "iZk9HQAAAABJRU5ErkJggg==")
        image = {"t": "Image", "c": [["", [], []], [{"t": "Str", "c": "p"}], [png, ""]]}
        value = [{"t": "Para", "c": [image] * depth}]
    elif shape == "comments":
        start = {"t": "Span", "c": [["", ["comment-start"], []], [{"t": "Str", "c": "c"}]]}
        end = {"t": "Span", "c": [["", ["comment-end"], []], []]}
        value = [{"t": "Para", "c": [start, {"t": "Str", "c": "x"}, end] * depth}]
    else:
        unit = [{"t": "Header", "c": [1, ["", [], []], [{"t": "Str", "c": "H"}]]},
                {"t": "Para", "c": [{"t": "Str", "c": "a"}, {"t": "Space"},
                                    {"t": "Emph", "c": [{"t": "Str", "c": "b"}]},
                                    {"t": "Note", "c": [json.loads(leaf)]}]}]
        value = unit * depth
    blocks = json.dumps(value)
text = '{"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":' + blocks + '}'
start = time.perf_counter()
out = convert("json", "docx", text)
print(time.perf_counter() - start, len(out))
"""


def run(code, *args, timeout=None):
    out = subprocess.run([PYTHON, "-c", code, *map(str, args)], check=True, capture_output=True,
                         text=True, timeout=timeout).stdout.split()
    return [float(x) for x in out]


def main():
    sections = 10_000_000 // 1000  # about 1 KB of Markdown per section
    size, ours, ours_mb = run(OURS, sections, RUNS)
    mb = size / 1e6
    print(f"document: {mb:.1f} MB of Markdown, best of {RUNS}", flush=True)
    print(f"library    {ours:7.2f} s {mb / ours:7.2f} MB/s  peak {ours_mb:6.0f} MB", flush=True)
    # JSON in, reading included; a package holds at most 65,535 entries, so
    # pictures stop at 30,000.
    print("scaling: shape size seconds package-bytes", flush=True)
    for shape, sizes in (("quote", (10**4, 10**5, 10**6)), ("emph", (10**4, 10**5, 10**6)),
                         ("note", (10**4, 10**5, 10**6)), ("list", (10**4, 10**5, 10**6)),
                         ("rows", (10**4, 10**5, 10**6)), ("pictures", (1000, 10_000, 30_000)),
                         ("comments", (1000, 10_000, 100_000)), ("flat", (1000, 10_000, 100_000))):
        for n in sizes:
            seconds, length = run(DEEP, shape, n)
            print(f"  {shape:8} {n:>9} {seconds:8.3f} {int(length):>12}", flush=True)

    # python-docx's time grows with the square of the size here, so it is
    # also timed on a tenth and a fifth of the document.
    for fraction in (10, 5, 1):
        try:
            part, theirs, theirs_mb = run(THEIRS, sections // fraction, RUNS, timeout=1200)
        except subprocess.TimeoutExpired:
            print(f"python-docx on {size / fraction / 1e6:.1f} MB: over 1200 s", flush=True)
            continue
        print(f"python-docx on {part / 1e6:4.1f} MB {theirs:7.2f} s {part / 1e6 / theirs:7.2f} MB/s  "
              f"peak {theirs_mb:6.0f} MB", flush=True)
        if fraction == 1:
            print(f"ratio      {theirs / ours:7.1f}", flush=True)


if __name__ == "__main__":
    main()
