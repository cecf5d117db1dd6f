"""Typst tables and grids through convert: columns and their widths and
alignments, header and footer rows, and cells placed around row and column
spans, within the evaluation budget."""
import json
import time

import pytest

from _ffi_wrapper import convert

STEPS = "evaluation limit exceeded: steps"
ALIGN = {"AlignLeft": "L", "AlignRight": "R", "AlignCenter": "C", "AlignDefault": "-"}


def text_of(blocks):
    out = []
    for b in blocks:
        for x in b["c"] if b["t"] in ("Para", "Plain") else []:
            out.append(x["c"] if x["t"] == "Str" else " ")
    return "".join(out)


def cell(c):
    """A cell as its text, "." when empty, with "/rN" and "/cN" for spans."""
    _attr, align, rows, cols, blocks = c
    shown = text_of(blocks) or "."
    if rows > 1:
        shown += f"/r{rows}"
    if cols > 1:
        shown += f"/c{cols}"
    if align["t"] != "AlignDefault":
        shown += "@" + ALIGN[align["t"]]
    return shown


def rows(rs):
    return [[cell(c) for c in r[1]] for r in rs]


def table(source):
    """(columns, head, body, foot) of the only table of the document."""
    blocks = json.loads(convert("typst", "json", source))["blocks"]
    tables = [b for b in blocks if b["t"] == "Table"]
    assert len(tables) == 1, blocks
    _attr, caption, specs, head, bodies, foot = tables[0]["c"]
    assert caption == [None, []] and len(bodies) == 1 and bodies[0][1] == 0 and bodies[0][2] == []
    columns = [(ALIGN[a["t"]], w["c"] if w["t"] == "ColWidth" else None) for a, w in specs]
    return columns, rows(head[1]), rows(bodies[0][3]), rows(foot[1])


LAYOUT = [
    ("#table(columns: 2, [a], [b], [c])", [["a", "b"], ["c", "."]]),
    ("#grid(columns: 2, [a], [b])", [["a", "b"]]),
    ("#table([a], [b])", [["a"], ["b"]]),
    ("#table(columns: 3, table.cell(colspan: 5)[x], [y])", [["x/c3"], ["y", ".", "."]]),
    # The covered column is skipped in the second row, which is filled
    # around it.
    ("#table(columns: 3, table.cell(rowspan: 2)[a], [b], [c], [d], [e], [f])",
     [["a/r2", "b", "c"], ["d", "e"], ["f", ".", "."]]),
    # A covered middle column gets no filler cell.
    ("#table(columns: 3, [a], table.cell(rowspan: 2)[b], [c], [d])", [["a", "b/r2", "c"], ["d", "."]]),
    # A row span past the last row is cut to the rows that exist.
    ("#table(columns: 2, table.cell(rowspan: 5)[a], [b], [c])", [["a/r2", "b"], ["c"]]),
    ("#table(columns: 2, table.cell(rowspan: 4611686018427387904)[a], [b])", [["a", "b"]]),
    # A span that does not fit after the current position closes the row.
    ("#table(columns: 3, [a], [b], table.cell(colspan: 2)[c])", [["a", "b", "."], ["c/c2", "."]]),
    ("#table(columns: 2, table.cell(colspan: 0)[a], table.cell(colspan: -2)[b], table.cell(rowspan: 2.7)[c], [d], [e])",
     [["a", "b"], ["c/r2", "d"], ["e"]]),
    ('#table(columns: 2, table.cell(colspan: "2")[a], table.cell(align: right)[b])', [["a", "b@R"]]),
    ("#table(columns: 2, table.hline(), [a], table.vline(x: 1), [b])", [["a", "b"]]),
    ("#table(columns: 2, [a], 3, \"s\")", [["a", "3"], ["s", "."]]),
    ("#table(columns: 2)", []),
]


@pytest.mark.parametrize("source,body", LAYOUT)
def test_cells_are_placed_around_spans(source, body):
    assert table(source)[2] == body


def test_header_and_footer_rows():
    _cols, head, body, foot = table(
        "#table(columns: 2, [x], table.header([A], table.cell(colspan: 2)[B]), [c], [d], [e],"
        " table.footer([F]))")
    # Cells before the header stay in the body, laid out apart from the later ones.
    assert head == [["A", "."], ["B/c2"]]
    assert body == [["x", "."], ["c", "d"], ["e", "."]]
    assert foot == [["F", "."]]
    assert table("#grid(grid.header([H]), [b])")[1:] == ([["H"]], [["b"]], [])


COLUMNS = [
    ("columns: 3", [("-", None)] * 3),
    ("columns: 5000", [("-", None)] * 1024),
    ("columns: 1000000", [("-", None)] * 1024),
    # An int too large for 64 bits, like one below 1, gives no tracks: one column.
    ("columns: 100000000000000000000", [("-", None)]),
    ("columns: 0", [("-", None)]),
    ("columns: -4", [("-", None)]),
    ("", [("-", None)]),
    ("columns: (1fr, 2fr)", [("-", 1 / 3), ("-", 2 / 3)]),
    ("columns: (1fr, auto)", [("-", 0.5), ("-", 0.5)]),
    # The automatic column takes the mean fraction 1.5 of the total 4.5.
    ("columns: (1fr, 2fr, auto)", [("-", 1 / 4.5), ("-", 2 / 4.5), ("-", 1.5 / 4.5)]),
    ("columns: (auto, 2cm)", [("-", None), ("-", None)]),
    ("columns: 2fr", [("-", 1.0)]),
    ("columns: ()", [("-", None)]),
    # Widths that do not sum to a positive total are left to the writer.
    ("columns: (0fr, 0fr)", [("-", None), ("-", None)]),
    ("columns: (-1fr, 3fr)", [("-", None), ("-", None)]),
    ("columns: 3, align: (left, center)", [("L", None), ("C", None), ("-", None)]),
    ("columns: 2, align: right", [("R", None), ("R", None)]),
    ("columns: 2, align: (start, end, left)", [("L", None), ("R", None)]),
    ("columns: 2, align: ()", [("-", None), ("-", None)]),
    ("columns: 2, align: horizon", [("-", None), ("-", None)]),
    # An alignment function is called once per column with the row 0.
    ('columns: 3, align: (x, y) => if x == 0 { left } else if y == 0 { right } else { center }',
     [("L", None), ("R", None), ("R", None)]),
]


@pytest.mark.parametrize("arguments,columns", COLUMNS)
def test_columns_widths_and_alignments(arguments, columns):
    got = table(f"#table({arguments})")[0]
    assert [a for a, _ in got] == [a for a, _ in columns]
    for (_, w), (_, want) in zip(got, columns):
        assert w == pytest.approx(want) if want is not None else w is None


def test_parts_are_content_outside_a_table():
    blocks = json.loads(convert("typst", "json", "#type(table.cell(colspan: 2)[x])\n\n#table.cell[y]"))["blocks"]
    assert [text_of([b]) for b in blocks] == ["content"]


def test_tables_nest_in_cells():
    blocks = json.loads(convert("typst", "json", "#table(columns: 2, [a], [#table[b]])"))["blocks"]
    first_row = blocks[0]["c"][4][0][3][0][1]
    assert text_of(first_row[0][4]) == "a" and first_row[1][4][0]["t"] == "Table"


def cells(n, unit):
    return "#table(columns: 7, " + ", ".join([unit] * n) + ")"


# Each finishes in bounded time; filler cells past the budget fail the read.
BOUNDS = [
    ("a million columns", "#table(columns: 1000000, [a])", None),
    ("100,000 cells with spans", cells(100000, "table.cell(rowspan: 3, colspan: 2)[x]"), None),
    ("100,000 plain cells", cells(100000, "[x]"), None),
    ("fillers past the budget",
     "#for i in \"x\" * 100000 { table(columns: 1024, [a], table.cell(colspan: 1024)[b]) }", STEPS),
    ("a row span of 2^62 in every column",
     "#table(columns: 1024, .." + "(table.cell(rowspan: 4611686018427387904)[a],) * 1024, [b])", None),
]


@pytest.mark.parametrize("name,source,outcome", BOUNDS, ids=[b[0] for b in BOUNDS])
def test_bounds(name, source, outcome):
    start = time.monotonic()
    if outcome == STEPS:
        with pytest.raises(RuntimeError) as failure:
            convert("typst", "json", source)
        assert str(failure.value) == STEPS
    else:
        convert("typst", "json", source)
    assert time.monotonic() - start < 20


def test_spans_are_bounded_and_clipped():
    # The spans of a big table stay within its columns and the rows left.
    _cols, _head, body, _foot = table(cells(300, "table.cell(rowspan: 3, colspan: 2)[x]"))
    assert sum(len(r) for r in body) > 300
    for i, row in enumerate(body):
        for c in row:
            if "/r" in c:
                assert int(c.split("/r")[1].split("/")[0]) <= len(body) - i
    # A spread of 1,024 cells spanning 2^62 rows, then one more: the rows a
    # span covers are bounded, and the last cell ends up in a row of its own.
    _cols, _head, body, _foot = table(
        "#table(columns: 2, ..(table.cell(rowspan: 4611686018427387904)[a],) * 2, [b])")
    assert body[0] == ["a/r1000", "a/r1000"] and body[-1] == ["b", "."] and len(body) == 1001
