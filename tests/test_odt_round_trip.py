"""Markdown to ODT and back through the ODT reader: the structure the
writer puts into the package comes back.  Skips while the reader is not
registered."""
import json
import shutil
import subprocess

import pytest

from _ffi_wrapper import convert


def _reader_ready():
    try:
        convert("odt", "json", convert("markdown", "odt", "x\n"))
        return True
    except RuntimeError:
        return False


pytestmark = pytest.mark.skipif(not _reader_ready(), reason="the ODT reader is not registered yet")

PIXEL = ("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk"
         "+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==")

SOURCE = f"""# First heading {{#first}}

A paragraph with *emphasis*, **strong**, ~~struck~~, x^up^ and x~down~,
and [a link](https://example.org/page).[^1]

## Second heading {{#second}}

> A quotation.

    code  line

Inline ![pixel]({PIXEL}) picture and $x^2 + \\frac{{1}}{{2}}$.

- bullet one
- bullet two

3. three
4. four

a) alpha
b) beta

[^1]: The note.
"""


def walk(node, out):
    if isinstance(node, dict):
        out.append(node)
        walk(node.get("c"), out)
    elif isinstance(node, list):
        for n in node:
            walk(n, out)
    return out


def kinds(doc, name):
    return [n for n in walk(doc["blocks"], []) if n.get("t") == name]


@pytest.fixture(scope="module")
def back():
    return json.loads(convert("odt", "json", convert("markdown", "odt", SOURCE)))


def test_blocks_come_back(back):
    heads = kinds(back, "Header")
    # The reader names a heading after its text; the writer's identifier
    # is a bookmark in the heading, which reads as an anchor span.
    assert [(h["c"][0], h["c"][1][0]) for h in heads] == [(1, "first-heading"), (2, "second-heading")]
    assert kinds(back, "BlockQuote")
    assert [c["c"][1] for c in kinds(back, "CodeBlock")] == ["code  line"]
    assert len(kinds(back, "BulletList")) == 1
    ordered = kinds(back, "OrderedList")
    assert [o["c"][0][1]["t"] for o in ordered][-1] == "LowerAlpha"
    assert ordered[-1]["c"][0][2]["t"] == "OneParen"


def test_inlines_come_back(back):
    for name in ("Emph", "Strong", "Strikeout", "Superscript", "Subscript", "Note", "Image"):
        assert kinds(back, name), name
    assert [link["c"][2][0] for link in kinds(back, "Link")] == ["https://example.org/page"]


@pytest.mark.skipif(shutil.which("pdflatex") is None, reason="pdflatex is missing")
def test_formulas_come_back_as_tex_that_compiles(back, tmp_path):
    formulas = [m["c"][1] for m in kinds(back, "Math")]
    assert formulas
    tex = "\\documentclass{article}\\usepackage{amsmath}\\begin{document}\n"
    tex += "\n".join(f"${f}$\n" for f in formulas) + "\\end{document}\n"
    (tmp_path / "f.tex").write_text(tex, encoding="utf-8")
    subprocess.run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error", "f.tex"], cwd=tmp_path,
                   check=True, capture_output=True, timeout=120)


def test_tables_come_back():
    def cell(text, rows=1, cols=1):
        return [["", [], []], {"t": "AlignDefault"}, rows, cols, [{"t": "Plain", "c": [{"t": "Str", "c": text}]}]]

    def row(*cells):
        return [["", [], []], list(cells)]

    specs = [[{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]] * 3
    head = [["", [], []], [row(cell("h0"), cell("h1"), cell("h2"))]]
    body = [["", [], []], 0, [], [row(cell("a", rows=2), cell("b", cols=2)), row(cell("c"), cell("d"))]]
    table = {"t": "Table", "c": [["", [], []], [None, []], specs, head, [body], [["", [], []], []]]}
    doc = json.dumps({"rizozi-api-version": [1, 23, 1, 2], "meta": {}, "blocks": [table]})
    back = json.loads(convert("odt", "json", convert("json", "odt", doc)))
    [t] = kinds(back, "Table")
    _, _, _, head_back, bodies, _ = t["c"]
    assert len(head_back[1]) == 1 and len(head_back[1][0][1]) == 3
    rows = bodies[0][3]
    assert [[(c[2], c[3]) for c in r[1]] for r in rows] == [[(2, 1), (1, 2)], [(1, 1), (1, 1)]]
