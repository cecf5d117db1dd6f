"""LaTeX read, written back as standalone LaTeX, and compiled by pdflatex.

    python bench/latex_corpus/corpus.py [--jobs N] [--out FILE] [FILE...]

Without file arguments the corpus is the project's LaTeX fixtures and every
LaTeX document (a file holding a document class, under 300 kB) shipped on a
Debian machine with TeX Live: its documentation and examples and the sample
files of the LaTeX base.  Each file is read by the LaTeX reader, written by
the LaTeX writer with the default template, and compiled in a scratch
directory that also holds the files beside the source (images and inputs).
The source itself is compiled too, so that a document whose own packages
are missing is told apart from one the writer broke.

Prints one line per file (read time, blocks read, whether the original and
the written document compile, the first error) and a summary.
"""
import argparse
import concurrent.futures
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

import _ffi_wrapper

ROOT = pathlib.Path(__file__).resolve().parents[2]
SHIPPED = (
    "/usr/share/texlive/texmf-dist/tex/latex/base",
    "/usr/share/doc/texlive-doc",
    "/usr/share/texmf/doc",
)


def corpus():
    files = sorted((ROOT / "tests" / "fixtures" / "latex").glob("*.tex"))
    for top in SHIPPED:
        for path in sorted(pathlib.Path(top).rglob("*.tex")):
            try:
                if path.stat().st_size > 300_000:
                    continue
                text = path.read_bytes()
            except OSError:
                continue
            if b"\\documentclass" in text:
                files.append(path)
    return files


def first_error(log):
    for line in log.splitlines():
        if line.startswith("!"):
            return line[:100]
    return "no PDF" if "Output written" not in log else ""


def compile_tex(tex, source_dir, name):
    with tempfile.TemporaryDirectory() as tmp:
        work = pathlib.Path(tmp)
        for sibling in source_dir.iterdir():
            if sibling.is_file() and sibling.stat().st_size < 5_000_000:
                os.symlink(sibling, work / sibling.name)
        target = work / name
        if target.is_symlink():
            target.unlink()
        target.write_text(tex, encoding="utf-8")
        try:
            run = subprocess.run(
                ["pdflatex", "-interaction=nonstopmode", "-halt-on-error", "-no-shell-escape",
                 name], cwd=work, capture_output=True, timeout=60, stdin=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            return False, "timeout"
        log_path = work / (pathlib.Path(name).stem + ".log")
        log = log_path.read_text(encoding="latin-1") if log_path.exists() else ""
        return run.returncode == 0, first_error(log)


def one(path):
    raw = path.read_bytes()
    text = raw.decode("utf-8", errors="replace")
    start = time.perf_counter()
    try:
        doc = _ffi_wrapper.convert("latex", "json", text)
        seconds = time.perf_counter() - start
        blocks = len(json.loads(doc)["blocks"])
        written = _ffi_wrapper.convert("json", "latex", doc, standalone=True)
    except Exception as e:  # a failed conversion is a result here
        return dict(path=str(path), read=time.perf_counter() - start, blocks=0, original=None,
                    written=False, error=f"convert: {e}"[:100])
    original, _ = compile_tex(text, path.parent, "orig.tex")
    ok, error = compile_tex(written, path.parent, "written.tex")
    return dict(path=str(path), read=seconds, blocks=blocks, original=original, written=ok,
                error=error)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--out")
    ap.add_argument("files", nargs="*")
    args = ap.parse_args()
    if shutil.which("pdflatex") is None:
        sys.exit("pdflatex is missing")
    files = [pathlib.Path(f) for f in args.files] or corpus()
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        results = list(pool.map(one, files))
    lines = []
    for r in results:
        name = re.sub(r"^/usr/share/(doc/texlive-doc|texlive/texmf-dist/tex|texmf/doc)/", "",
                      r["path"].replace(str(ROOT) + "/", ""))
        orig = {True: "ok", False: "fail", None: "-"}[r["original"]]
        lines.append(f"{name:70} {r['read'] * 1000:7.1f} ms {r['blocks']:5} "
                     f"orig {orig:4} written {'ok' if r['written'] else 'FAIL'} {r['error']}")
    both = [r for r in results if r["original"]]
    summary = (f"{len(results)} files; {sum(r['written'] for r in results)} written documents "
               f"compile; of the {len(both)} whose original compiles, "
               f"{sum(r['written'] for r in both)} compile written; slowest read "
               f"{max(r['read'] for r in results) * 1000:.1f} ms")
    report = "\n".join(lines + [summary])
    print(report)
    if args.out:
        pathlib.Path(args.out).write_text(report + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
