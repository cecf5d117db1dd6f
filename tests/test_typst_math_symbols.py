"""The Typst texts of the TeX math command table, checked against the pinned
Typst release: every row that names a symbol must give the command's own
glyph (velto-writers/data/math/symbols.tsv), a variation selector aside."""
import importlib.metadata
import json
import pathlib
import re

import pytest

import pins

typst = pytest.importorskip("typst")

ROOT = pathlib.Path(__file__).resolve().parent.parent
RELEASE = pins.pinned("typst")

# Rows chosen by hand whose name gives another character than the table's
# glyph: \setminus is the backslash in the glyph table, Typst's "without" is
# U+2216.
KNOWN = {"setminus": "\u2216"}


def c_string(text):
    return re.sub(rb"\\x([0-9a-f]{2})", lambda m: bytes([int(m.group(1), 16)]), text.encode()).decode()


def command_rows():
    inc = (ROOT / "velto-writers/src/math/typst/commands.inc").read_text()
    pairs = re.findall(r'\{"((?:[^"\\]|\\.)*)", "((?:[^"\\]|\\.)*)"\}', inc)
    return [(c_string(a), c_string(b)) for a, b in pairs]


def bare(text):
    return text[:-1] if text and 0xFE00 <= ord(text[-1]) <= 0xFE0F else text


def test_pinned_release():
    assert importlib.metadata.version("typst") == RELEASE


def test_named_rows_give_the_command_glyph():
    glyphs = {}
    for line in (ROOT / "velto-writers/data/math/symbols.tsv").read_text().splitlines():
        name, cp, _, _ = line.split("\t")
        glyphs[name] = chr(int(cp, 16))
    rows = command_rows()
    assert len(rows) == 520
    named = [(n, t) for n, t in rows if re.fullmatch(r"[A-Za-z][A-Za-z0-9]*(\.[A-Za-z0-9]+)*", t)]
    assert len(named) == 430
    compiler = typst.Compiler(b"")
    texts = json.loads(compiler.eval("(" + ", ".join(f"str(sym.{t})" for _, t in named) + ",)"))
    wrong = [(n, t, bare(s)) for (n, t), s in zip(named, texts) if bare(s) != KNOWN.get(n, glyphs[n])]
    assert wrong == []


def test_named_rows_are_not_deprecated():
    names = sorted({t for _, t in command_rows() if re.fullmatch(r"[A-Za-z][A-Za-z0-9.]*", t)})
    doc = "\n\n".join(f"$ {n} $" for n in names)
    _, warnings = typst.compile_with_warnings(doc.encode(), format="svg")
    assert [w.message for w in warnings] == []
