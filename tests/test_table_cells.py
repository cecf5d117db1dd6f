"""Table cells kept by every writer: a row pushed right by the row spans of
the rows above it, or longer than the column specifications, widens the
table instead of losing its last cells."""
import io
import json
import re
import zipfile

import pytest

from _ffi_wrapper import convert

WRITERS = [
    "html", "html5", "html4", "plain", "native", "latex", "beamer", "commonmark",
    "commonmark_x", "markdown", "markdown_github", "markdown_phpextra", "markdown_mmd",
    "markdown_strict", "gfm", "rst", "mediawiki", "typst", "dokuwiki", "jira", "asciidoc",
    "man", "opml", "org", "revealjs", "ipynb", "rtf", "docbook", "docbook5", "json",
    "epub", "epub2", "epub3", "docx", "odt",
]

A0 = ["", [], []]


def cell(text, rows=1, cols=1):
    return [A0, {"t": "AlignDefault"}, rows, cols, [{"t": "Plain", "c": [{"t": "Str", "c": text}]}]]


def row(*cells):
    return [A0, list(cells)]


def table(ncols, body, head=()):
    specs = [[{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]] * ncols
    t = {"t": "Table", "c": [A0, [None, []], specs, [A0, list(head)], [[A0, 0, [], body]], [A0, []]]}
    return json.dumps({"rizozi-api-version": [1, 23, 1, 2], "meta": {}, "blocks": [t]})


# (reader, input, the words every writer must keep)
CASES = [
    ("html", "<table><tr><td rowspan=2>a<td>bb</tr><tr><td>cc<td>dd</tr></table>",
     ["bb", "cc", "dd"]),
    ("html", "<table><tr><td rowspan=3>a<td>bb</tr><tr><td>cc<td>dd</tr>"
             "<tr><td>ee<td>ff<td>gg</tr></table>", ["dd", "ee", "ff", "gg"]),
    ("html", "<table><tr><td>a<td rowspan=2>bb<td>x</tr><tr><td>cc<td>dd<td>ee</tr></table>",
     ["cc", "dd", "ee"]),
    ("mediawiki", "{|\n| rowspan=2 | a || bb\n|-\n| cc || dd\n|}", ["bb", "cc", "dd"]),
    ("mediawiki", "{|\n| colspan=2 | x\n|-\n| aa || bb || cc\n|}", ["aa", "bb", "cc"]),
    ("json", table(1, [row(cell("aa"), cell("bb")), row(cell("cc"))]), ["aa", "bb", "cc"]),
    ("json", table(1, [row(cell("cc"))], head=[row(cell("hh"), cell("ii"))]), ["hh", "ii", "cc"]),
    ("json", table(0, [row(cell("aa"), cell("bb"))]), ["aa", "bb"]),
]


def output_text(out):
    if isinstance(out, str):
        return out
    package = zipfile.ZipFile(io.BytesIO(out))
    parts = [package.read(n).decode("utf-8") for n in package.namelist()
             if n.endswith((".xml", ".xhtml", ".html"))]
    return re.sub(r"<[^>]*>", " ", " ".join(parts))


@pytest.mark.parametrize("to", WRITERS)
@pytest.mark.parametrize("reader,text,words", CASES, ids=range(len(CASES)))
def test_every_cell_is_written(reader, text, words, to):
    out = output_text(convert(reader, to, text))
    for word in words:
        assert re.search(rf"\b{word}\b", out), (to, word)


ROWSPAN = "<table><tr><td rowspan=2>a<td>bb</tr><tr><td>cc<td>dd</tr></table>"
GRID = "+---+----+----+\n| a | bb |    |\n|   +----+----+\n|   | cc | dd |\n+---+----+----+"


@pytest.mark.parametrize("to,expected", [
    ("markdown", GRID),
    ("plain", GRID),
    ("rst", GRID),
    ("org", "| a | bb |    |\n|   | cc | dd |"),
])
def test_row_span_widens_the_text_table(to, expected):
    assert convert("html", to, ROWSPAN) == expected


def strings(value):
    if isinstance(value, dict):
        if value.get("t") == "Str":
            yield value["c"]
        else:
            yield from strings(value.get("c"))
    elif isinstance(value, list):
        for v in value:
            yield from strings(v)


@pytest.mark.parametrize("form", ["markdown", "rst", "org"])
def test_widened_table_reads_back_with_every_cell(form):
    back = json.loads(convert(form, "json", convert("html", form, ROWSPAN)))
    assert list(strings(back["blocks"])) == ["a", "bb", "cc", "dd"]


def test_rtf_row_has_a_cell_for_every_column():
    out = convert("html", "rtf", ROWSPAN)
    rows = out.split("\\row}")[:2]
    assert [r.count("\\cellx") for r in rows] == [3, 3]
    assert [r.count("\\cell}") for r in rows] == [3, 3]


@pytest.mark.parametrize("to", ["markdown", "plain", "rst", "org", "opml", "gfm", "asciidoc", "latex"])
@pytest.mark.parametrize("depth", [16, 40])
def test_nested_one_cell_tables_are_written(to, depth):
    # A few kilobytes of output: a trial rendering is no output, and each
    # level fills its cells once past the measured depth, so the innermost
    # cell is not rendered twice per level.
    out = convert("html", to, "<table><tr><td>" * depth + "innermost")
    assert out.count("innermost") == 1
    assert len(out) < 40 * depth * depth


@pytest.mark.parametrize("to", ["markdown", "plain", "rst"])
def test_very_deep_tables_fail_with_the_budget_error(to):
    with pytest.raises(RuntimeError, match="far larger than the document itself"):
        convert("html", to, "<table><tr><td>" * 2000 + "x")


def nested(kind, depth):
    block = {"t": "Plain", "c": [{"t": "Str", "c": "innermost"}]}
    for _ in range(depth):
        if kind == "Div":
            block = {"t": "Div", "c": [A0, [block]]}
        else:
            cell = [A0, {"t": "AlignDefault"}, 1, 1, [block]]
            block = {"t": "Table", "c": [A0, [None, []], [[{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]],
                                         [A0, []], [[A0, 0, [], [[A0, [cell]]]]], [A0, []]]}
    return block


@pytest.mark.parametrize("kind,to", [("Div", "rst"), ("Table", "epub3"), ("Table", "epub2")])
def test_deeply_nested_blocks_are_written_whole(kind, to):
    # Each level is written from the blocks where they stand, not from a
    # copy of them: the innermost text comes through 300 levels.
    import sys
    limit = sys.getrecursionlimit()
    sys.setrecursionlimit(max(limit, 20000))
    try:
        text = json.dumps({"rizozi-api-version": [1, 23, 1, 2], "meta": {}, "blocks": [nested(kind, 300)]})
    finally:
        sys.setrecursionlimit(limit)
    assert "innermost" in output_text(convert("json", to, text))


def nested_text(level, depth, leaf):
    """A document of `depth` levels, each `level(inner)` around the one
    inside it, built as text: deeper than Python's own encoder goes."""
    opening, closing = json.dumps(level("@@")).split('"@@"')
    return opening * depth + json.dumps(leaf) + closing * depth


def one_cell_table(block):
    cell = [A0, {"t": "AlignDefault"}, 1, 1, [block]]
    return {"t": "Table", "c": [A0, [None, []], [[{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]],
                                [A0, []], [[A0, 0, [], [[A0, [cell]]]]], [A0, []]]}


@pytest.mark.parametrize("to", ["epub", "epub2", "epub3"])
def test_books_of_tables_ten_thousand_deep_are_written_whole(to):
    # The innermost cell holds a target a link before the tables names:
    # the book holds the text, and the link points into the chapter file.
    target = {"t": "Plain", "c": [{"t": "Span", "c": [["deep", [], []], [{"t": "Str", "c": "innermost"}]]}]}
    link = {"t": "Para", "c": [{"t": "Link", "c": [A0, [{"t": "Str", "c": "go"}], ["#deep", ""]]}]}
    text = ('{"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":[' + json.dumps(link) + ","
            + nested_text(one_cell_table, 10_000, target) + "]}")
    book = zipfile.ZipFile(io.BytesIO(convert("json", to, text)))
    chapters = {n: book.read(n).decode("utf-8") for n in book.namelist() if n.endswith(".xhtml")}
    [(name, chapter)] = [(n, c) for n, c in chapters.items() if "innermost" in c]
    assert chapter.count("<table") == 10_000
    assert 'href="%s#deep"' % name.rsplit("/", 1)[-1] in chapter
