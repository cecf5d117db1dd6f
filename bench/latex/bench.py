"""LaTeX -> JSON on a generated document, beside pylatexenc and TexSoup, and
the reader's scaling on hostile shapes.

    python bench/latex/bench.py [MB] [runs]
    python bench/latex/bench.py --scaling

The peers come from PyPI at bench time only: pip install pylatexenc TexSoup.
Every tool is called in-process on the same text (process start excluded);
each runs in its own child process so its peak memory is its own.
"""

import json
import resource
import subprocess
import sys
import time


def document(megabytes):
    head = (
        "\\documentclass{article}\n\\usepackage{amsmath}\n"
        "\\newcommand{\\pair}[2]{(#1, #2)}\n\\newcommand{\\R}{\\mathbb{R}}\n"
        "\\title{Generated}\\author{A \\and B}\n\\begin{document}\n"
    )
    section = (
        "\\section{Section %d}\\label{sec:%d}\n"
        "Some running text with \\emph{emphasis}, \\textbf{strong words} and a pair "
        "\\pair{x}{y}; inline math $a_%d^2 + b^2 = c^2$ and a citation \\cite[p. %d]{key%d}."
        "\\footnote{A note with \\texttt{code} and ``quotes''.}\n"
        "More text -- with dashes --- and a reference to Section~\\ref{sec:%d}.\n\n"
        "\\begin{equation}\n  \\int_0^1 f_%d(x)\\,dx = \\sum_{k=0}^{n} k\n\\end{equation}\n\n"
    )
    parts = [head]
    size = len(head)
    i = 0
    while size < megabytes * 1_000_000:
        s = section % (i, i, i, i, i, i, i)
        parts.append(s)
        size += len(s)
        i += 1
    parts.append("\\end{document}\n")
    return "".join(parts)


def run_one(tool, megabytes, runs):
    text = document(megabytes)
    if tool == "velto":
        import _ffi_wrapper
        call = lambda: _ffi_wrapper.convert("latex", "json", text)
    elif tool == "pylatexenc-walker":
        from pylatexenc.latexwalker import LatexWalker
        call = lambda: LatexWalker(text).get_latex_nodes()
    elif tool == "pylatexenc-text":
        from pylatexenc.latex2text import LatexNodes2Text
        call = lambda: LatexNodes2Text().latex_to_text(text)
    elif tool == "texsoup":
        import TexSoup
        call = lambda: TexSoup.TexSoup(text)
    base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    best = None
    for _ in range(runs):
        t = time.perf_counter()
        call()
        dt = time.perf_counter() - t
        best = dt if best is None else min(best, dt)
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - base
    print(json.dumps({"tool": tool, "bytes": len(text), "seconds": best, "peak_kb": peak}))


def child(args):
    out = subprocess.run([sys.executable, __file__] + args, capture_output=True, text=True)
    if out.returncode != 0:
        return None
    return json.loads(out.stdout.strip().splitlines()[-1])


def compare(megabytes, runs):
    rows = []
    for tool in ["velto", "pylatexenc-walker", "pylatexenc-text", "texsoup"]:
        r = child(["--one", tool, str(megabytes), str(runs)])
        if r is None:
            print(f"{tool}: failed or not installed")
            continue
        rows.append(r)
    ours = rows[0]["seconds"] if rows and rows[0]["tool"] == "velto" else None
    print(f"| tool | MB/s | peak MB | time vs velto |")
    print(f"|---|---|---|---|")
    for r in rows:
        mbs = r["bytes"] / 1e6 / r["seconds"]
        ratio = f"{r['seconds'] / ours:.1f}x" if ours else "-"
        print(f"| {r['tool']} | {mbs:.2f} | {r['peak_kb'] / 1024:.0f} | {ratio} |")


SHAPES = {
    # name: (unit text, units at 1x)
    "macro calls": (lambda n: "\\newcommand{\\m}[1]{<#1>}" + "\\m{x} " * n, 1_000),
    "definitions": (lambda n: "".join("\\newcommand{\\d%s}{%d}\n" % (_letters(i), i) for i in range(n)), 100),
    "text without a blank line": (lambda n: "word \\emph{x} $y$ " * n, 600),
    "deep groups": (lambda n: "{" * n + "x" + "}" * n, 10_000),
    "nested footnotes": (lambda n: "\\footnote{" * n + "x", 10_000),
    "table rows": (lambda n: "\\begin{tabular}{ll}" + "a & b \\\\\n" * n + "\\end{tabular}", 100),
    "nested lists": (lambda n: "\\begin{itemize}\\item " * n + "x", 10_000),
    "unclosed quotes in groups": (lambda n: "{``a " * n, 2_000),
    "unclosed quotes over paragraphs": (lambda n: "``a\n\n" * n, 2_000),
    "environments nested": (lambda n: "\\begin{x}" * n + "y" + "\\end{x}" * n, 2_000),
    "short verbs": (lambda n: "\\MakeShortVerb{\\|}" + "|a| b " * n, 2_000),
    "verbatim definitions and uses": (
        lambda n: "".join("\\lstnewenvironment{e%d}{}{}" % i for i in range(n))
        + "\\begin{document}" + "\\begin{e1}x\\end{e1}" * n + "\\end{document}",
        2_000,
    ),
}


def _letters(i):
    s = ""
    i += 1
    while i:
        i, r = divmod(i - 1, 26)
        s = chr(97 + r) + s
    return s


def scaling():
    import _ffi_wrapper
    print("| shape | 1x | 10x | 100x | 100x / 1x per byte |")
    print("|---|---|---|---|---|")
    for name, (make, unit) in SHAPES.items():
        cells = []
        per_byte = []
        for factor in (1, 10, 100):
            text = make(unit * factor)
            best = None
            for _ in range(3):
                t = time.perf_counter()
                _ffi_wrapper.convert("latex", "json", text)
                dt = time.perf_counter() - t
                best = dt if best is None else min(best, dt)
            cells.append(f"{best * 1000:.1f} ms ({len(text) / 1e6:.2f} MB)")
            per_byte.append(best / len(text))
        print(f"| {name} | {' | '.join(cells)} | {per_byte[2] / per_byte[0]:.2f} |")


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--one":
        run_one(sys.argv[2], float(sys.argv[3]), int(sys.argv[4]))
    elif len(sys.argv) > 1 and sys.argv[1] == "--scaling":
        scaling()
    else:
        compare(float(sys.argv[1]) if len(sys.argv) > 1 else 5.0, int(sys.argv[2]) if len(sys.argv) > 2 else 3)
