"""The Typst reader and writer against the Typst compiler: what the reader
keeps is what the compiler shows, and what the writer writes compiles."""
import json
import re
import struct
import subprocess
import unicodedata
import zlib

import pytest
from hypothesis import given

import docgen
from _ffi_wrapper import convert

typst = pytest.importorskip("typst")


def read(text, **options):
    return json.loads(convert("typst", "json", text, **options))["blocks"]


def plain(text):
    return convert("typst", "plain", text, wrap="none").strip()


def compiles(source, tmp_path, name="main.typ"):
    """The compiler's error for the source, or None when it compiles."""
    path = tmp_path / name
    path.write_text(source, encoding="utf-8")
    try:
        typst.compile(str(path), format="pdf")
    except Exception as e:  # the binding raises its own error types
        return str(e)
    return None


def pdf_text(source, tmp_path, name="main.typ"):
    path = tmp_path / name
    path.write_text(source, encoding="utf-8")
    pdf = tmp_path / (name + ".pdf")
    typst.compile(str(path), output=str(pdf), format="pdf")
    done = subprocess.run(["pdftotext", "-raw", str(pdf), "-"], capture_output=True, check=True)
    # Math letters come out in their mathematical alphabets.
    return unicodedata.normalize("NFKC", done.stdout.decode("utf-8"))


def words(text):
    return text.split()


# ---------------------------------------------------------------- reader

@pytest.mark.parametrize("source, expected", [
    # Styling and placing keep their content; only hide drops it.
    ("a #highlight[important] b", "a important b"),
    ("#overline[x]", "x"),
    ("#par[A paragraph]", "A paragraph"),
    ("#scale(x: 50%)[t]", "t"),
    ("a #move(dx: 2pt)[m] b", "a m b"),
    ("#repeat[.]", "."),
    ("#layout(size => [W])", "W"),
    ("a #hide[gone] b", "a b"),
    # none is a value.
    ("#repr((1, none, 3))", "(1, none, 3)"),
    ("#let f(x, y) = repr(y)\n#f(none, 2)", "2"),
    ("#let f(x, y) = repr(x)\n#f(none, 2)", "none"),
    ("#repr(none)", "none"),
    # Built-ins are function values.
    ('#(3, 1, 2).sorted().map(str).join(", ")', "1, 2, 3"),
    ("#repr((1, 2, 3).filter(calc.odd))", "(1, 3)"),
    ("#let twice(x) = 2 * x\n#(1, 2).map(twice).map(str).join()", "24"),
    ("#(\"b\", \"a\").sorted(key: upper).join()", "ab"),
    # A semicolon ends an embedded expression.
    ("#let v = 3\n#v; x", "3 x"),
    ("#let v = 3\n#v;x", "3x"),
    # The space after a reference's supplement.
    ("= S <s>\n\n@s[Sec] and", "S\n\nSec and"),
])
def test_reader_plain_text(source, expected):
    assert plain(source) == expected


def test_highlight_is_marked_text():
    para = read("a #highlight[b] c")[0]["c"]
    assert para[2] == {"t": "Span", "c": [["", ["mark"], []], [{"t": "Str", "c": "b"}]]}


@pytest.mark.parametrize("source, expected", [
    ("#(strong)[paren]", [{"t": "Strong", "c": [{"t": "Str", "c": "paren"}]}]),
    ("#(emph)[a]", [{"t": "Emph", "c": [{"t": "Str", "c": "a"}]}]),
])
def test_parenthesised_function_takes_content(source, expected):
    assert read(source) == [{"t": "Para", "c": expected}]


@pytest.mark.parametrize("path", ["../figs/plot.png", "/abs/plot.png", "figs/plot.png"])
def test_image_path_kept_as_written(path):
    para = read(f'#image("{path}", alt: "pic")')[0]["c"]
    assert para[0]["t"] == "Image"
    assert para[0]["c"][2] == [path, ""]
    assert para[0]["c"][1] == [{"t": "Str", "c": "pic"}]


@pytest.mark.parametrize("source", [
    "$" + "(" * 64 + "x" + ")" * 64 + "$",
    "$" + "(" * 80 + "x" + ")" * 80 + "$",
    "$" + "sqrt(" * 70 + "x" + ")" * 70 + "$",
    "$" + "[" * 70 + "y" + "]" * 70 + "$",
])
def test_deep_math_loses_no_character(source):
    tex = read(source)[0]["c"][0]["c"][1]
    # Past the depth bound the rest stays as written: read back from TeX,
    # every character of the input is there, in order.
    assert tex.replace("\\sqrt{", "sqrt(").replace("}", ")") == source.strip("$")


def test_include_chain_of_64_files(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    for i in range(1, 65):
        (tmp_path / f"f{i}.typ").write_text(f'#include "f{i + 1}.typ"\n' if i < 64 else "bottom\n")
    main = '#include "f1.typ"\n'
    assert plain(main) == "bottom"
    # One file more is refused aloud, not read as text.
    (tmp_path / "f64.typ").write_text('#include "f65.typ"\n')
    (tmp_path / "f65.typ").write_text("below the bound\n")
    with pytest.raises(RuntimeError, match="include nesting of 64 files"):
        plain(main)


@pytest.mark.parametrize("source, identifier, rest", [
    ("= Title <intro>\n\ntext", "intro", [{"t": "Para", "c": [{"t": "Str", "c": "text"}]}]),
    ("= Title <intro>\ntext", "intro", [{"t": "Para", "c": [{"t": "Str", "c": "text"}]}]),
    ("= Title\n<intro> text", "intro", [{"t": "Para", "c": [{"t": "Str", "c": "text"}]}]),
])
def test_heading_label(source, identifier, rest):
    doc = read(source)
    assert doc[0]["t"] == "Header"
    assert doc[0]["c"][1][0] == identifier
    assert doc[0]["c"][2] == [{"t": "Str", "c": "Title"}]
    assert doc[1:] == rest


# ---------------------------------------------------------------- writer

NO_ATTR = ["", [], []]
def png_pixel():
    """A one-pixel PNG, for images the compiler must find."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"\x00\xff\xff\xff")) + chunk(b"IEND", b""))


PIXEL = png_pixel()


def S(text):
    return {"t": "Str", "c": text}


def para(*inlines):
    return {"t": "Para", "c": list(inlines)}


def cell(blocks, rows=1, cols=1):
    return [NO_ATTR, {"t": "AlignDefault"}, rows, cols, blocks]


def table(rows, ncols):
    colspecs = [[{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]] * ncols
    return {"t": "Table", "c": [NO_ATTR, [None, []], colspecs, [NO_ATTR, []],
                                [[NO_ATTR, 0, [], [[NO_ATTR, r] for r in rows]]], [NO_ATTR, []]]}


def pdf_info(pdf):
    done = subprocess.run(["pdfinfo", str(pdf)], capture_output=True, check=True)
    return dict(line.split(":", 1) for line in done.stdout.decode().splitlines() if ":" in line)


# The document's metadata are plain text: markup inside them counts only
# for its text.
@pytest.mark.parametrize("front, author, keywords", [
    ('author: Bob "The" Builder', 'Bob "The" Builder', None),
    ("author: Ann_Lee", "Ann_Lee", None),
    ("author:\n- Ann_Lee\n- 'A*b* #c @d [l](http://x.org/\"q\")'", "Ann_Lee, Ab #c @d l", None),
    ('keywords: [a "b", c_d, "x, y"]', None, 'a "b", c_d, x, y'),
])
def test_metadata_in_strings(tmp_path, front, author, keywords):
    text = convert("markdown", "typst", f"---\ntitle: T\n{front}\n---\n\nbody\n", standalone=True)
    path = tmp_path / "main.typ"
    path.write_text(text, encoding="utf-8")
    pdf = tmp_path / "main.pdf"
    typst.compile(str(path), output=str(pdf), format="pdf")
    info = pdf_info(pdf)
    if author is not None:
        assert info["Author"].strip() == author
    if keywords is not None:
        assert info["Keywords"].strip() == keywords


@pytest.mark.parametrize("markdown, shown", [
    # Filling puts the dashes at a line start, where they are still dashes.
    ("a" * 19 + " -- ooo", "\u2013 ooo"),
    ("a" * 19 + " --- ooo", "\u2014 ooo"),
])
def test_dash_at_line_start(tmp_path, markdown, shown):
    text = convert("markdown+smart", "typst", markdown, columns=20, extensions=["smart"])
    assert re.search(r"^-{2,3} ooo", text, re.M), text
    assert shown in pdf_text(text, tmp_path)
    assert plain(text).endswith(shown)


def json_doc(*blocks, meta=None):
    return docgen.doc_json(list(blocks), meta)


@pytest.mark.parametrize("doc, written, shown", [
    # An image in a term: its call keeps its colons.
    (json_doc({"t": "DefinitionList", "c": [[
        [{"t": "Image", "c": [NO_ATTR, [S("alt")], ["img.png", ""]]}, {"t": "Space"}, S("term")],
        [[{"t": "Plain", "c": [S("def")]}]]]]}),
     'alt: "alt"', "term def"),
    # Code in a term shows its colon as written.
    (json_doc({"t": "DefinitionList", "c": [[
        [{"t": "Code", "c": [NO_ATTR, "key: value"]}, {"t": "Space"}, S("a:b")],
        [[{"t": "Plain", "c": [S("def")]}]]]]}),
     r"`key: value` a\:b", "key: value a:b def"),
    # An unnumbered heading of level 0 is one of level 1.
    (json_doc({"t": "Header", "c": [0, ["", ["unnumbered"], []], [S("H")]]}),
     "#heading(level: 1, numbering: none)[H]", "H"),
    # Spans below one are one.
    (json_doc(table([[cell([{"t": "Plain", "c": [S("a")]}], 0, -1)]], 1)),
     "[a]", "a"),
    # A ratio that is no number is no width.
    (json_doc(para({"t": "Image", "c": [["", [], [["width", "x%"]]], [], ["img.png", ""]]})),
     '#box(image("img.png"))', ""),
    (json_doc(para({"t": "Image", "c": [["", [], [["width", "50%"]]], [], ["img.png", ""]]})),
     '#box(image("img.png", width: 50.0%))', ""),
    # Emphasis of a space keeps the space.
    (json_doc(para(S("alpha"), {"t": "Emph", "c": [{"t": "Space"}]}, S("omega"))), "alpha omega",
     "alpha omega"),
    # Empty arguments in math are the empty text; an escaped ampersand is no
    # alignment point.
    (json_doc(para({"t": "Math", "c": [{"t": "InlineMath"}, r"\sqrt{}"]})), 'sqrt("")', "\u221a"),
    (json_doc(para({"t": "Math", "c": [{"t": "InlineMath"}, r"\sqrt[]{x}"]})), 'root("", x)', "\u221a x"),
    (json_doc(para({"t": "Math", "c": [{"t": "InlineMath"}, r"\mathrm{}"]})), 'upright("")', ""),
    (json_doc(para({"t": "Math", "c": [{"t": "InlineMath"}, r"a \& b"]})), r"\&", "a&b"),
    # Without a bibliography a citation is its text.
    (json_doc(para({"t": "Cite", "c": [[{
        "citationId": "doe", "citationPrefix": [], "citationSuffix": [],
        "citationMode": {"t": "NormalCitation"}, "citationNoteNum": 0, "citationHash": 0}],
        [S("[@doe]")]]})), r"\[\@doe\]", "[@doe]"),
])
def test_writer_output_compiles(tmp_path, doc, written, shown):
    (tmp_path / "img.png").write_bytes(PIXEL)
    text = convert("json", "typst", doc)
    assert written in text
    error = compiles(text, tmp_path)
    assert error is None, f"{text}\n{error}"
    assert words(shown) == [w for w in words(pdf_text(text, tmp_path)) if w != "1"]


def test_citation_with_bibliography_stays_a_citation():
    doc = json_doc(para({"t": "Cite", "c": [[{
        "citationId": "doe", "citationPrefix": [], "citationSuffix": [],
        "citationMode": {"t": "NormalCitation"}, "citationNoteNum": 0, "citationHash": 0}],
        [S("[@doe]")]]}), meta={"bibliography": {"t": "MetaString", "c": "refs.bib"}})
    assert convert("json", "typst", doc) == "@doe"


def test_table_with_spans_reads_back_as_table():
    doc = json_doc(table([[cell([{"t": "Plain", "c": [S("a")]}], 1, 2)],
                          [cell([{"t": "Plain", "c": [S("b")]}]), cell([{"t": "Plain", "c": [S("c")]}])]], 2))
    back = read(convert("json", "typst", doc))
    assert [b["t"] for b in back] == ["Table"]
    rows = back[0]["c"][4][0][3]
    assert [[c[3] for c in r[1]] for r in rows] == [[2], [1, 1]]


def nested_tables(depth):
    # Written out as text: the JSON module does not nest this deep.
    head = ('{"t": "Table", "c": [["", [], []], [null, []], [[{"t": "AlignDefault"}, '
            '{"t": "ColWidthDefault"}]], [["", [], []], []], [[["", [], []], 0, [], '
            '[[["", [], []], [[["", [], []], {"t": "AlignDefault"}, 1, 1, [')
    tail = ']]]]]]], [["", [], []], []]]}'
    inner = '{"t": "Plain", "c": [{"t": "Str", "c": "x"}]}'
    return ('{"rizozi-api-version": [1, 23, 1, 2], "meta": {}, "blocks": ['
            + head * depth + inner + tail * depth + ']}')


def test_deep_tables_stop_at_the_budget():
    with pytest.raises(RuntimeError, match="far larger than the document"):
        convert("json", "typst", nested_tables(3000))


# ---------------------------------------------------------------- generated

# What Typst cannot hold, or holds otherwise, as the generated check leaves
# it out or maps it:
# - raw HTML and TeX have no place in Typst: the writer drops them;
# - attributes other than a label have no Typst form, and a label names only
#   a heading, a division or a table;
# - a Cite without a bibliography is written as its text.
PROFILE = docgen.Profile(raw_formats=())


def normalise(blocks):
    return blocks


@given(docgen.documents(PROFILE))
@docgen.examples(20)
def test_generated_typst_compiles_and_reads_back(tmp_path_factory, doc):
    folder = tmp_path_factory.mktemp("gen")
    (folder / "a.png").write_bytes(PIXEL)
    (folder / "img").mkdir()
    (folder / "img" / "b c.jpg").write_bytes(PIXEL)
    for standalone in (False, True):
        text = convert("json", "typst", doc, standalone=standalone)
        error = compiles(text, folder)
        assert error is None, f"standalone={standalone}\n{text}\n{error}"
    docgen.assert_round_trip(doc, "typst", normalise=normalise)
