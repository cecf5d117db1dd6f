"""Highlighting speed of every shipped syntax, markdown -> html5, for one
build or two side by side.

    python3 bench/highlight/syntaxes.py [BUILD_DIR] [OTHER_BUILD_DIR] [MB]

Each non-hidden definition with a sample under velto-highlight/tests/samples/
is highlighted on its sample repeated to MB megabytes (default 1) in one
fenced block; where Debian ships real code of the language (the Tcl library
of tk8.6, jQuery, shell scripts in /usr/bin) that is measured too.  Every
run is a fresh interpreter; figures are MB of code per second, best of 3.
With two builds the last column is the first's speed over the second's.
"""
import glob
import os
import subprocess
import sys

RUN = """
import sys, time, _ffi_wrapper
src = open(sys.argv[1], 'rb').read()
best = None
for _ in range(3):
    t = time.perf_counter()
    _ffi_wrapper.convert('markdown', 'html5', src, highlight_style='pygments')
    t = time.perf_counter() - t
    best = t if best is None else min(best, t)
print(best)
"""

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SAMPLES = os.path.join(ROOT, "velto-highlight", "tests", "samples")


def shipped(hidden_too=False):
    """(short name, sample path) of the definitions with a sample: the
    non-hidden ones, or every one with `hidden_too`."""
    table = open(os.path.join(ROOT, "velto-highlight", "src", "registry_table.inc")).read()
    rows = []
    for line in table.splitlines():
        if not line.startswith("{"):
            continue
        fields = [f.strip().strip('"') for f in line.strip("{},").split(",")]
        name, short, hidden = fields[0], fields[1], fields[-1] == "true"
        if hidden and not hidden_too:
            continue
        stem = "".join(c if c.isalnum() else "-" for c in name.lower())
        found = [p for p in sorted(glob.glob(os.path.join(SAMPLES, stem + "*")))
                 if not p.endswith(".tsv")]
        if found:
            rows.append((short, found[0]))
    return rows


def real_code():
    """(label, short name, text) of code Debian ships, where present."""
    out = []
    tcl = sorted(glob.glob("/usr/share/tcltk/tk8.6/*.tcl"))
    if tcl:
        out.append(("Tcl library", "tcl", "".join(open(f, errors="replace").read() for f in tcl)))
    if os.path.exists("/usr/share/javascript/jquery/jquery.js"):
        out.append(("jQuery", "javascriptreact", open("/usr/share/javascript/jquery/jquery.js", errors="replace").read()))
    shells = []
    for f in sorted(glob.glob("/usr/bin/*"))[:400]:
        try:
            head = open(f, "rb").read(32)
        except OSError:
            continue
        if head.startswith((b"#!/bin/sh", b"#! /bin/sh", b"#!/bin/bash", b"#!/usr/bin/env bash")):
            shells.append(open(f, errors="replace").read())
    if shells:
        out.append(("shell scripts", "zsh", "".join(shells)))
    return out


def document(short, text, mb):
    n = int(mb * (1 << 20))
    body = (text * (n // max(len(text), 1) + 1))[:n]
    body = body[: body.rfind("\n") + 1]
    fence = "`" * 20
    return f"{fence} {short}\n{body}{fence}\n"


def speed(build, path, size):
    env = dict(os.environ, PYTHONPATH=os.path.abspath(os.path.join(build, "_ffi_wrapper")))
    t = float(subprocess.run([sys.executable, "-c", RUN, path], check=True, capture_output=True,
                             text=True, env=env).stdout)
    return size / t / 1e6


def main():
    builds = [a for a in sys.argv[1:3] if not a.replace(".", "").isdigit()] or ["build"]
    mb = float(sys.argv[-1]) if sys.argv[-1].replace(".", "").isdigit() else 1.0
    cases = [(short, short, open(path, errors="replace").read()) for short, path in shipped()]
    cases += [(label, short, text) for label, short, text in real_code()]
    tmp = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"highlight-syntaxes-{os.getpid()}.md")
    head = "| code | " + " | ".join(f"{b}: MB/s" for b in builds)
    print(head + (" | ratio |" if len(builds) == 2 else " |"))
    print("|---" * (len(builds) + 1 + (len(builds) == 2)) + "|")
    try:
        for label, short, text in cases:
            doc = document(short, text, mb)
            with open(tmp, "w") as f:
                f.write(doc)
            size = len(doc.encode())
            speeds = [speed(b, tmp, size) for b in builds]
            row = f"| {label} | " + " | ".join(f"{s:.1f}" for s in speeds)
            if len(speeds) == 2:
                row += f" | {speeds[0] / speeds[1]:.2f}"
            print(row + " |", flush=True)
    finally:
        if os.path.exists(tmp):
            os.remove(tmp)


if __name__ == "__main__":
    main()
