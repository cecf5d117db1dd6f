"""DOCX and ODT output whose layout office suites misread when the writer is
careless: tables that touch, cells past the column specifications, picture
sizes outside what each format allows."""
import base64
import collections
import io
import json
import re
import shutil
import struct
import subprocess
import zipfile
import zlib

import pytest

from _ffi_wrapper import convert

SOFFICE = shutil.which("soffice") or shutil.which("libreoffice")
W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"


def png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + b"\0" * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def picture(width, height, attrs):
    uri = "data:image/png;base64," + base64.b64encode(png(width, height)).decode()
    return f"![p]({uri}){{{attrs}}}\n"


def table_md(word, indent=""):
    return "".join(f"{indent}{line}\n" for line in (f"| {word} |", "|---|", f"| {word}x |"))


def cell(text, cols=1):
    return [["", [], []], {"t": "AlignDefault"}, 1, cols, [{"t": "Plain", "c": [{"t": "Str", "c": text}]}]]


def spanned_table_json():
    rows = [[["", [], []], [cell("x", cols=2), cell("y")]], [["", [], []], [cell("a"), cell("b"), cell("c")]]]
    table = {"t": "Table", "c": [["", [], []], [None, []], [], [["", [], []], []],
                                 [[["", [], []], 0, [], rows]], [["", [], []], []]]}
    import json
    return json.dumps({"rizozi-api-version": [1, 23, 1, 2], "meta": {}, "blocks": [table]})


# Two tables, one of them at the end of a container, then the other: never
# written touching, or office suites join them into one.
TOUCHING = {
    "quote": "> " + table_md("one", "").replace("\n", "\n> ").rstrip("> ") + "\n" + table_md("two"),
    "division": "::: box\n" + table_md("one") + ":::\n\n" + table_md("two"),
    "list item": "- item\n\n" + table_md("one", "  ") + "\n" + table_md("two"),
    "neighbours": table_md("one") + "\n" + table_md("two"),
    "bookmarked": "::: {#a}\n" + table_md("one") + ":::\n\n::: {#b}\n" + table_md("two") + ":::\n",
}


def body_elements(docx):
    import xml.etree.ElementTree as ET
    with zipfile.ZipFile(io.BytesIO(docx)) as z:
        body = ET.fromstring(z.read("word/document.xml")).find(f"{W}body")
    return [e.tag[len(W):] for e in body if e.tag not in (f"{W}bookmarkStart", f"{W}bookmarkEnd")]


@pytest.mark.parametrize("name", TOUCHING)
def test_docx_tables_never_touch(name):
    import docx as python_docx
    data = convert("markdown", "docx", TOUCHING[name])
    tags = body_elements(data)
    assert tags.count("tbl") == 2, tags
    assert all(not (a == b == "tbl") for a, b in zip(tags, tags[1:])), tags
    assert len(python_docx.Document(io.BytesIO(data)).tables) == 2


ODF_LENGTH = re.compile(r"^\d+(\.\d+)?(in|pt)$")
MAX_EMU = 27273042316900

# (picture pixels, attributes): sizes an office suite reads as given or not at all.
PICTURES = {
    "thin banner": ((4000, 100), "width=3in"),
    "tall needle": ((2, 9000), "height=1e-3in"),
    "negative percent": ((200, 100), "width=-50%"),
    "huge percent": ((200, 100), "width=1e30%"),
    "negative height": ((200, 100), "height=-5in"),
    "huge width": ((200, 100), "width=1e30in"),
}


@pytest.mark.parametrize("name", PICTURES)
def test_odt_picture_sizes_are_odf_lengths(name):
    (w, h), attrs = PICTURES[name]
    data = convert("markdown", "odt", picture(w, h, attrs))
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        content = z.read("content.xml").decode()
    frame = re.search(r"<draw:frame[^>]*>", content).group(0)
    for key in ("svg:width", "svg:height"):
        value = re.search(key + r'="([^"]*)"', frame).group(1)
        assert ODF_LENGTH.match(value), (key, value)
        assert float(value[:-2]) <= MAX_EMU / 914400 * 72
    rel = re.search(r'style:rel-width="([^"]*)%"', frame)
    if rel:
        assert 0 <= float(rel.group(1)) <= 100


@pytest.mark.parametrize("name", PICTURES)
def test_docx_picture_extents_are_positive_coordinates(name):
    (w, h), attrs = PICTURES[name]
    data = convert("markdown", "docx", picture(w, h, attrs))
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        document = z.read("word/document.xml").decode()
    extents = re.findall(r'<(?:wp:extent|a:ext) cx="([^"]*)" cy="([^"]*)"', document)
    assert extents
    for pair in extents:
        for value in pair:
            assert 0 <= int(value) <= MAX_EMU


def test_odt_columns_are_counted_in_spans():
    from odf.opendocument import load
    from odf import table as odf_table, teletype
    data = convert("json", "odt", spanned_table_json())
    doc = load(io.BytesIO(data))
    t = doc.text.getElementsByType(odf_table.Table)[0]
    assert len(t.getElementsByType(odf_table.TableColumn)) == 3
    words = [teletype.extractText(c) for c in t.getElementsByType(odf_table.TableCell)]
    assert words == ["x", "y", "a", "b", "c"]


def span_table_json(rows):
    """A table of rows of (text, rows spanned, columns spanned) cells."""
    def span_cell(text, r=1, c=1):
        return [["", [], []], {"t": "AlignDefault"}, r, c, [{"t": "Plain", "c": [{"t": "Str", "c": text}]}]]
    body = [[["", [], []], [span_cell(*c) for c in r]] for r in rows]
    table = {"t": "Table", "c": [["", [], []], [None, []], [], [["", [], []], []],
                                 [[["", [], []], 0, [], body]], [["", [], []], []]]}
    return json.dumps({"rizozi-api-version": [1, 23, 1, 2], "meta": {}, "blocks": [table]})


# Cells that earlier rows' row spans push right, past the widest row of
# cells: (rows of (text, rows, columns), the grid of texts each place shows,
# a merged cell's text in each place it covers, trailing empty places left
# out).  No cell is dropped, and the merges stay where they were.
ROW_SPANS = {
    "a row span pushes the next row right": (
        [[("a", 2), ("b",)], [("c",), ("d",)]], [["a", "b"], ["a", "c", "d"]]),
    "a short row before a covered column": (
        [[("a",), ("b",), ("c", 2)], [("d",)], [("e",), ("f",), ("g",)]],
        [["a", "b", "c"], ["d", "", "c"], ["e", "f", "g"]]),
    "a cell of three rows and two columns": (
        [[("a", 3, 2), ("b",)], [("c",)], [("d",), ("e",)]],
        [["a", "a", "b"], ["a", "a", "c"], ["a", "a", "d", "e"]]),
    "a span past 1,000 columns then a cell": (
        [[("a", 1, 5000), ("b",)], [("c",)]], [["a"] * 1000 + ["b"], ["c"]]),
}


def _trimmed(grid):
    out = []
    for row in grid:
        row = list(row)
        while row and row[-1] == "":
            row.pop()
        out.append(row)
    return out


def docx_grid(data):
    import docx as python_docx
    table = python_docx.Document(io.BytesIO(data)).tables[0]
    return _trimmed([[c.text for c in row.cells] for row in table.rows])


def odt_grid(data):
    from odf.opendocument import load
    from odf import table as odf_table, teletype
    t = load(io.BytesIO(data)).text.getElementsByType(odf_table.Table)[0]
    # Every place of a row is a cell or a covered cell; a cell's text fills
    # the places it spans.
    grid = {}
    for r, row in enumerate(t.getElementsByType(odf_table.TableRow)):
        for c, x in enumerate(row.childNodes):
            if x.qname[1] == "covered-table-cell":
                grid.setdefault((r, c), "")
                continue
            rows = int(x.getAttribute("numberrowsspanned") or 1)
            cols = int(x.getAttribute("numbercolumnsspanned") or 1)
            for i in range(rows):
                for j in range(cols):
                    grid[(r + i, c + j)] = teletype.extractText(x)
    height = 1 + max(r for r, _ in grid)
    return _trimmed([[grid.get((r, c), "") for c in range(1 + max(k for q, k in grid if q == r))]
                     for r in range(height)])


def model_grid(table):
    """The grid of our own reader's table: each cell at the first free place."""
    grid = {}
    for r, row in enumerate(table["c"][4][0][3]):
        c = 0
        for cell in row[1]:
            while (r, c) in grid:
                c += 1
            text = "".join(x["c"] for b in cell[4] for x in b["c"] if x["t"] == "Str")
            for i in range(cell[2]):
                for j in range(cell[3]):
                    grid[(r + i, c + j)] = text
            c += cell[3]
    rows = 1 + max(r for r, _ in grid)
    return _trimmed([[grid.get((r, c), "") for c in range(1 + max(k for q, k in grid if q == r))]
                     for r in range(rows)])


@pytest.mark.parametrize("fmt", ["docx", "odt"])
@pytest.mark.parametrize("name", ROW_SPANS)
def test_row_spans_widen_the_table(name, fmt):
    rows, expected = ROW_SPANS[name]
    data = convert("json", fmt, span_table_json(rows))
    assert (docx_grid if fmt == "docx" else odt_grid)(data) == expected
    back = json.loads(convert(fmt, "json", data))["blocks"]
    assert model_grid(back[0]) == expected


# Comment spans by their ids: (Markdown, each comment's text with the words
# its range covers, in the order of the starts).  A start never ended is
# ended at the end of its own paragraph; a comment that spans paragraphs
# keeps its whole range.
COMMENTS = {
    "one id twice, one end": (
        "[one]{.comment-start id=1} first [two]{.comment-start id=1} second []{.comment-end id=1} tail\n\n"
        "Next.\n",
        [("one", "first second tail"), ("two", "second")]),
    "never ended": ("a [c]{.comment-start id=4} b\n\nNext.\n", [("c", "b")]),
    "across paragraphs": (
        "[c]{.comment-start id=2} a\n\nb\n\nc []{.comment-end id=2} d\n", [("c", "a b c")]),
    "ended across paragraphs, another never": (
        "[c]{.comment-start id=2} a [d]{.comment-start id=2} b\n\nc []{.comment-end id=2} d\n",
        [("c", "a b"), ("d", "b c")]),
    "nested with one id": (
        "[c]{.comment-start id=1} a [d]{.comment-start id=1} b []{.comment-end id=1} c"
        " []{.comment-end id=1} e\n", [("c", "a b c"), ("d", "b")]),
    "in a table cell, never ended": (
        "| h |\n|---|\n| x [c]{.comment-start id=3} y |\n\nAfter []{.comment-end id=3}.\n",
        [("c", "y After")]),
    "never ended in a cell": ("| h |\n|---|\n| x [c]{.comment-start id=3} y |\n\nAfter.\n",
                              [("c", "y")]),
    "never ended in a cell, rows and a table after it": (
        "| h |\n|---|\n| x [c]{.comment-start id=3} y |\n| z |\n\n| k |\n|---|\n| w |\n",
        [("c", "y")]),
    "ended in a later row": (
        "| h |\n|---|\n| x [c]{.comment-start id=3} y |\n| z []{.comment-end id=3} w |\n| v |\n",
        [("c", "y z")]),
    "end without a start": ("a []{.comment-end id=9} b\n", []),
    "a comment in a comment's text": (
        "[c [inner]{.comment-start id=5}]{.comment-start id=1} a []{.comment-end id=1} b\n",
        [("c inner", "a")]),
}


def comment_ranges(docx):
    """Each comment's text and the words between its range's start and end,
    in the order of the starts; checks that every start has one end after it
    and one reference."""
    import xml.etree.ElementTree as ET
    with zipfile.ZipFile(io.BytesIO(docx)) as z:
        body = ET.fromstring(z.read("word/document.xml"))
        comments = ET.fromstring(z.read("word/comments.xml"))
    texts = {c.get(f"{W}id"): " ".join("".join(t.text or "" for t in c.iter(f"{W}t")).split())
             for c in comments.iter(f"{W}comment")}
    assert not list(comments.iter(f"{W}commentRangeStart"))
    words, open_, ranges, references = [], {}, {}, []
    for e in body.iter():
        if e.tag == f"{W}p" and words and words[-1] != " ":
            words.append(" ")
        elif e.tag == f"{W}t":
            words.append(e.text or "")
        elif e.tag == f"{W}commentRangeStart":
            assert e.get(f"{W}id") not in open_ and e.get(f"{W}id") not in ranges
            open_[e.get(f"{W}id")] = len(words)
            ranges[e.get(f"{W}id")] = None
        elif e.tag == f"{W}commentRangeEnd":
            ranges[e.get(f"{W}id")] = " ".join("".join(words[open_.pop(e.get(f"{W}id")):]).split())
        elif e.tag == f"{W}commentReference":
            references.append(e.get(f"{W}id"))
    assert not open_ and sorted(references) == sorted(ranges) == sorted(texts)
    return [(texts[i], ranges[i]) for i in ranges]


@pytest.mark.parametrize("name", COMMENTS)
def test_docx_every_comment_is_ended(name):
    import docx as python_docx
    source, expected = COMMENTS[name]
    data = convert("markdown", "docx", source)
    assert comment_ranges(data) == expected
    python_docx.Document(io.BytesIO(data))


# Tables in list items, as ODT: (Markdown, the words LibreOffice shows, in
# order, and the lists its HTML has).  The lists close around each table and
# go on after it, numbering continued: one list in the suite's HTML.
LIST_TABLES = {
    "the item goes on": ("- a\n\n  | t |\n  |---|\n  | u |\n\n  b\n- c\n", "a t u b c", 1),
    "in a nested item": ("- a\n    - b\n\n      | t |\n      |---|\n      | u |\n\n    c\n- d\n",
                         "a b t u c d", 2),
    "numbering goes on": ("3. a\n\n   | t |\n   |---|\n   | u |\n4. b\n", "a t u b", 1),
    # Nor does it hold a section: the lists go on inside it (the suite's
    # HTML breaks its lists at a section, so they are not counted).
    "a section in an item": ("- a\n\n  ::: {#s1}\n  inside\n  :::\n\n  after\n- b\n", "a inside after b",
                             None),
}


@pytest.mark.skipif(SOFFICE is None, reason="LibreOffice is not installed")
def test_libreoffice_reads_the_layouts(tmp_path):
    files = {}
    for name, text in TOUCHING.items():
        files[f"touch-{name.replace(' ', '-')}.docx"] = convert("markdown", "docx", text)
    files["spans.odt"] = convert("json", "odt", spanned_table_json())
    for i, (source, _) in enumerate(COMMENTS.values()):
        files[f"comments-{i}.docx"] = convert("markdown", "docx", source)
    files["banner.odt"] = convert("markdown", "odt", "Before\n\n" + picture(4000, 100, "width=3in"))
    for i, (source, _, _) in enumerate(LIST_TABLES.values()):
        files[f"list-table-{i}.odt"] = convert("markdown", "odt", source)
    for i, (rows, _) in enumerate(ROW_SPANS.values()):
        for fmt in ("docx", "odt"):
            files[f"row-spans-{i}.{fmt}"] = convert("json", fmt, span_table_json(rows))
    sources = []
    for name, data in files.items():
        (tmp_path / name).write_bytes(data)
        sources.append(str(tmp_path / name))
    subprocess.run([SOFFICE, "--headless", f"-env:UserInstallation=file://{tmp_path / 'profile'}",
                    "--convert-to", "html", "--outdir", str(tmp_path / "out")] + sources,
                   check=True, capture_output=True, timeout=300)
    for name in files:
        html = (tmp_path / "out" / (name.rsplit(".", 1)[0] + ".html")).read_text(errors="replace")
        if name.startswith("touch-"):
            assert len(re.findall(r"<table", html, re.I)) == 2, name
            assert "onex" in html and "twox" in html, name
        elif name.startswith("comments-"):
            # The suite writes each comment as an HTML comment where its range ends.
            text = " ".join(re.sub(r"<(?!!--)[^>]*>", " ", html).split())
            for comment, covered in list(COMMENTS.values())[int(name[9:-5])][1]:
                assert re.search(re.escape(covered.split()[-1]) + r" ?<!-- " + comment + " -->", text), (name, text)
        elif name.startswith("list-table-"):
            text = " ".join(re.sub(r"<[^>]*>", " ", html.split("<body", 1)[1]).split())
            _, words, lists = list(LIST_TABLES.values())[int(name[11:-4])]
            assert words in text, (name, text)
            assert lists is None or len(re.findall(r"<[ou]l[ >]", html)) == lists, (name, html)
        elif name.startswith("row-spans-"):
            text = re.sub(r"<[^>]*>", " ", html.split("<body", 1)[1]).split()
            grid = list(ROW_SPANS.values())[int(name[10:].split(".")[0])][1]
            words = [w for r in grid for i, w in enumerate(r) if w and (i == 0 or r[i - 1] != w)]
            merged = [w for k, w in enumerate(words) if w not in words[:k]]
            assert [w for w in text if w in merged] == merged, (name, text)
        elif name == "spans.odt":
            assert re.search(r"colspan=\"?2", html, re.I) and ">y<" in re.sub(r"<p[^>]*>|</p>|\s", "", html)
        else:
            # The banner keeps a visible height: 0.075in is 7 pixels at 96 per inch.
            img = re.search(r"<img[^>]*>", html, re.I).group(0)
            assert re.search(r'height="?([0-9]+)', img) and int(re.search(r'height="?([0-9]+)', img).group(1)) >= 5, img


TASKS = "- [ ] todo\n- [x] done\n\n  more\n- [ ] open\n    - [x] inner\n    - plain\n\nAfter.\n"


@pytest.mark.skipif(SOFFICE is None or shutil.which("pdftotext") is None,
                    reason="LibreOffice or pdftotext is not installed")
def test_libreoffice_draws_the_task_boxes(tmp_path):
    # Each task item's box is its numbering's bullet, drawn by the suite.
    (tmp_path / "tasks.docx").write_bytes(convert("markdown", "docx", TASKS))
    subprocess.run([SOFFICE, "--headless", f"-env:UserInstallation=file://{tmp_path / 'profile'}",
                    "--convert-to", "pdf", "--outdir", str(tmp_path), str(tmp_path / "tasks.docx")],
                   check=True, capture_output=True, timeout=300)
    text = subprocess.run(["pdftotext", str(tmp_path / "tasks.pdf"), "-"], check=True,
                          capture_output=True, text=True).stdout
    lines = [" ".join(line.split()) for line in text.splitlines() if line.strip()]
    # The text tool orders lines by their place on the page, not all as read.
    for line in ("\u2610 todo", "\u2612 done", "more", "\u2610 open", "\u2612 inner", "o plain"):
        assert line in lines, lines
    assert "\u2610" not in text.replace("\u2610 todo", "").replace("\u2610 open", "")


# (name, format, Markdown, the characters the formula shows)
FORMULAS_SHOWN = [
    ("bars around a term", "odt", "Abs $|x|$\n", "Abs|x|"),
    ("bars with a script", "odt", "$|a|+|b|^2$\n", "|a|+|b|2"),
    ("named bars", "odt", "$\\lvert y\\rvert$\n", "|y|"),
    ("sized bars", "odt", "$\\left|x\\right| \\left\\Vert y\\right\\Vert$\n", "|x|\u2016y\u2016"),
    ("double bars", "odt", "$\\left\\| x \\right\\| + \\left( a \\middle\\| b \\right)$\n", "\u2016x\u2016+(a\u2225b)"),
    ("bar matrix", "odt", "$\\begin{vmatrix}a\\end{vmatrix}$\n", "|a|"),
    ("aligned rows opening with a relation", "odt",
     "$$\\begin{aligned} f &= a \\\\ &= b \\end{aligned}$$\n", "f=a=b"),
    ("array with an empty first cell", "odt", "$$\\begin{array}{cc} & a \\\\ b & c\\end{array}$$\n", "abc"),
    ("script on a bracketed group", "odt", "$$(a+b)^2$$\n", "(a+b)2"),
    ("bars around a term", "docx", "Abs $|x|$\n", "Abs|x|"),
    ("bars with a script", "docx", "$|a|+|b|^2$\n", "|a|+|b|2"),
    ("script on a bracketed group", "docx", "$$(a+b)^2$$\n", "(a+b)2"),
    ("scripts on nested brackets", "docx", "$[x]_i ((y))^{2}$\n", "[x]i((y))2"),
    ("array with an empty first cell", "docx", "$$\\begin{array}{cc} & a \\\\ b & c\\end{array}$$\n", "abc"),
    ("matrix with empty cells", "docx", "$\\begin{pmatrix} & 1 \\\\ 2 & \\end{pmatrix}$\n", "(12)"),
    ("aligned rows opening with a relation", "docx",
     "$$\\begin{aligned} f &= a \\\\ &= b \\end{aligned}$$\n", "f=a=b"),
    ("an ampersand in aligned rows", "docx", "$$\\begin{aligned} a \\& b &= c \\end{aligned}$$\n", "a&b=c"),
    ("half-open intervals", "docx", "$x \\in (0, 1] \\cup [2, 3)$\n", "x\u2208(0,1]\u222a[2,3)"),
    ("a bracket closed by nothing", "docx", "$\\left( x \\right. + \\bigl[ y$\n", "(x+[y"),
    ("a closing bracket alone", "docx", "$a)^2 + b]$\n", "a)2+b]"),
]


def _values(case):
    return case.values if hasattr(case, "values") else case


@pytest.fixture(scope="module")
def formulas_shown(tmp_path_factory):
    """The text of the PDF the suite makes of each formula case, by format
    and Markdown: every case converted in one call."""
    if SOFFICE is None or shutil.which("pdftotext") is None:
        pytest.skip("LibreOffice or pdftotext is not installed")
    out = tmp_path_factory.mktemp("formulas")
    sources = []
    for i, case in enumerate(FORMULAS_SHOWN):
        _, fmt, text, _ = _values(case)
        path = out / f"formula-{i}.{fmt}"
        path.write_bytes(convert("markdown", fmt, text))
        sources.append(str(path))
    subprocess.run([SOFFICE, "--headless", f"-env:UserInstallation=file://{out / 'profile'}",
                    "--convert-to", "pdf", "--outdir", str(out)] + sources,
                   check=True, capture_output=True, timeout=300)
    shown = {}
    for i, case in enumerate(FORMULAS_SHOWN):
        _, fmt, text, _ = _values(case)
        shown[fmt, text] = subprocess.run(["pdftotext", str(out / f"formula-{i}.pdf"), "-"], check=True,
                                          capture_output=True, text=True).stdout
    return shown


@pytest.mark.parametrize("name,fmt,text,expected", FORMULAS_SHOWN,
                         ids=[f"{_values(c)[1]}-{_values(c)[0]}" for c in FORMULAS_SHOWN])
def test_libreoffice_shows_the_formulas(formulas_shown, name, fmt, text, expected):
    # The suite draws "\u00bf" where it cannot read a formula, and drops what
    # it reads as empty.  The text tool orders scripts by their place on the
    # page: the characters are compared, not their order.
    shown = "".join(formulas_shown[fmt, text].split())
    assert "\u00bf" not in shown, shown
    missing = collections.Counter(expected) - collections.Counter(shown)
    assert not missing, (shown, missing)
