"""Tables of the Markdown writers: form choice, the pipe and simple forms,
captions, and cmark-gfm reading the pipe form to the same cells."""
import json
import re
import shutil
import subprocess

import pytest

from _ffi_wrapper import convert
from markdown_doc import BR, NO_ATTR, SPACE, attr, doc, para, plain, s, words


def cell(*blocks, row_span=1, col_span=1, align="AlignDefault"):
    return [NO_ATTR, {"t": align}, row_span, col_span, list(blocks)]


def row(*cells):
    return [NO_ATTR, list(cells)]


def table(cols, head=(), body=(), foot=(), caption=(), a=NO_ATTR):
    specs = [[{"t": al}, {"t": "ColWidthDefault"}] for al in cols]
    return {"t": "Table", "c": [a, [None, list(caption)], specs, [NO_ATTR, list(head)],
                                [[NO_ATTR, 0, [], list(body)]], [NO_ATTR, list(foot)]]}


def txt(t):
    return cell(plain(*words(t)))


SIMPLE = table(["AlignLeft", "AlignDefault"], head=[row(txt("a"), txt("b"))],
               body=[row(txt("1"), txt("22"))])
SPANNED = table(["AlignDefault", "AlignDefault"], head=[row(txt("a"), txt("b"))],
                body=[row(cell(plain(s("x")), col_span=2))])
TWO_PARAS = table(["AlignDefault"], body=[row(cell(para(s("a")), para(s("b"))))])
LINE_BREAK = table(["AlignDefault"], body=[row(cell(plain(s("a"), BR, s("b"))))])
TWO_HEADS = table(["AlignDefault"], head=[row(txt("h1")), row(txt("h2"))],
                  body=[row(txt("x"))])


# (output name, table, form): which form each extension set writes.
FORM_CASES = [
    ("markdown", SIMPLE, "simple"),
    ("markdown-grid_tables-multiline_tables", SIMPLE, "simple"),
    ("gfm", SIMPLE, "pipe"),
    ("markdown_strict", SIMPLE, "html"),
    ("markdown_strict-raw_html", SIMPLE, "html"),
    ("gfm", SPANNED, "html"),
    ("gfm", TWO_PARAS, "html"),
    ("gfm", LINE_BREAK, "html"),
    # A pipe table holds one head row; more would be lost.
    ("gfm", TWO_HEADS, "html"),
]


def form_of(text):
    if text.startswith("<table"):
        return "html"
    if text.startswith("|"):
        return "pipe"
    if text.startswith("  "):
        return "simple"
    return text


@pytest.mark.parametrize("to, tbl, form", FORM_CASES)
def test_form_choice(to, tbl, form):
    assert form_of(convert("json", to, doc(tbl))) == form


def test_pipe_table_layout():
    headless = table(["AlignLeft", "AlignDefault"], body=[row(txt("a"), txt("bb"))])
    assert convert("json", "gfm", doc(headless)) == "|     |     |\n|:----|-----|\n| a   | bb  |"
    assert convert("json", "gfm", doc(table([]))) == "||\n||"
    wide = table(["AlignLeft", "AlignRight", "AlignCenter", "AlignDefault"],
                 body=[row(txt("x" * 30), txt("y"), txt("z"), txt("w"))])
    assert convert("json", "gfm", doc(wide), columns=20) == (
        "|  |  |  |  |\n|:---|---:|:--:|----|\n| " + "x" * 30 + " | y | z | w |")
    bars = table(["AlignDefault", "AlignDefault"],
                 body=[row(cell(plain({"t": "Code", "c": [NO_ATTR, "a|b"]})), txt("a|b"))])
    assert convert("json", "gfm", doc(bars)).splitlines()[2] == "| `a\\|b` | a\\|b |"
    escaped = table(["AlignDefault"], body=[row(txt("a\\|b"))])
    assert convert("json", "gfm", doc(escaped)).splitlines()[2] == "| a\\\\\\|b |"
    # A row longer than the column specifications widens the table.
    ragged = table(["AlignDefault"], body=[row(txt("a"), txt("kept")), row()])
    assert convert("json", "gfm", doc(ragged)).splitlines()[2:] == ["| a   | kept |", "|     |      |"]


def test_captions_and_attribute_suffix():
    cap = table(["AlignDefault"], head=[row(txt("h"))], body=[row(txt("x"))],
                caption=[para(s("Sales"))], a=attr("t1"))
    assert convert("json", "gfm", doc(cap)).endswith("\n\nSales {#t1}")
    # One column under a header would read as a setext heading: the pipe
    # form, its caption as a text table's.
    assert convert("json", "markdown", doc(cap)).endswith("| x   |\n\n: Sales {#t1}")
    cap2 = table(["AlignDefault", "AlignDefault"], head=[row(txt("h"), txt("k"))],
                 body=[row(txt("x"), txt("y"))], caption=[para(s("Sales"))], a=attr("t1"))
    assert convert("json", "markdown", doc(cap2)).endswith("\n\n  : Sales {#t1}")
    for t in (cap, cap2):
        back = json.loads(convert("markdown", "json", convert("json", "markdown", doc(t))))
        assert back["blocks"][0]["c"][0][0] == "t1"
    two = table(["AlignDefault"], body=[row(txt("x"))], caption=[para(s("first")), para(s("second"))])
    assert convert("json", "markdown", doc(two)).endswith("\n\n  : first\\\n  second")
    assert convert("json", "markdown-escaped_line_breaks", doc(two)).endswith(
        "\n\n  : first  \n  second")
    empty = table(["AlignDefault"], body=[row(txt("x"))], caption=[para()], a=attr("t1"))
    assert "t1" not in convert("json", "gfm", doc(empty))


def test_simple_table():
    assert convert("json", "markdown", doc(SIMPLE)) == "  a   b\n  --- -\n  1   22"
    headless = table(["AlignRight"], body=[row(txt("1")), row(cell(plain(SPACE, s("a"), SPACE)))])
    assert convert("json", "markdown", doc(headless)) == "  -----\n      1\n      a\n  -----"


# Each column's alignment reads back as written, unmarked columns too: a
# header or a first row narrower or wider than its column, wide characters,
# and a table without a header.
ALIGNMENT_CASES = [
    ("header narrower than the cells", "| a | b | c | d |\n|---|:--|--:|:-:|\n| 1234 | 5678 | 9 | 0 |\n"),
    ("header wider than the cells", "| head | left |\n|---|:--|\n| 1 | 2 |\n"),
    ("wide characters", "| \u6f22\u5b57 | b |\n|---|---|\n| x | \u6f22\u5b57\u6f22 |\n"),
    ("empty header cell", "| a |  |\n|---|---|\n| 1 | 2 |\n"),
    ("no header", "<table><tr><td>ab</td><td>c</td></tr><tr><td>d</td><td>efg</td></tr></table>"),
]
# A multiline table keeps them too, but for its last column, whose dashes
# give its width.
MULTILINE_ALIGNS = ["AlignDefault", "AlignRight", "AlignDefault", "AlignDefault"]
MULTILINE_ROWS = [row(txt("ab"), txt("b"), txt("c"), txt("d")),
                  row(cell(plain(s("a"), BR, s("c"))), txt("xxxxx"), txt("y"), txt("z"))]
MULTILINE_CASES = [
    ("header", table(MULTILINE_ALIGNS, head=MULTILINE_ROWS[:1], body=MULTILINE_ROWS[1:])),
    ("no header", table(MULTILINE_ALIGNS, body=MULTILINE_ROWS)),
]


@pytest.mark.parametrize("name, tbl", MULTILINE_CASES, ids=[c[0] for c in MULTILINE_CASES])
def test_multiline_table_keeps_column_alignments(name, tbl):
    written = convert("json", "markdown", doc(tbl))
    assert "\n  c  " in written and "+" not in written, written
    back = json.loads(convert("markdown", "json", written))["blocks"]
    assert [c[0]["t"] for c in back[0]["c"][2]][:-1] == MULTILINE_ALIGNS[:-1], written


@pytest.mark.parametrize("name, text", ALIGNMENT_CASES, ids=[c[0] for c in ALIGNMENT_CASES])
def test_simple_table_keeps_column_alignments(name, text):
    reader = "html" if text.startswith("<") else "gfm"
    source = json.loads(convert(reader, "json", text))["blocks"][0]["c"][2]
    written = convert(reader, "markdown", text)
    assert "|" not in written and "+" not in written, written
    back = json.loads(convert("markdown", "json", written))["blocks"]
    assert len(back) == 1 and back[0]["t"] == "Table", written
    assert [c[0]["t"] for c in back[0]["c"][2]] == [c[0]["t"] for c in source], written


def test_html_table_has_no_blank_line():
    out = convert("json", "gfm", doc(table(["AlignDefault"], body=[row(cell(
        {"t": "CodeBlock", "c": [NO_ATTR, "a\n\n\nb"]}))])))
    assert "\n\n" not in out and "&#10;&#10;" in out


def test_odd_tables_write():
    odd = [
        table([]),
        table(["AlignDefault"]),
        table(["AlignDefault"], body=[row(cell(plain(s("x")), row_span=0, col_span=-3))]),
        table(["AlignDefault"], body=[row(cell(plain(s("x")), row_span=5, col_span=9))]),
        table(["AlignDefault", "AlignDefault"], body=[row(), row(txt("a"), txt("b"), txt("c"))]),
    ]
    for to in ["markdown", "gfm", "commonmark_x", "markdown_strict", "markdown_github",
               "markdown_phpextra", "markdown_mmd"]:
        for t in odd:
            convert("json", to, doc(t))


CMARK_GFM = shutil.which("cmark-gfm")


@pytest.mark.skipif(CMARK_GFM is None, reason="cmark-gfm is not installed")
def test_cmark_gfm_reads_the_same_cells():
    source = ("| Name | Value | Notes |\n|:-----|------:|:-----:|\n| a | 1 | x *y* |\n"
              "| `p|q` | 2 | a\\|b |\n| long text here | 3 | |\n")

    def cells(text):
        html = subprocess.run([CMARK_GFM, "--unsafe", "-e", "table"], input=text,
                              capture_output=True, text=True, check=True).stdout
        return re.findall(r"<t[hd][^>]*>(.*?)</t[hd]>", html)

    out = convert("gfm", "gfm", source)
    assert cells(out) == cells(source) and len(cells(source)) == 12


def test_multiline_table():
    rel = {"t": "Table", "c": [NO_ATTR, [None, []],
                               [[{"t": "AlignLeft"}, {"t": "ColWidth", "c": 0.5}],
                                [{"t": "AlignRight"}, {"t": "ColWidthDefault"}]],
                               [NO_ATTR, [row(txt("Head one"), txt("H2"))]],
                               [[NO_ATTR, 0, [], [row(txt("a b"), txt("2"))]]], [NO_ATTR, []]]}
    lines = convert("json", "markdown", doc(rel)).split("\n")
    # 0.5 of 71 cells is 35; the other column is its text plus two.
    assert lines[2] == "  " + "-" * 35 + " " + "-" * 4
    # The border above the header shows the columns, which the reader
    # takes from the first line.
    assert lines[0] == lines[2] and lines[-1] == lines[0]
    back = json.loads(convert("markdown", "json", "\n".join(lines)))["blocks"][0]
    assert [len(r[1]) for r in back["c"][3][1]] == [2]
    # One body row: an empty line before the closing border.
    assert lines[-2] == "" and lines[3].startswith("  a b")
    assert convert("json", "markdown", doc(LINE_BREAK)) == "  ----\n  a\\\n  b\n\n  ----"


def test_grid_table():
    t = table(["AlignLeft", "AlignDefault", "AlignRight"], head=[row(txt("a"), txt("b"), txt("c"))],
              body=[row(cell(plain(s("span")), col_span=2), txt("z")),
                    row(cell(para(s("p1")), para(s("p2"))), txt("y"), txt("w"))],
              foot=[row(txt("f"), txt("g"), txt("h"))])
    # The spanning cell is as wide as its two columns and the " | " between.
    assert convert("json", "markdown", doc(t)) == "\n".join([
        "+----+----+---+", "| a  | b  | c |", "+:===+====+==:+", "| span    | z |",
        "+----+----+---+", "| p1 | y  | w |", "|    |    |   |", "| p2 |    |   |",
        "+====+====+===+", "| f  | g  | h |", "+====+====+===+"])
    # A note in a cell is written once, after measuring.
    noted = table(["AlignDefault"], body=[row(cell(para(s("x"), {"t": "Note", "c": [para(s("n"))]}),
                                               para(s("y"))))])
    out = convert("json", "markdown", doc(noted))
    assert out.count("[^1]: n") == 1 and "[^2]" not in out


def note(text):
    return {"t": "Note", "c": [para(s(text))]}


def grid_cell(*inlines):
    # Two paragraphs: only a grid table holds the cell.
    return cell(para(*inlines), para(s("p")))


def noted_inner(text):
    return table(["AlignDefault"], body=[row(grid_cell(s("in"), note(text)))])


# Notes at three levels of nested grid tables, one in a cell measured
# again at every level around it.
NOTED = table(["AlignDefault"], body=[row(cell(
    table(["AlignDefault", "AlignDefault"], body=[
        row(cell(para(s("m"), note("m1")), noted_inner("i1")), grid_cell(s("side"))),
        row(cell(noted_inner("i2")),
            grid_cell(*words("a longer side cell that wraps at the width of the page somewhere")))]),
    para(s("o"), note("o1"))))])


def task(mark, text):
    return [plain(s(mark), SPACE, *words(text)),
            table(["AlignDefault", "AlignDefault"], body=[row(grid_cell(*words(text)), txt("z"))])]


# Task items hold tables: the items are written from copies of their blocks.
TASKS = table(["AlignDefault", "AlignDefault"], body=[row(cell(
    {"t": "BulletList", "c": [task("\u2610", "one two"), task("\u2612", "three four five six")]}), txt("side"))])

WRAPS = table(["AlignDefault", "AlignDefault"], body=[row(cell(
    para(*words("outer words that wrap across the cell width when it is narrow enough to wrap at all")),
    table(["AlignDefault", "AlignDefault"], body=[row(
        grid_cell(*words("mid words")),
        cell(table(["AlignDefault"], body=[row(grid_cell(*words("most deep words of all")))])))])), txt("side"))])

# (writer, columns, table, lines): grid tables nested in grid tables keep
# their layout at every level, each note written once.
NESTED_GRIDS = [
    ("markdown", 72, NOTED, [
        "+--------------------------------------------------------------------------+",
        "| +------------+---------------------------------------------------------+ |",
        "| | m[^1]      | side                                                    | |",
        "| |            |                                                         | |",
        "| | +--------+ | p                                                       | |",
        "| | | in[^2] | |                                                         | |",
        "| | |        | |                                                         | |",
        "| | | p      | |                                                         | |",
        "| | +--------+ |                                                         | |",
        "| +------------+---------------------------------------------------------+ |",
        "| | +--------+ | a longer side cell that wraps at the width of the page  | |",
        "| | | in[^3] | | somewhere                                               | |",
        "| | |        | |                                                         | |",
        "| | | p      | | p                                                       | |",
        "| | +--------+ |                                                         | |",
        "| +------------+---------------------------------------------------------+ |",
        "|                                                                          |",
        "| o[^4]                                                                    |",
        "+--------------------------------------------------------------------------+",
        "",
        "[^1]: m1",
        "",
        "[^2]: i1",
        "",
        "[^3]: i2",
        "",
        "[^4]: o1",
    ]),
    ("plain", 30, NOTED, [
        "+--------------------------------+",
        "| +-----------+----------------+ |",
        "| | m[1]      | side           | |",
        "| |           |                | |",
        "| | +-------+ | p              | |",
        "| | | in[2] | |                | |",
        "| | |       | |                | |",
        "| | | p     | |                | |",
        "| | +-------+ |                | |",
        "| +-----------+----------------+ |",
        "| | +-------+ | a longer side  | |",
        "| | | in[3] | | cell that      | |",
        "| | |       | | wraps at the   | |",
        "| | | p     | | width of the   | |",
        "| | +-------+ | page somewhere | |",
        "| |           |                | |",
        "| |           | p              | |",
        "| +-----------+----------------+ |",
        "|                                |",
        "| o[4]                           |",
        "+--------------------------------+",
        "",
        "[1] m1",
        "",
        "[2] i1",
        "",
        "[3] i2",
        "",
        "[4] o1",
    ]),
    ("markdown", 30, TASKS, [
        "+-----------------------------+------+",
        "| - [ ] one two               | side |",
        "|                             |      |",
        "|   +---------+---+           |      |",
        "|   | one two | z |           |      |",
        "|   |         |   |           |      |",
        "|   | p       |   |           |      |",
        "|   +---------+---+           |      |",
        "| - [x] three four five six   |      |",
        "|                             |      |",
        "|   +-------------------+---+ |      |",
        "|   | three four five   | z | |      |",
        "|   | six               |   | |      |",
        "|   |                   |   | |      |",
        "|   | p                 |   | |      |",
        "|   +-------------------+---+ |      |",
        "+-----------------------------+------+",
    ]),
    ("plain", 30, WRAPS, [
        "+--------------------------------------------+------+",
        "| outer words that wrap across the cell      | side |",
        "| width when it is narrow enough to wrap at  |      |",
        "| all                                        |      |",
        "|                                            |      |",
        "| +-----------+----------------------------+ |      |",
        "| | mid words | +------------------------+ | |      |",
        "| |           | | most deep words of all | | |      |",
        "| | p         | |                        | | |      |",
        "| |           | | p                      | | |      |",
        "| |           | +------------------------+ | |      |",
        "| +-----------+----------------------------+ |      |",
        "+--------------------------------------------+------+",
    ]),
]


@pytest.mark.parametrize("to,columns,t,lines", NESTED_GRIDS)
def test_nested_grid_tables(to, columns, t, lines):
    assert convert("json", to, doc(t), columns=columns) == "\n".join(lines)


def nested_grid(depth):
    t = table(["AlignDefault"], body=[row(cell(para(s("core")), para(s("x"))))])
    for _ in range(depth):
        t = table(["AlignDefault", "AlignDefault"], body=[row(cell(t), txt("side"))])
    return t


def test_deep_and_large_tables_finish():
    out = convert("json", "markdown", doc(nested_grid(10)))
    assert "core" in out
    rows = [row(txt(str(i)), txt("x")) for i in range(10000)]
    big = table(["AlignDefault", "AlignDefault"], body=rows)
    for to in ("markdown", "gfm", "markdown_strict"):
        assert "9999" in convert("json", to, doc(big))
    in_list = doc({"t": "BlockQuote", "c": [{"t": "BulletList", "c": [[nested_grid(1)]]}]})
    lines = convert("json", "markdown", in_list).splitlines()
    assert lines[0].startswith("> - +") and all(l.startswith(">") for l in lines)
