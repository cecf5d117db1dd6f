#!/usr/bin/env python3
"""Output hashes of Markdown conversions, to show that a speed change leaves
every byte of output as it was.

    python3 bench/html/identity.py > before.txt      (on the old tree)
    python3 bench/html/identity.py > after.txt       (on the new one)
    diff before.txt after.txt

Inputs: the benchmark documents of bench.py, gfm.py and kinds.py, the Markdown fuzz
seeds, and every string literal of the C++ and Python tests that looks like
Markdown.  Each is converted from several dialects to html5 and to json, and
one line "<sha256> <reader> <writer> <input>" is printed per conversion (a
failure hashes its message).  Needs the `_ffi_wrapper` module importable."""
import ast as pyast
import glob
import hashlib
import os
import re
import sys

import _ffi_wrapper

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import bench  # noqa: E402
import gfm  # noqa: E402
import kinds  # noqa: E402

READERS = ("commonmark", "gfm", "markdown", "commonmark_x", "markdown_strict")
WRITERS = ("html5", "json")

LITERAL = re.compile(r'R"([^(\s]*)\((.*?)\)\1"|"((?:[^"\\\n]|\\.)*)"', re.S)


def cpp_literals(path):
    text = open(path, encoding="utf-8", errors="replace").read()
    for m in LITERAL.finditer(text):
        if m.group(2) is not None:
            yield m.group(2)
            continue
        try:
            yield pyast.literal_eval('"' + m.group(3) + '"')
        except Exception:
            continue


def py_literals(path):
    tree = pyast.parse(open(path, encoding="utf-8").read())
    for node in pyast.walk(tree):
        if isinstance(node, pyast.Constant) and isinstance(node.value, str):
            yield node.value


def inputs():
    yield "bench.md", bench.document(2_000_000)
    yield "gfm.md", gfm.document(2_000_000)
    for kind in kinds.KINDS:
        yield f"kinds/{kind}.md", kinds.text_of(kind, 300_000)
    for path in sorted(glob.glob(os.path.join(ROOT, "fuzz/corpus/markdown/*"))):
        yield os.path.relpath(path, ROOT), open(path, encoding="utf-8", errors="replace").read()
    seen = set()
    sources = sorted(glob.glob(os.path.join(ROOT, "velto*/tests/**/*.cpp"), recursive=True))
    for path in sources + sorted(glob.glob(os.path.join(ROOT, "tests/*.py"))):
        lits = py_literals(path) if path.endswith(".py") else cpp_literals(path)
        for lit in lits:
            if len(lit) < 2 or lit in seen:
                continue
            seen.add(lit)
            digest = hashlib.sha1(lit.encode("utf-8", "surrogatepass")).hexdigest()[:12]
            yield f"{os.path.relpath(path, ROOT)}#{digest}", lit


def main():
    for name, text in inputs():
        for reader in READERS:
            for writer in WRITERS:
                try:
                    out = _ffi_wrapper.convert(reader, writer, text)
                except Exception as e:  # the message is output too
                    out = "error: " + str(e)
                if isinstance(out, str):
                    out = out.encode("utf-8", "surrogatepass")
                print(hashlib.sha256(out).hexdigest(), reader, writer, name)


if __name__ == "__main__":
    main()
