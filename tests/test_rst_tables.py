"""The reStructuredText reader's tables: grid and simple tables, the "table",
"list-table" and "csv-table" directives, and tables the rst writer draws read
back.  Tables are compared as shapes: head and body rows of cells, each cell
its blocks ("Plain:a b", "Para:x", "BulletList") with its spans."""

import json
import time

import pytest

from _ffi_wrapper import convert
from rst_json import blocks


def words(inlines):
    out = []
    for i in inlines:
        if i["t"] == "Str":
            out.append(i["c"])
        elif i["t"] in ("Emph", "Strong"):
            out.append(i["t"] + "(" + " ".join(words(i["c"])) + ")")
    return out


def block_shape(b):
    if b["t"] in ("Plain", "Para"):
        return b["t"] + ":" + " ".join(words(b["c"]))
    return b["t"]


def cell_shape(c):
    _, _, rs, cs, bs = c
    shown = "|".join(block_shape(b) for b in bs)
    return shown if (rs, cs) == (1, 1) else (shown, rs, cs)


def rows_shape(rows):
    return [[cell_shape(c) for c in r[1]] for r in rows]


def shape(table):
    assert table["t"] == "Table"
    _, caption, specs, head, bodies, foot = table["c"]
    assert len(bodies) == 1 and foot[1] == []
    out = {"head": rows_shape(head[1]), "body": rows_shape(bodies[0][3])}
    widths = [s[1].get("c") for s in specs]
    if any(w is not None for w in widths):
        out["widths"] = [round(w, 4) for w in widths]
    else:
        out["columns"] = len(specs)
    if caption[1]:
        out["caption"] = [block_shape(b) for b in caption[1]]
    return out


def shapes(text):
    return [shape(b) if b["t"] == "Table" else block_shape(b) for b in blocks(text)]


GRID = [
    # The header ends at the first "=" boundary; "-" draws body rows only.
    ("+---+---+\n| a | b |\n+===+===+\n| c | d |\n+---+---+\n",
     [{"head": [["Plain:a", "Plain:b"]], "body": [["Plain:c", "Plain:d"]], "widths": [4 / 72, 4 / 72]}]),
    ("+---+---+\n| a | b |\n+---+---+\n| c | d |\n+---+---+\n",
     [{"head": [], "body": [["Plain:a", "Plain:b"], ["Plain:c", "Plain:d"]], "widths": [4 / 72, 4 / 72]}]),
    # A top border of "=" gives no header.
    ("+===+\n| a |\n+---+\n", [{"head": [], "body": [["Plain:a"]], "widths": [4 / 72]}]),
    # Column and row spans.
    ("+---+---+\n| a     |\n+---+---+\n| c | d |\n+---+---+\n",
     [{"head": [], "body": [[("Plain:a", 1, 2)], ["Plain:c", "Plain:d"]], "widths": [4 / 72, 4 / 72]}]),
    ("+---+---+\n| a | b |\n+   +---+\n| a | d |\n+---+---+\n",
     [{"head": [], "body": [[("Para:a|Para:a", 2, 1), "Plain:b"], ["Plain:d"]], "widths": [4 / 72, 4 / 72]}]),
    # Wide tables divide by their own inner width.
    ("+" + "-" * 60 + "+" + "-" * 40 + "+\n|" + " " * 60 + "|" + " " * 40 + "|\n+" + "-" * 60 + "+" + "-" * 40 + "+\n",
     [{"head": [], "body": [["", ""]], "widths": [61 / 100, 41 / 100]}]),
    # Cells are dedented; one paragraph is a Plain, more stay Para.
    ("+--------+\n|   x    |\n|   y    |\n+--------+\n| - item |\n+--------+\n| p      |\n|        |\n| q      |\n"
     "+--------+\n",
     [{"head": [], "body": [["Plain:x y"], ["BulletList"], ["Para:p|Para:q"]], "widths": [9 / 72]}]),
    # Rejections go to the other block tests: cells must cover the whole
    # drawing, to its last line and column.
    ("+---+---+\n| a | b\n+---+---+\n", ["Para:+---+---+ | a | b +---+---+"]),
    ("+---+\n+---+\n", ["Para:+---+ +---+"]),
    ("+---+---+\n| a | b |\n+---+   +\n| c     |\n+---+---+\n", ["Para:+---+---+ | a | b | +---+ + | c | +---+---+"]),
]


SIMPLE = [
    ("=  =\na  b\nc  d\n=  =\n", [{"head": [], "body": [["Plain:a", "Plain:b"], ["Plain:c", "Plain:d"]], "columns": 2}]),
    # Header rows above the first inner border.
    ("===  ===\nh1   h2\n===  ===\na    b\n===  ===\n",
     [{"head": [["Plain:h1", "Plain:h2"]], "body": [["Plain:a", "Plain:b"]], "columns": 2}]),
    # A continuation line; a blank line between rows; a blank line inside a row.
    ("===  ===\na    b\n     b2\n\nc    d\n===  ===\n",
     [{"head": [], "body": [["Plain:a", "Plain:b b2"], ["Plain:c", "Plain:d"]], "columns": 2}]),
    ("===  ===\na    b\n\n     b2\n===  ===\n",
     [{"head": [], "body": [["Plain:a", "Para:b|Para:b2"]], "columns": 2}]),
    # The first line of a row starts it even with an empty first column.
    ("===  ===\n     b\n===  ===\n", [{"head": [], "body": [["", "Plain:b"]], "columns": 2}]),
    # Dash underlines join columns across a dashed gap, not across a blank one.
    ("===  ===\nwide span\n---------\nc    d\n===  ===\n",
     [{"head": [], "body": [[("Plain:wide span", 1, 2)], ["Plain:c", "Plain:d"]], "columns": 2}]),
    ("===  ===\na    b\n---  ---\n===  ===\n", [{"head": [], "body": [["Plain:a", "Plain:b"]], "columns": 2}]),
    # The last column runs past its "=" run.
    ("=  =\na  long text\n=  =\n", [{"head": [], "body": [["Plain:a", "Plain:long text"]], "columns": 2}]),
    # Without a closing border there is no table.
    ("===  ===\na    b\n", ["Para:=== === a b"]),
    # A border with another character is no border.
    ("===  =x=\na    b\n===  ===\n", ["Para:=== =x= a b === ==="]),
]


DIRECTIVES = [
    # "table" captions the first top-level table only.
    (".. table:: The *title*\n\n   =  =\n   a  b\n   =  =\n\n   =  =\n   c  d\n   =  =\n",
     [{"head": [], "body": [["Plain:a", "Plain:b"]], "columns": 2, "caption": ["Plain:The Emph(title)"]},
      {"head": [], "body": [["Plain:c", "Plain:d"]], "columns": 2}]),
    (".. table:: Title\n\n   just text\n", ["Para:just text"]),
    # List tables: padding, Plain cells, header rows, widths.
    (".. list-table:: Items\n   :header-rows: 1\n   :widths: 1 1 2\n\n   * - h1\n     - h2\n     - h3\n"
     "   * - a\n\n       more\n     - b\n",
     [{"head": [["Plain:h1", "Plain:h2", "Plain:h3"]], "body": [["Para:a|Para:more", "Plain:b", ""]],
       "widths": [0.25, 0.25, 0.5], "caption": ["Plain:Items"]}]),
    (".. list-table::\n   :header-rows: 9\n   :widths: 1 2 3\n\n   * - a\n     - b\n",
     [{"head": [["Plain:a", "Plain:b"]], "body": [], "columns": 2}]),
    (".. list-table::\n\n   just text\n", []),
    # CSV tables: "header" first, then the "header-rows" records.
    (".. csv-table:: C\n   :header: x, y\n   :header-rows: 1\n   :widths: 3, 1\n\n   a, b\n   \"c, \"\"d\"\"\" tail, e\n"
     "\n   ,\n   f\n",
     [{"head": [["Plain:x", "Plain:y"], ["Plain:a", "Plain:b"]],
       "body": [["Plain:c, \"d\"", "Plain:e"], ["", ""], ["Plain:f", ""]], "widths": [0.75, 0.25],
       "caption": ["Plain:C"]}]),
    (".. csv-table::\n   :widths: 1 1 1\n\n   a, b\n", [{"head": [], "body": [["Plain:a", "Plain:b"]], "columns": 2}]),
    (".. csv-table::\n", []),
]


@pytest.mark.parametrize("text,expected", GRID + SIMPLE + DIRECTIVES)
def test_tables(text, expected):
    got = shapes(text)
    for g, e in zip(got, expected):
        if isinstance(e, dict) and "widths" in e:
            e = dict(e, widths=[round(w, 4) for w in e["widths"]])
        assert g == e
    assert len(got) == len(expected)


@pytest.mark.parametrize("value,expected", [
    ("1 1 2", [0.25, 0.25, 0.5]), ("1,1,2", [0.25, 0.25, 0.5]), ("1, 1, 2", [0.25, 0.25, 0.5]),
    ("3 x 1", [0.75, 0.25]), ("auto", None), ("0 0", None), ("-1 1", None),
    # Only finite numbers are widths.
    ("inf 1 1", [0.5, 0.5]), ("1 NaN 1", [0.5, 0.5]), ("1e400 1 3", [0.25, 0.75]), ("Infinity 1 1", [0.5, 0.5]),
    ("1e308 1e308 1e308", None),
])
def test_widths_option(value, expected):
    columns = len(expected) if expected else 2
    text = ".. csv-table::\n   :widths: " + value + "\n\n   " + ", ".join("x" * columns) + "\n"
    specs = blocks(text)[0]["c"][2]
    got = [s[1].get("c") for s in specs]
    if expected is None:
        assert got == [None] * columns
    else:
        assert got == pytest.approx(expected)


@pytest.mark.parametrize("value,rows", [("+2", 2), ("2.0", 0), ("-1", 0), ("1 2", 0), ("9" * 20, 0), ("", 0)])
def test_header_rows_option(value, rows):
    text = ".. csv-table::\n   :header-rows: " + value + "\n\n   a\n   b\n   c\n"
    assert len(blocks(text)[0]["c"][3][1]) == rows


def test_tables_read_in_linear_time():
    # Failed attempts remember what they learnt about the lines after them.
    for text in ("+ |\n" * 100_000, "+--+ x\n" * 100_000, "= =\n" * 100_000, "= =\nx\n" * 50_000,
                 ("+-" * 1_000 + "+\n") * 1_000):
        start = time.perf_counter()
        convert("rst", "json", text)
        assert time.perf_counter() - start < 20


def test_deeply_nested_grid_tables_read():
    text = "x"
    for _ in range(300):
        lines = text.split("\n")
        width = max(len(line) for line in lines) + 2
        border = "+" + "-" * width + "+"
        text = "\n".join([border] + ["| " + line.ljust(width - 1) + "|" for line in lines] + [border])
    out = convert("rst", "json", text)
    # Past the nesting bound a cell is one paragraph of its text.
    assert 200 < out.count('"t":"Table"') < 300
    assert '"c":"|"' in out


def test_cells_past_their_bound_fail():
    cols = 2_000
    text = ".. csv-table::\n\n   " + "," * cols + "\n" + "   x\n" * 1_000
    with pytest.raises(RuntimeError, match="cells made by padding and spans passed"):
        convert("rst", "json", text)


# --- tables the writer draws, read back ---------------------------------------

from test_rst_writer import TABLES as WRITTEN  # noqa: E402
from test_rst_writer import doc  # noqa: E402


def first_table(node):
    if isinstance(node, dict):
        if node.get("t") == "Table":
            return node
        node = node.get("c")
    if isinstance(node, list):
        for v in node:
            found = first_table(v)
            if found:
                return found
    return None


def spans(rows):
    return [[(c[2], c[3]) for c in r[1]] for r in rows]


def padded(groups, ncols):
    """Spans of each group's rows, each row filled with empty cells up to
    the columns the row spans from above leave free, the columns being at
    least `ncols` and as many as the rows take."""
    placed, widest = [], ncols
    for rows in groups:
        ends = {}  # column -> last row index its cover reaches
        out = []
        for r, row in enumerate(rows):
            cells, col = [], 0
            for c in row[1]:
                while ends.get(col, -1) >= r:
                    col += 1
                for k in range(col, col + c[3]):
                    ends[k] = r + c[2] - 1
                cells.append((c[2], c[3]))
                col += c[3]
            widest = max(widest, col, max((k + 1 for k, e in ends.items() if e >= r), default=0))
            out.append((cells, col, r, dict(ends)))
        placed.append(out)
    return tuple([cells + [(1, 1)] * sum(1 for k in range(col, widest) if ends.get(k, -1) < r)
                  for cells, col, r, ends in rows] for rows in placed)


def drawn_structure(table):
    """Head and body spans as the writer draws them: foot rows follow the
    body rows, a table of head rows alone is drawn as its body, and a row
    shorter than the widest is filled with empty cells."""
    _, _, specs, head, bodies, foot = table["c"]
    body = [r for b in bodies for r in b[3]] + foot[1]
    return padded([head[1], body] if body else [[], head[1]], len(specs))


CASES = [blocks_ for blocks_, _ in WRITTEN if first_table(blocks_) and first_table(blocks_)["c"][2]]


@pytest.mark.parametrize("blocks_", CASES)
def test_written_tables_read_back(blocks_):
    text = convert("json", "rst", doc(*blocks_))
    back = first_table(json.loads(convert("rst", "json", text))["blocks"])
    assert back is not None, text
    _, _, _, head, bodies, _ = back["c"]
    assert (spans(head[1]), spans(bodies[0][3])) == drawn_structure(first_table(blocks_)), text


docutils_core = pytest.importorskip("docutils.core")
from docutils import nodes  # noqa: E402


def docutils_structure(text):
    tree = docutils_core.publish_doctree(text, settings_overrides={"report_level": 5, "halt_level": 5})
    errors = [m for m in tree.findall(nodes.system_message) if m["level"] >= 3]
    group = next(tree.findall(nodes.tgroup))

    def rows(section):
        return [[(e.get("morerows", 0) + 1, e.get("morecols", 0) + 1) for e in r.children] for r in section.children]

    head = next((rows(s) for s in group.children if isinstance(s, nodes.thead)), [])
    body = next((rows(s) for s in group.children if isinstance(s, nodes.tbody)), [])
    return errors, (head, body)


@pytest.mark.parametrize("blocks_", CASES)
def test_written_tables_read_the_same_in_docutils(blocks_):
    text = convert("json", "rst", doc(*blocks_))
    errors, structure = docutils_structure(text)
    assert errors == [], text
    assert structure == drawn_structure(first_table(blocks_)), text
