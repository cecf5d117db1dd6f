#!/usr/bin/env python3
"""Markdown to LaTeX: the library against Debian's `cmark -t latex` on one
10 MB CommonMark document (the one bench/html/bench.py makes), in one run,
process start excluded; then the writer's scaling run on deep documents.

Usage: bench/latex_writer/bench.py [BUILD_DIR] [RUNS]   (default: build-bench; 3 runs)."""
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

spec = importlib.util.spec_from_file_location("html_bench", os.path.join(ROOT, "bench/html/bench.py"))
html_bench = importlib.util.module_from_spec(spec)
spec.loader.exec_module(html_bench)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-bench")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    subprocess.run(["sh", os.path.join(ROOT, "bench/build.sh"), build, "latex_writer_bench"], check=True)
    exe = os.path.join(build, "bench", "latex_writer_bench")
    text = html_bench.document(10_000_000)
    mb = len(text.encode()) / 1e6
    print(f"document: {mb:.1f} MB of CommonMark, best of {runs}")
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "doc.md")
        empty = os.path.join(tmp, "empty.md")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        open(empty, "w").close()
        out = subprocess.run([exe, path, str(runs)], check=True, capture_output=True,
                             text=True).stdout
        fig = dict(line.split(None, 1) for line in out.splitlines())
        ours = float(fig["convert_mb_s"])
        print(f"library markdown->latex {ours:8.1f} MB/s   "
              f"peak {html_bench.child_peak_mb([exe, path, '1']):.0f} MB")
        if shutil.which("cmark"):
            start = html_bench.best(runs, lambda: subprocess.run(
                ["cmark", "-t", "latex", empty], check=True, stdout=subprocess.DEVNULL))
            whole = html_bench.best(runs, lambda: subprocess.run(
                ["cmark", "-t", "latex", path], check=True, stdout=subprocess.DEVNULL))
            theirs = mb / max(whole - start, 1e-9)
            print(f"cmark -t latex          {theirs:8.1f} MB/s   "
                  f"peak {html_bench.child_peak_mb(['cmark', '-t', 'latex', path]):.0f} MB")
            print(f"ratio library / cmark   {ours / theirs:8.2f}")
    print("scaling: shape depth seconds result output-bytes")
    subprocess.run([exe, "--scaling"], check=True)


if __name__ == "__main__":
    main()
