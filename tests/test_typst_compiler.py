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


def compile_untagged(compiler, path, output=None):
    """The PDF of the file, untagged: the compiler's tagging panics on some
    documents (a fault of the compiler, whatever the markup)."""
    try:
        return compiler.compile(input=str(path), output=output, format="pdf", pdf_tags=False)
    except TypeError:  # a release without the option writes no tags
        return compiler.compile(input=str(path), output=output, format="pdf")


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
    # A bare link runs over a fragment, a dollar sign and balanced brackets;
    # its "//" is no comment, so a content block around it still closes.
    ("See https://example.com/page#intro. Done", "See https://example.com/page#intro. Done"),
    ("https://x.org/a_(b)_c and (https://x.org/d)", "https://x.org/a_(b)_c and (https://x.org/d)"),
    ("https://x.org/$x$ y", "https://x.org/$x$ y"),
    ("#[https://x.org/a] b", "https://x.org/a b"),
    # A break left by an earlier argument: the later argument's loop and the
    # called function run in full, then the break ends the enclosing loop.
    ("#let f(a, b) = a + b\n#for i in range(4) { f({ [A]; break }, for _ in range(3) [B]) }", "ABBB"),
    ("#let f(a, b) = a + b\n#let n = 0\n#for i in range(4) { f({ [A]; break }, { while n < 3 { n += 1; [B] } }) }",
     "ABBB"),
    ("#let f(a, b) = a + b\n#for i in range(2) { f({ [A]; continue }, for _ in range(2) [B]) }", "ABBABB"),
    # eval reads its text as markup or math when asked, as code otherwise.
    ('#eval("_Hi_ *there*", mode: "markup")', "Hi there"),
    ('x#eval("_b_", mode: "markup")y', "xby"),
    ('#eval("= Title\n\nText", mode: "markup")', "Title\n\nText"),
    ('#eval("x^2", mode: "math")', "x\u00b2"),
    ('#eval("1 + 2") #eval("[*a*]")', "3 a"),
    # The names of its scope hold for the text alone.
    ('#eval("x + 1", scope: (x: 2)) #eval("*#name*", mode: "markup", scope: (name: "Ann"))', "3 Ann"),
    ('#let x = 5\n#eval("x * 2", scope: (x: 3)) #x', "6 5"),
    # Text rules stacked at one place: each later rule rewrites what an
    # earlier one makes, and no rule rewrites the text it made itself.
    ('#show "A": [BB]\n#show "B": [CC]\nAA (8)', "CCCCCCCC (8)"),
    ('#show "Good": [Typst!]\n#show "Typst": [Fun!]\n#show "Fun": [Good!]\nGood \\\nFun \\\nTypst',
     "Good!!!\nFun!!!\nTypst!!!"),
    ('#show "a": "aa"\n#show "a": "b"\na', "b"),
    ('#show regex("[0-9]+"): it => [(#it)]\n#show "(": "["\nx 12', "x [12)"),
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
# A one-pixel JPEG.
JPEG_PIXEL = bytes.fromhex(
    "ffd8ffe000104a46494600010100000100010000ffdb00430050373c463c32504641465a55505f78c882786e6e78"
    "f5afb991c8ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffc000"
    "0b080001000101011100ffc4001f0000010501010101010100000000000000000102030405060708090a0bffc400"
    "b5100002010303020403050504040000017d01020300041105122131410613516107227114328191a108234"
    "2b1c11552d1f02433627282090a161718191a25262728292a3435363738393a434445464748494a535455565758"
    "595a636465666768696a737475767778797a838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3"
    "b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9faff"
    "da0008010100003f00bb5fffd9")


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

# The generated documents draw on what Typst holds as the model does.  Left
# out: raw blocks and inlines (the writer keeps only Typst's own), Plain
# (read back as Para), LineBlock (a paragraph with line breaks), Div and
# Span (a Typst block or box keeps no classes or attributes), attributes
# at all (only a label is written), tables and figures (written as figures
# whose caption and column widths read back otherwise), Quoted (Typst's
# smart quotes read back as the quote characters), Math (TeX goes through
# Typst math and comes back as other TeX), Image (sizes are rewritten in
# inches), Cite (written as its text without a bibliography), and Note (a
# note's blocks cannot stand inside the one line of a heading or a term).
# The normalisation below states what the kinds drawn on lose.
PROFILE = docgen.Profile(
    blocks=frozenset({"Para", "Header", "CodeBlock", "BulletList", "OrderedList", "BlockQuote",
                      "HorizontalRule", "DefinitionList"}),
    inlines=frozenset({"Str", "Emph", "Strong", "Strikeout", "Superscript", "Subscript", "SmallCaps",
                       "Underline", "Code", "Space", "SoftBreak", "LineBreak", "Link"}),
    attributes=False, raw_formats=())


def normalise(blocks):
    def f(node):
        if node["t"] == "OrderedList":
            # A numbering pattern is written with its delimiter and style;
            # "+" items numbering 1, 2, 3 keep neither.
            start, style, delim = node["c"][0]
            style = "Decimal" if style["t"] == "DefaultStyle" else style["t"]
            delim = "Period" if delim["t"] == "DefaultDelim" else delim["t"]
            if (start, style, delim) == (1, "Decimal", "Period"):
                style, delim = "DefaultStyle", "DefaultDelim"
            return {"t": "OrderedList", "c": [[start, {"t": style}, {"t": delim}], node["c"][1]]}
        if node["t"] == "DefinitionList":
            # A Typst term has one description: the definitions are joined.
            return {"t": "DefinitionList", "c": [
                [term, [[b for d in definitions for b in d]]] for term, definitions in node["c"]]}
        if node["t"] == "Link":
            # A Typst link has no title, and no link has the empty URL: its
            # text stands alone.
            if not node["c"][2][0]:
                return node["c"][1]
            return {"t": "Link", "c": [node["c"][0], node["c"][1], [node["c"][2][0], ""]]}
        return node

    def merge_lists(value):
        # Lists of one kind one after another are one list in Typst.
        if isinstance(value, dict):
            return {k: merge_lists(v) for k, v in value.items()}
        if not isinstance(value, list):
            return value
        out = []
        for x in (merge_lists(v) for v in value):
            if isinstance(x, dict) and out and isinstance(out[-1], dict) and \
                    x.get("t") == out[-1].get("t") and x["t"] in ("BulletList", "DefinitionList"):
                out[-1] = {"t": x["t"], "c": out[-1]["c"] + x["c"]}
            elif isinstance(x, dict) and out and isinstance(out[-1], dict) and \
                    x.get("t") == out[-1].get("t") == "OrderedList" and \
                    x["c"][0] == out[-1]["c"][0] == [1, {"t": "DefaultStyle"}, {"t": "DefaultDelim"}]:
                out[-1] = {"t": "OrderedList", "c": [out[-1]["c"][0], out[-1]["c"][1] + x["c"][1]]}
            else:
                out.append(x)
        return out
    return merge_lists(docgen.walk(blocks, f))


@pytest.fixture(scope="module")
def generated_folder(tmp_path_factory):
    folder = tmp_path_factory.mktemp("generated")
    (folder / "a.png").write_bytes(PIXEL)
    (folder / "img").mkdir()
    (folder / "img" / "b c.jpg").write_bytes(JPEG_PIXEL)
    return folder


@pytest.fixture(scope="module")
def compiler(generated_folder):
    """One compiler for the generated documents: its fonts load once."""
    return typst.Compiler(root=str(generated_folder))


def compiles_both_ways(compiler, path, doc):
    """Writes `doc` as Typst with standalone off and on, and compiles each."""
    for standalone in (False, True):
        text = convert("json", "typst", doc, standalone=standalone)
        path.write_text(text, encoding="utf-8")
        try:
            compile_untagged(compiler, path)
        except typst.TypstError as e:
            pytest.fail(f"standalone={standalone}\n{text}\n{e}")


@given(docgen.documents(docgen.Profile(raw_formats=())))
@docgen.examples(20)
def test_generated_typst_of_every_kind_compiles(compiler, generated_folder, doc):
    # Every block and inline kind, attributes included: what cannot read
    # back must still compile.
    compiles_both_ways(compiler, generated_folder / "every.typ", doc)


@given(docgen.documents(PROFILE))
@docgen.examples(20)
def test_generated_typst_compiles_and_reads_back(compiler, generated_folder, doc):
    compiles_both_ways(compiler, generated_folder / "main.typ", doc)
    docgen.assert_round_trip(doc, "typst", normalise=normalise)


def bullet(*items):
    return {"t": "BulletList", "c": [list(i) for i in items]}


def ordered(start, style, delim, *items):
    return {"t": "OrderedList", "c": [[start, {"t": style}, {"t": delim}], [list(i) for i in items]]}


def code(text):
    return {"t": "Code", "c": [NO_ATTR, text]}


def untargeted(*inlines):
    """A link to the empty URL, written as its text alone."""
    return {"t": "Link", "c": [NO_ATTR, list(inlines), ["", ""]]}


# Documents the generator found that read back otherwise; each now reads
# back as it was written.
@pytest.mark.parametrize("blocks", [
    # Three dots are text, not an ellipsis.
    [para(S("漢字..."))],
    [para(S("a...."))],
    # Raw spans side by side.
    [para(code("$x$"), code("f()"))],
    [para(code("a"), code("`"))],
    [para(code("x"), untargeted(code("x")))],
    [para(untargeted(code("x")), code("y"))],
    [para(untargeted(S("a"), code("x")), untargeted(code("y"), S("b")))],
    # A plain numbered list inside one numbered otherwise.
    [ordered(10, "LowerAlpha", "Period", [para(S("a")), ordered(1, "DefaultStyle", "DefaultDelim", [para(S("b"))])])],
    # A numbering set inside a content block ends with it.
    [bullet([ordered(10, "LowerAlpha", "Period", [para(S("a"))])]),
     ordered(1, "DefaultStyle", "DefaultDelim", [para(S("c"))])],
    # Brackets in a term.
    [{"t": "DefinitionList", "c": [[[S("a"), {"t": "Space"}, S("(*")], [[para(S("d"))]]]]}],
    [{"t": "DefinitionList", "c": [[[S("(a:"), {"t": "Space"}, S("b)")], [[para(S("d"))]]]]}],
])
def test_written_reads_back(tmp_path, blocks):
    doc = json_doc(*blocks)
    docgen.assert_round_trip(doc, "typst", normalise=normalise)
    text = convert("json", "typst", doc)
    assert compiles(text, tmp_path) is None


# ---------------------------------------------------------------- evaluated text

# Documents that compute their text: the reader's plain text is the
# compiler's, word for word.
EVALUATED = [
    '#for i in range(3) [Item #i. ]',
    '#let greet(name) = [Hello, #name!]\n#greet("Ann") and #greet("Bob")',
    '#show "cat": "dog"\nThe cat sat on the cat mat.',
    '#show heading: it => [Chapter: #it.body]\n= Start\nText.',
    '#show emph: it => upper(it.body)\nSome _quiet_ words.',
    '#"hello world".split(" ").map(upper).join("-")',
    '#"  padded  ".trim() | #"x-y-z".split("-").len() | #"abc".contains("b")',
    '#let s = "The quick brown fox"\n#s.slice(4, 9) #s.find("brown") #s.position("q")',
    '#let d = (a: 1, b: 2)\n#for (k, v) in d [#k=#v ]',
    '#let n = 0\n#while n < 4 { n += 1; [#n ] }',
    '#if 3 > 2 [yes] else [no] #calc.pow(2, 10) #calc.max(3, 9, 4)',
    '#let xs = (5, 3, 8)\n#xs.sorted().map(str).join(", ") sum #xs.sum() first #xs.first()',
    '#let fib(n) = if n < 2 { n } else { fib(n - 1) + fib(n - 2) }\n#fib(10)',
    '#[#set text(weight: "bold"); bold] and #text(fill: red)[red]',
    '#let words = ("alpha", "beta")\n#for (i, w) in words.enumerate() [#(i + 1): #upper(w) ]',
    '#("a" * 3) #str(42) #int("7") #(1 + 2 * 3) #(10 / 4)',
    '#show regex("\\d+"): it => [<#it>]\nRoom 12 and 345.',
    '#float.nan and #float.inf, #calc.inf',
]

# Where the two differ, each side's words as they are, and why.
EVALUATED_DIFFERENCES = [
    # A parenthesised function called with parentheses: the reader calls a
    # function value only by name or with a trailing content block.
    ('#let add = (a, b) => a + b\n#add(2, 3) and #(add)(4, 5)', "5 and (4, 5)", "5 and 9"),
    # A closure does not capture the bindings around its definition: its
    # body is read again where it is called.
    ('#let make(n) = x => x * n\n#let triple = make(3)\n#triple(7)', "7n", "21"),
    # String methods the reader does not have give their receiver.
    ('#"Typst".rev() #"abc".at(1)', "Typst abc", "tspyT b"),
    # Math: the plain text writes scripts as superscript characters and
    # display math as TeX, where the PDF holds glyphs placed on the line.
    ("$a^2 + b^2 = c^2$", "a\u00b2 + b\u00b2 = c\u00b2", "a2 + b2 = c2"),
    ("Display\n$ sum_(i=1)^n i $", "Display $$\\sum_{i = 1}^{n}i$$", "Display \u2211 n i=1 i"),
    # A page's header and footer are kept once, where the page rule stands,
    # the compiler sets them around every page.
    ("#set page(header: [Head], footer: [Foot])\nBody", "Head Foot Body", "Head Body Foot"),
]


# A list marker a set rule gives shows before each item where it holds
# words; a marker of signs alone is a bullet, which the plain text writes
# as its own.
LIST_MARKERS = [
    "#set list(marker: [Step])\n- one\n- two",
    "#set list(marker: ([Step], [--]))\n- one\n  - two\n- three",
    '#[#set list(marker: "Note:")\n- inside]\n- outside',
    "#list(marker: [Point], [a], [b])",
    "#set list(marker: sym.arrow)\n- plain",
]
BULLETS = {"-", "\u2022", "\u2023", "\u2013", "\u2192"}


@pytest.fixture(scope="module")
def text_compiler(tmp_path_factory):
    """One compiler, its fonts loaded once, and the folder it compiles in."""
    folder = tmp_path_factory.mktemp("evaluated")
    return typst.Compiler(root=str(folder)), folder


def compiled_words(text_compiler, source):
    compiler, folder = text_compiler
    path = folder / "doc.typ"
    path.write_text(source, encoding="utf-8")
    pdf = folder / "doc.pdf"
    compile_untagged(compiler, path, str(pdf))
    done = subprocess.run(["pdftotext", "-raw", str(pdf), "-"], capture_output=True, check=True)
    return unicodedata.normalize("NFKC", done.stdout.decode("utf-8")).split()


@pytest.mark.parametrize("source", EVALUATED)
def test_evaluated_text_is_the_compilers(text_compiler, source):
    assert plain(source).split() == compiled_words(text_compiler, source)


@pytest.mark.parametrize("source", LIST_MARKERS)
def test_list_markers_are_the_compilers(text_compiler, source):
    def shown(words):
        return [w for w in words if w not in BULLETS]
    assert shown(plain(source).split()) == shown(compiled_words(text_compiler, source))


@pytest.mark.parametrize("source, ours, compilers", EVALUATED_DIFFERENCES)
def test_evaluated_text_differences(text_compiler, source, ours, compilers):
    assert plain(source).split() == ours.split()
    assert compiled_words(text_compiler, source) == compilers.split()
