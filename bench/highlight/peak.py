"""Speed and peak memory of one large highlighted code block -> HTML5,
beside Pygments' HTML formatter on the same code.

    python3 bench/highlight/peak.py [BUILD_DIR] [PYGMENTS_PYTHON]

The code is the Tcl library of Debian's tk8.6 package (/usr/share/tcltk)
repeated to 2 and 16 MB, in one fenced block of a Markdown document.  Each
side runs in a fresh interpreter that reads its input, converts it and
prints its own time and peak resident size; the output is not written
(encoding a 100 MB str would add a copy neither side makes).  Ours is the
best of 3 runs, Pygments one run.  PYGMENTS_PYTHON is an interpreter with
Pygments; without it this interpreter serves when it has Pygments, else
Pygments is installed into a virtual environment under build-bench/ (only
the first time).
"""
import glob
import os
import subprocess
import sys
import tempfile

OURS = """
import resource, sys, time, _ffi_wrapper
src = open(sys.argv[1], 'rb').read()
t = time.perf_counter()
out = _ffi_wrapper.convert('markdown', 'html5', src, highlight_style='pygments')
t = time.perf_counter() - t
print(t, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, len(out))
"""

PEER = """
import resource, sys, time
from pygments import highlight
from pygments.formatters import HtmlFormatter
from pygments.lexers import get_lexer_by_name
src = open(sys.argv[1]).read()
t = time.perf_counter()
out = highlight(src, get_lexer_by_name('tcl'), HtmlFormatter())
t = time.perf_counter() - t
print(t, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, len(out))
"""


def run(python, script, path, env=None):
    out = subprocess.run([python, "-c", script, path], check=True, capture_output=True,
                         text=True, env=env).stdout.split()
    return float(out[0]), int(out[1]) / 1024, int(out[2])


def pygments_python():
    """An interpreter that has Pygments, installing it for the bench if needed."""
    if subprocess.run([sys.executable, "-c", "import pygments"], capture_output=True).returncode == 0:
        return sys.executable
    venv = os.path.join("build-bench", "pygments-venv")
    python = os.path.join(venv, "bin", "python3")
    if not os.path.exists(python):
        subprocess.run([sys.executable, "-m", "venv", venv], check=True)
        subprocess.run([python, "-m", "pip", "install", "--quiet", "pygments"], check=True)
    return python


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    peer = sys.argv[2] if len(sys.argv) > 2 else pygments_python()
    env = dict(os.environ, PYTHONPATH=os.path.abspath(os.path.join(build, "_ffi_wrapper")))
    files = sorted(glob.glob("/usr/share/tcltk/tk8.6/*.tcl"))
    if not files:
        sys.exit("no Tcl sources under /usr/share/tcltk/tk8.6 (Debian package tk8.6)")
    code = "".join(open(f, encoding="utf-8", errors="replace").read() for f in files)
    code = code.replace("```", "` ``")
    with tempfile.TemporaryDirectory() as tmp:
        print("| size | ours: s, MB/s, peak MB | Pygments: s, MB/s, peak MB | speed ratio | peak ratio |")
        print("|---|---|---|---|---|")
        for mb in (2, 16):
            n = mb << 20
            body = (code * (n // len(code) + 1))[:n]
            body = body[: body.rfind("\n") + 1]
            md, tcl = os.path.join(tmp, f"{mb}.md"), os.path.join(tmp, f"{mb}.tcl")
            open(md, "w").write("```tcl\n" + body + "```\n")
            open(tcl, "w").write(body)
            size = len(body.encode()) / 1e6
            t, peak, _ = min(run(sys.executable, OURS, md, env) for _ in range(3))
            pt, ppeak, _ = run(peer, PEER, tcl)
            print(f"| {mb} MB | {t:.2f} s, {size / t:.1f}, {peak:.0f} | "
                  f"{pt:.2f} s, {size / pt:.1f}, {ppeak:.0f} | {pt / t:.1f} | {peak / ppeak:.2f} |",
                  flush=True)


main()
