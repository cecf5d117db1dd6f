"""The ODT reader end to end: packages zipped from hand-written members,
tables of (content, expected model) per behaviour, errors, hostile input, and
documents converted to ODT by LibreOffice."""

import io
import json
import re
import shutil
import subprocess
import zipfile
from pathlib import Path

import pytest

from _ffi_wrapper import convert

NS = " ".join(f'xmlns:{p}="{u}"' for p, u in {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
    "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
    "xlink": "http://www.w3.org/1999/xlink",
    "svg": "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0",
    "math": "http://www.w3.org/1998/Math/MathML",
}.items())


def content(body, styles=""):
    return (f"<office:document-content {NS}><office:automatic-styles>{styles}</office:automatic-styles>"
            f"<office:body><office:text>{body}</office:text></office:body></office:document-content>")


def package(members):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        z.writestr("mimetype", "application/vnd.oasis.opendocument.text")
        for name, data in members.items():
            z.writestr(name, data)
    return buf.getvalue()


def read(body, styles="", office_styles=None, extra=None):
    members = {"content.xml": content(body, styles)}
    if office_styles is not None:
        members["styles.xml"] = f"<office:document-styles {NS}><office:styles>{office_styles}</office:styles></office:document-styles>"
    members.update(extra or {})
    return json.loads(convert("odt", "json", package(members)))["blocks"]


def S(t):
    return {"t": "Str", "c": t}


SP = {"t": "Space"}
SB = {"t": "SoftBreak"}
LB = {"t": "LineBreak"}


def node(t, c=None):
    return {"t": t} if c is None else {"t": t, "c": c}


def attr(ident="", classes=(), pairs=()):
    return [ident, list(classes), [list(p) for p in pairs]]


def para(*c):
    return node("Para", list(c))


def plain(*c):
    return node("Plain", list(c))


def pstyle(name, margin=None, parent=None):
    props = f'<style:paragraph-properties fo:margin-left="{margin}"/>' if margin else ""
    par = f' style:parent-style-name="{parent}"' if parent else ""
    return f'<style:style style:name="{name}" style:family="paragraph"{par}>{props}</style:style>'


def tstyle(name, **props):
    names = {"weight": "fo:font-weight", "style": "fo:font-style", "underline": "style:text-underline-style",
             "through": "style:text-line-through-style", "position": "style:text-position"}
    inner = " ".join(f'{names[k]}="{v}"' for k, v in props.items())
    return f'<style:style style:name="{name}" style:family="text"><style:text-properties {inner}/></style:style>'


def span(style, text):
    return f'<text:span text:style-name="{style}">{text}</text:span>'


PRE = pstyle("Preformatted_20_Text")

BLOCK_CASES = [
    ("paragraph", "<text:p>a  b</text:p>", "", [para(S("a"), SP, S("b"))]),
    ("empty paragraph", "<text:p/>", "", [para()]),
    ("two code lines", '<text:p text:style-name="Preformatted_20_Text">x</text:p>'
     '<text:p text:style-name="Preformatted_20_Text">y</text:p>', PRE,
     [node("CodeBlock", [attr(), "x\ny"])]),
    ("code split by a paragraph", '<text:p text:style-name="Preformatted_20_Text">x</text:p><text:p>m</text:p>'
     '<text:p text:style-name="Preformatted_20_Text">y</text:p>', PRE,
     [node("CodeBlock", [attr(), "x"]), para(S("m")), node("CodeBlock", [attr(), "y"])]),
    ("code through the parent chain", '<text:p text:style-name="Preformatted_20_Text_20_Bold">x</text:p>',
     PRE + pstyle("Preformatted_20_Text_20_Bold", parent="Preformatted_20_Text"), [node("CodeBlock", [attr(), "x"])]),
    ("spaces, tab and break in code", '<text:p text:style-name="Preformatted_20_Text"><text:s text:c="4"/>x'
     '<text:tab/>y<text:line-break/>z</text:p>', PRE, [node("CodeBlock", [attr(), "    x\ty\nz"])]),
    ("quote of three", '<text:p text:style-name="Q">a</text:p>' * 3, pstyle("Q", "1cm"),
     [node("BlockQuote", [para(S("a"))] * 3)]),
    ("half a centimetre is no quote", '<text:p text:style-name="Q">a</text:p>', pstyle("Q", "0.5cm"), [para(S("a"))]),
    ("0.55 cm is a quote", '<text:p text:style-name="Q">a</text:p>', pstyle("Q", "0.55cm"),
     [node("BlockQuote", [para(S("a"))])]),
    ("0.2165 in is no quote", '<text:p text:style-name="Q">a</text:p>', pstyle("Q", "0.2165in"), [para(S("a"))]),
    ("parent cycle ends", '<text:p text:style-name="A">a</text:p>', pstyle("A", parent="B") + pstyle("B", parent="A"),
     [para(S("a"))]),
    ("heading levels", '<text:h>A</text:h><text:h text:outline-level="12">B</text:h>', "",
     [node("Header", [1, attr("a"), [S("A")]]), node("Header", [12, attr("b"), [S("B")]])]),
    ("heading identifiers", "<text:h>Intro</text:h><text:h>intro</text:h><text:h/>", "",
     [node("Header", [1, attr("intro"), [S("Intro")]]), node("Header", [1, attr("intro-1"), [S("intro")]]),
      node("Header", [1, attr("section"), []])]),
    ("section contributes in place", "<text:section><text:p>a</text:p><text:p>b</text:p></text:section>", "",
     [para(S("a")), para(S("b"))]),
    ("skipped regions", "<text:table-of-content><text:index-body><text:p>x</text:p></text:index-body>"
     "</text:table-of-content><text:tracked-changes><text:p>gone</text:p></text:tracked-changes><text:p>y</text:p>",
     "", [para(S("y"))]),
    ("a text box between blocks is a Div",
     "<draw:frame><draw:text-box><text:p>x</text:p></draw:text-box></draw:frame><draw:rect><text:p>y</text:p>"
     "</draw:rect>", "", [node("Div", [attr(), [para(S("x"))]])]),
    ("list without style", "<text:list><text:list-item><text:p>a</text:p></text:list-item></text:list>", "",
     [node("OrderedList", [[1, node("DefaultStyle"), node("DefaultDelim")], [[plain(S("a"))]]])]),
    ("bullet list, item of two paragraphs",
     '<text:list text:style-name="L"><text:list-item><text:p>a</text:p><text:p>b</text:p></text:list-item></text:list>',
     '<text:list-style style:name="L"><text:list-level-style-bullet text:level="1"/></text:list-style>',
     [node("BulletList", [[para(S("a")), para(S("b"))]])]),
    ("numbered levels by depth",
     '<text:list text:style-name="L"><text:list-item><text:p>a</text:p><text:list><text:list-item><text:p>b</text:p>'
     "</text:list-item></text:list></text:list-item></text:list>",
     '<text:list-style style:name="L"><text:list-level-style-number text:level="1" style:num-format="1" '
     'style:num-suffix="."/><text:list-level-style-number text:level="2" style:num-format="a" style:num-prefix="(" '
     'style:num-suffix=")" text:start-value="3"/></text:list-style>',
     [node("OrderedList", [[1, node("Decimal"), node("Period")], [[para(S("a")), node("OrderedList", [
         [3, node("LowerAlpha"), node("TwoParens")], [[plain(S("b"))]]])]]])]),
    ("missing level falls back to the one below",
     '<text:list text:style-name="L"><text:list-item><text:list><text:list-item><text:p>b</text:p>'
     "</text:list-item></text:list></text:list-item></text:list>",
     '<text:list-style style:name="L"><text:list-level-style-number text:level="1" style:num-format="I" '
     'style:num-suffix=")"/></text:list-style>',
     [node("OrderedList", [[1, node("UpperRoman"), node("OneParen")], [[node("OrderedList", [
         [1, node("UpperRoman"), node("OneParen")], [[plain(S("b"))]]])]]])]),
    ("start on the first item beats the level's",
     '<text:list text:style-name="L"><text:list-item text:start-value="3"><text:p>a</text:p></text:list-item>'
     '<text:list-item text:start-value="9"><text:p>b</text:p></text:list-item></text:list>',
     '<text:list-style style:name="L"><text:list-level-style-number text:level="1" style:num-format="1" '
     'style:num-suffix="." text:start-value="5"/></text:list-style>',
     [node("OrderedList", [[3, node("Decimal"), node("Period")], [[plain(S("a"))], [plain(S("b"))]]])]),
    ("start on an item of a list without style",
     '<text:list><text:list-item text:start-value="7"><text:p>a</text:p></text:list-item></text:list>', "",
     [node("OrderedList", [[7, node("DefaultStyle"), node("DefaultDelim")], [[plain(S("a"))]]])]),
    ("start on a bullet item is no number",
     '<text:list text:style-name="L"><text:list-item text:start-value="3"><text:p>a</text:p></text:list-item></text:list>',
     '<text:list-style style:name="L"><text:list-level-style-bullet text:level="1"/></text:list-style>',
     [node("BulletList", [[plain(S("a"))]])]),
    ("number level without format is a bullet",
     '<text:list text:style-name="L"><text:list-item><text:p>a</text:p></text:list-item></text:list>',
     '<text:list-style style:name="L"><text:list-level-style-number text:level="1"/></text:list-style>',
     [node("BulletList", [[plain(S("a"))]])]),
    ("indented paragraph in an item stays", '<text:list><text:list-item><text:p text:style-name="Q">a</text:p>'
     "<text:p>b</text:p></text:list-item></text:list>", pstyle("Q", "1cm"),
     [node("OrderedList", [[1, node("DefaultStyle"), node("DefaultDelim")], [[para(S("a")), para(S("b"))]]])]),
    ("indented paragraph in a section in an item is a quote",
     '<text:list><text:list-item><text:section><text:p text:style-name="Q">a</text:p></text:section>'
     "</text:list-item></text:list>", pstyle("Q", "1cm"),
     [node("OrderedList", [[1, node("DefaultStyle"), node("DefaultDelim")],
                           [[node("BlockQuote", [para(S("a"))])]]])]),
]


@pytest.mark.parametrize("name,body,styles,expected", BLOCK_CASES, ids=[c[0] for c in BLOCK_CASES])
def test_blocks(name, body, styles, expected):
    assert read(body, styles) == expected


INLINE_CASES = [
    ("breaks", "a\n  b", "", [S("a"), SB, S("b")]),
    ("leading space", " x", "", [SP, S("x")]),
    ("text joins across dropped marks", "ab<text:soft-page-break/>cd", "", [S("abcd")]),
    ("space counts", '<text:s/>|<text:s text:c="3"/>|<text:s text:c="0"/>|<text:s text:c="x"/>|', "",
     [SP, S("|"), SP, SP, SP, S("||"), SP, S("|")]),
    ("strong and emphasis", span("T", "x"), tstyle("T", weight="bold", style="italic"),
     [node("Emph", [node("Strong", [S("x")])])]),
    ("struck superscript", span("T", "x"), tstyle("T", through="solid", position="super 58%"),
     [node("Superscript", [node("Strikeout", [S("x")])])]),
    ("weights", span("A", "a") + span("B", "b") + span("C", "c"),
     tstyle("A", weight="700") + tstyle("B", weight="+800") + tstyle("C", weight="600"),
     [node("Strong", [S("a")]), node("Strong", [S("b")]), S("c")]),
    ("underline is underline", span("U", "u") + span("N", "n"), tstyle("U", underline="solid") +
     tstyle("N", underline="none"), [node("Underline", [S("u")]), S("n")]),
    ("positions", span("A", "a") + span("B", "b") + span("C", "c") + span("D", "d") + span("E", "e"),
     tstyle("A", position="33%") + tstyle("B", position="sub 58%") + tstyle("C", position="-33%") +
     tstyle("D", position="0%") + tstyle("E", position="baseline"),
     [node("Superscript", [S("a")]), node("Subscript", [S("b")]), node("Subscript", [S("c")]), S("de")]),
    ("code span flattens", span("Source_20_Text", "a" + span("I", "b") + "<text:line-break/>c"),
     '<style:style style:name="Source_20_Text" style:family="text"/>' + tstyle("I", style="italic"),
     [node("Code", [attr(), "ab\nc"])]),
    ("unknown style unwrapped", span("Nope", "x"), "", [S("x")]),
    ("link", '<text:a xlink:href="https://e.org/" office:title="t">go <text:span>on</text:span></text:a>', "",
     [node("Link", [attr(), [S("go"), SP, S("on")], ["https://e.org/", "t"]])]),
    ("note", "a<text:note><text:note-citation>1</text:note-citation><text:note-body><text:p>n</text:p>"
     "</text:note-body></text:note>", "", [S("a"), node("Note", [para(S("n"))])]),
    ("note without body", "<text:note/>", "", [node("Note", [])]),
    ("annotation dropped", "a<office:annotation><text:p>secret</text:p></office:annotation>b", "", [S("ab")]),
    ("fields are transparent", "p. <text:page-number>3</text:page-number>", "", [S("p."), SP, S("3")]),
    ("bookmarks", '<text:bookmark text:name="x"/><text:bookmark text:name="x"/><text:bookmark-start text:name="y"/>',
     "", [node("Span", [attr("anchor"), []]), node("Span", [attr("anchor"), []]),
          node("Span", [attr("anchor-1"), []])]),
    ("reference before its bookmark", '<text:bookmark-ref text:ref-name="b">see</text:bookmark-ref>'
     '<text:bookmark text:name="b"/>', "",
     [node("Link", [attr(), [S("see")], ["#anchor", ""]]), node("Span", [attr("anchor"), []])]),
    ("reference marks", '<text:reference-mark-start text:name="m"/>x<text:reference-mark-end text:name="m"/>'
     '<text:reference-ref text:ref-name="m">m</text:reference-ref>', "",
     [node("Span", [attr("m"), []]), S("x"), node("Link", [attr(), [S("m")], ["#m", ""]])]),
]


@pytest.mark.parametrize("name,inner,styles,expected", INLINE_CASES, ids=[c[0] for c in INLINE_CASES])
def test_inlines(name, inner, styles, expected):
    assert read("<text:p>" + inner + "</text:p>", styles) == [para(*expected)]


def test_two_hundred_thousand_spaces_stop_at_a_hundred_thousand():
    blocks = read('<text:p><text:s text:c="200000"/></text:p>')
    assert len(blocks[0]["c"]) == 100_000


def test_shared_registry_for_headings_and_anchors():
    blocks = read('<text:h>Intro</text:h><text:p><text:reference-mark-start text:name="intro"/></text:p>'
                  '<text:h><text:bookmark text:name="part"/>Part</text:h>')
    assert blocks[1] == para(node("Span", [attr("intro-1"), []]))
    # A bookmark named like its heading is the heading's own anchor.
    assert blocks[2] == node("Header", [1, attr("part"), [S("Part")]])


def cell(*blocks, rows=1, cols=1):
    return [attr(), node("AlignDefault"), rows, cols, list(blocks)]


def table(head, body, width):
    return node("Table", [attr(), [None, []], [[node("AlignDefault"), node("ColWidthDefault")]] * width,
                          [attr(), [[attr(), r] for r in head]],
                          [[attr(), 0, [], [[attr(), r] for r in body]]], [attr(), []]])


def tc(text="", extra=""):
    inner = f"<text:p>{text}</text:p>" if text else ""
    return f"<table:table-cell{extra}>{inner}</table:table-cell>"


def tr(*cells):
    return "<table:table-row>" + "".join(cells) + "</table:table-row>"


TABLE_CASES = [
    ("2x2", tr(tc("a"), tc("b")) + tr(tc("c"), tc("d")),
     table([], [[cell(plain(S("a"))), cell(plain(S("b")))], [cell(plain(S("c"))), cell(plain(S("d")))]], 2)),
    ("short row padded", tr(tc("a"), tc("b"), tc("c")) + tr(tc("d")),
     table([], [[cell(plain(S(x))) for x in "abc"], [cell(plain(S("d"))), cell(), cell()]], 3)),
    ("column span", tr(tc("a", ' table:number-columns-spanned="2"'), tc("b")) + tr(tc("c")),
     table([], [[cell(plain(S("a")), cols=2), cell(plain(S("b")))], [cell(plain(S("c"))), cell(), cell()]], 3)),
    ("row span occupies", tr(tc("a", ' table:number-rows-spanned="2"'), tc("b")) +
     tr("<table:covered-table-cell/>", tc("c")),
     table([], [[cell(plain(S("a")), rows=2), cell(plain(S("b")))], [cell(plain(S("c")))]], 2)),
    ("bad spans count as one", tr(tc("a", ' table:number-columns-spanned="0"'),
                                  tc("b", ' table:number-columns-spanned="-3"'),
                                  tc("c", ' table:number-columns-spanned="x"')),
     table([], [[cell(plain(S(x))) for x in "abc"]], 3)),
    ("head and groups", "<table:table-column/><table:table-header-rows>" + tr(tc("h")) + "</table:table-header-rows>"
     + "<table:table-row-group>" + tr(tc("a")) + "</table:table-row-group>" + tr(tc("b")),
     table([[cell(plain(S("h")))]], [[cell(plain(S("a")))], [cell(plain(S("b")))]], 1)),
    ("cells of two paragraphs and none", tr("<table:table-cell><text:p>a</text:p><text:p>b</text:p></table:table-cell>",
                                            tc()),
     table([], [[cell(para(S("a")), para(S("b"))), cell()]], 2)),
    ("no rows", "", table([], [], 0)),
]


@pytest.mark.parametrize("name,rows,expected", TABLE_CASES, ids=[c[0] for c in TABLE_CASES])
def test_tables(name, rows, expected):
    assert read(f"<table:table>{rows}</table:table>") == [expected]


def test_spans_are_clamped():
    blocks = read("<table:table>" + tr(tc("a", ' table:number-columns-spanned="50000"')) + "</table:table>")
    assert blocks[0]["c"][4][0][3][0][1][0][3] == 1000
    assert len(blocks[0]["c"][2]) == 1000


PNG = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                    "1f15c4890000000d49444154789c6360000002000001e221bc330000000049454e44ae426082")
FORMULA = '<math xmlns="http://www.w3.org/1998/Math/MathML"><msup><mi>x</mi><mn>2</mn></msup></math>'


def read_media(body, extra):
    members = {"content.xml": content(body)}
    members.update(extra)
    data = package(members)
    return json.loads(convert("odt", "json", data))["blocks"], data


# Formulas are display math unless the formula itself says it is inline.
@pytest.mark.parametrize("display,kind", [
    ("", "DisplayMath"), (' display="block"', "DisplayMath"), (' display="inline"', "InlineMath"),
])
def test_formula_display(display, kind):
    formula = FORMULA.replace("<math ", f"<math{display} ")
    obj = '<text:p><draw:frame text:anchor-type="as-char"><draw:object xlink:href="./Object 1"/></draw:frame></text:p>'
    assert read(obj, extra={"Object 1/content.xml": formula}) == [para(node("Math", [node(kind), "x^{2}"]))]


def test_formula_object_and_fallbacks():
    obj = '<draw:frame><draw:object xlink:href="./Object 1"/>{}</draw:frame>'
    blocks = read("<text:p>" + obj.format("") + "</text:p>", extra={"Object 1/content.xml": FORMULA})
    assert blocks == [para(node("Math", [node("DisplayMath"), "x^{2}"]))]
    inline = ("<text:p><draw:frame><draw:object><math:math><math:msup><math:mi>x</math:mi><math:mn>2</math:mn>"
              "</math:msup></math:math></draw:object></draw:frame></text:p>")
    assert read(inline) == [para(node("Math", [node("DisplayMath"), "x^{2}"]))]
    fallback = "<text:p>" + obj.format('<draw:image xlink:href="Pictures/a.png"/>') + "</text:p>"
    assert read(fallback) == [para(node("Image", [attr(), [], ["Pictures/a.png", ""]]))]
    assert read("<text:p>" + obj.format("") + "</text:p>", extra={"Object 1/content.xml": "<x>junk</x>"}) == [para()]
    assert read("<text:p>" + obj.format("") + "</text:p>", extra={"Object 1/content.xml": b"\x00\xff"}) == [para()]


def test_pictures_stored_once_and_sized():
    frame = ('<draw:frame svg:width="2in" svg:height="1in"><svg:title>My Chart</svg:title>'
             '<draw:image xlink:href="Pictures/a.png"/></draw:frame>')
    members = {"content.xml": content(f"<text:p>{frame}{frame}</text:p>"), "Pictures/a.png": PNG}
    data = package(members)
    blocks = json.loads(convert("odt", "json", data))["blocks"]
    image = node("Image", [attr(pairs=[("width", "2in"), ("height", "1in")]), [S("My"), SP, S("Chart")],
                           ["Pictures/a.png", "My Chart"]])
    assert blocks == [para(image, image)]
    # The media store travels with a conversion to a package format.
    epub = convert("odt", "epub", data)
    with zipfile.ZipFile(io.BytesIO(epub)) as z:
        stored = [z.read(n) for n in z.namelist() if n.endswith(".png")]
    assert stored == [PNG]


def para_text_style(name, **props):
    """A paragraph style with text properties, as an office suite writes
    for a paragraph formatted whole."""
    return tstyle(name, **props).replace('style:family="text"', 'style:family="paragraph"')


PARAGRAPH_TEXT_CASES = [
    ('<text:p text:style-name="P1">Bold words</text:p>', para_text_style("P1", weight="bold"), None,
     [para(node("Strong", [S("Bold"), SP, S("words")]))]),
    ('<text:p text:style-name="P1">a <text:span text:style-name="T1">b</text:span></text:p>',
     para_text_style("P1", style="italic", underline="solid") + tstyle("T1", weight="bold"), None,
     [para(node("Emph", [node("Underline", [S("a"), SP, node("Strong", [S("b")])])]))]),
    # In a list item and a table cell too.
    ('<text:list><text:list-item><text:p text:style-name="P1">x</text:p></text:list-item></text:list>',
     para_text_style("P1", weight="700"), None,
     [node("OrderedList", [[1, node("DefaultStyle"), node("DefaultDelim")], [[plain(node("Strong", [S("x")]))]]])]),
    # An empty paragraph stays empty; a heading keeps its own form; a named
    # style (a heading's, a title's) gives no emphasis of its own.
    ('<text:p text:style-name="P1"/>', para_text_style("P1", weight="bold"), None, [para()]),
    ('<text:h text:style-name="P1" text:outline-level="1">H</text:h>', para_text_style("P1", weight="bold"), None,
     [node("Header", [1, attr("h"), [S("H")]])]),
    ('<text:p text:style-name="Table_20_Heading">T</text:p>', "", para_text_style("Table_20_Heading", weight="bold"),
     [para(S("T"))]),
]


@pytest.mark.parametrize("body,styles,office,expected", PARAGRAPH_TEXT_CASES)
def test_paragraph_style_text_properties(body, styles, office, expected):
    assert read(body, styles, office) == expected


def frame_of(*content):
    return "<draw:frame><draw:text-box>" + "".join(content) + "</draw:text-box></draw:frame>"


TEXT_BOX_CASES = [
    # A text box in a paragraph follows it as a Div, with its table.
    ("<text:p>before" + frame_of("<text:p>boxed</text:p>", "<table:table>" + tr(tc("cell")) + "</table:table>")
     + " after</text:p><text:p>next</text:p>",
     ["Para", "Div", "Para"], ["before after", "boxed", "cell", "next"]),
    # In a heading; two boxes in one paragraph; a box in a box.
    ('<text:h text:outline-level="1">Title' + frame_of("<text:p>in heading</text:p>") + "</text:h>",
     ["Header", "Div"], ["Title", "in heading"]),
    ("<text:p>" + frame_of("<text:p>one</text:p>") + frame_of("<text:p>two</text:p>") + "</text:p>",
     ["Div", "Div"], ["one", "two"]),
    ("<text:p>" + frame_of("<text:p>outer" + frame_of("<text:p>inner</text:p>") + "</text:p>") + "</text:p>",
     ["Div"], ["outer", "inner"]),
    # An empty box adds nothing.
    ("<text:p>x" + frame_of() + "</text:p>", ["Para"], ["x"]),
]


def texts(x, out):
    if isinstance(x, dict):
        if x.get("t") in ("Para", "Plain", "Header"):
            words = x["c"][-1] if x["t"] == "Header" else x["c"]
            out.append("".join(w.get("c", " ") if w["t"] == "Str" else " " for w in words
                               if w["t"] in ("Str", "Space")))
            return out
        for v in x.values():
            texts(v, out)
    elif isinstance(x, list):
        for v in x:
            texts(v, out)
    return out


@pytest.mark.parametrize("body,kinds,words", TEXT_BOX_CASES)
def test_text_boxes(body, kinds, words):
    blocks = read(body)
    assert [b["t"] for b in blocks] == kinds
    assert texts(blocks, []) == words


def test_text_boxes_nest_boundedly():
    body = "<text:p>t</text:p>"
    for _ in range(40):
        body = "<text:p>t" + frame_of(body) + "</text:p>"
    assert json.dumps(read(body)).count('"Div"') == 8


IMAGE_TEXT_CASES = [
    # The description is the alternative text, else the title.
    ("<svg:title>Logo title</svg:title><svg:desc>A red  logo</svg:desc>",
     [S("A"), SP, S("red"), SP, S("logo")], "Logo title"),
    ("<svg:title>Logo title</svg:title>", [S("Logo"), SP, S("title")], "Logo title"),
    ("<svg:desc>Only a description</svg:desc>", [S("Only"), SP, S("a"), SP, S("description")], ""),
    ("<svg:desc> </svg:desc><svg:title>T</svg:title>", [S("T")], "T"),
    ("", [], ""),
]


@pytest.mark.parametrize("inner,alt,title", IMAGE_TEXT_CASES)
def test_image_description_and_title(inner, alt, title):
    frame = f'<draw:frame>{inner}<draw:image xlink:href="Pictures/a.png"/></draw:frame>'
    assert read(f"<text:p>{frame}</text:p>") == [para(node("Image", [attr(), alt, ["Pictures/a.png", title]]))]


def test_text_box_figure():
    inner = '<draw:frame><draw:image xlink:href="Pictures/a.png"/></draw:frame>'
    box = f"<draw:frame><draw:text-box><text:p>text before{inner}Figure 1: A cat</text:p></draw:text-box></draw:frame>"
    caption = [S("Figure"), SP, S("1:"), SP, S("A"), SP, S("cat")]
    assert read(f"<text:p>\u00a0 {box} </text:p>") == [node("Figure", [
        attr(), [None, [plain(*caption)]],
        [plain(node("Image", [attr(), caption, ["Pictures/a.png", ""]]))]])]
    # A word before the frame makes it an ordinary paragraph, the figure an image.
    assert read(f"<text:p>w{box}</text:p>") == [para(S("w"), node("Image", [attr(), caption, ["Pictures/a.png", "fig:"]]))]


def test_style_index_sources():
    # styles.xml first, then the automatic styles of content.xml override.
    blocks = read("<text:p>" + span("T", "x") + span("U", "y") + "</text:p>", tstyle("T", style="italic"),
                  office_styles=tstyle("T", weight="bold") + tstyle("U", weight="bold"))
    assert blocks == [para(node("Emph", [S("x")]), node("Strong", [S("y")]))]


@pytest.mark.parametrize("members,message", [
    ({"styles.xml": "<x/>"}, "could not find content.xml"),
    ({"content.xml": "only text"}, "content.xml is not well-formed XML"),
])
def test_container_errors(members, message):
    with pytest.raises(Exception, match=re.escape(message)):
        convert("odt", "json", package(members))


def test_not_a_zip_fails_with_the_zip_error():
    with pytest.raises(Exception, match="zip"):
        convert("odt", "json", b"PK\x03\x04 junk")


def test_other_packages_and_metadata():
    doc = json.loads(convert("odt", "json", package({
        "content.xml": f"<office:document-content {NS}><office:body><office:spreadsheet/></office:body>"
                       "</office:document-content>",
        "meta.xml": "<office:document-meta><office:meta><dc:title>T</dc:title></office:meta></office:document-meta>"})))
    assert doc["blocks"] == [] and doc["meta"] == {}


def test_hostile_packages_stay_bounded():
    # Spaces and padding past the allowance fail the read, naming the bound.
    many = '<text:s text:c="100000"/>' * 50_000
    with pytest.raises(Exception, match="ODT spaces, table padding and columns past 262,144"):
        convert("odt", "json", package({"content.xml": content(f"<text:p>{many}</text:p>")}))
    wide = tr(*[tc("a", ' table:number-columns-spanned="1000"')] * 10) + tr(tc("b")) * 100_000
    with pytest.raises(Exception, match="ODT spaces, table padding and columns past 262,144"):
        convert("odt", "json", package({"content.xml": content(f"<table:table>{wide}</table:table>")}))
    # A million-deep content.xml, a parent-style cycle, junk as content.xml.
    deep = "<text:span>" * 1_000_000 + "x" + "</text:span>" * 1_000_000
    try:
        convert("odt", "json", package({"content.xml": content(f"<text:p>{deep}</text:p>")}))
    except Exception as e:  # noqa: BLE001 - refusing the nesting is an answer too
        assert "container error" in str(e)
    for junk in (bytes(range(256)) * 10, b"\x00" * 1000):
        try:
            convert("odt", "json", package({"content.xml": junk}))
        except Exception as e:  # noqa: BLE001
            assert "container error" in str(e)


# Documents no one on the project wrote: LibreOffice converts the DOCX
# reader's hand-written sources and a formula document to ODT.
FIXTURES = Path(__file__).parent / "fixtures"
SOFFICE = shutil.which("soffice") or shutil.which("libreoffice")


def walk(n, visit):
    if isinstance(n, dict):
        visit(n)
        if "c" in n:
            walk(n["c"], visit)
    elif isinstance(n, list):
        for x in n:
            walk(x, visit)


def kinds(blocks, name):
    found = []
    walk(blocks, lambda n: n["t"] == name and found.append(n))
    return found


def words_of(blocks):
    strs = []
    walk(blocks, lambda n: n["t"] in ("Str", "Code", "CodeBlock") and strs.append(
        n["c"] if n["t"] == "Str" else n["c"][1]))
    return re.findall(r"\w+", " ".join(strs))


@pytest.fixture(scope="module")
def office(tmp_path_factory):
    if SOFFICE is None:
        pytest.skip("LibreOffice is not installed")
    out = tmp_path_factory.mktemp("odt")
    sources = [FIXTURES / "docx" / "notes.fodt", FIXTURES / "docx" / "blocks.html", FIXTURES / "odt" / "formulas.fodt"]
    subprocess.run([SOFFICE, "--headless", f"-env:UserInstallation=file://{out / 'profile'}",
                    "--convert-to", "odt", "--outdir", str(out)] + [str(s) for s in sources],
                   check=True, capture_output=True, timeout=300)
    return {s.name: (out / (s.stem + ".odt")).read_bytes() for s in sources}


def test_office_notes_document(office):
    import test_docx_foreign as foreign
    blocks = json.loads(convert("odt", "json", office["notes.fodt"]))["blocks"]
    assert words_of(blocks) == foreign.fodt_words(FIXTURES / "docx" / "notes.fodt")
    assert [h["c"][0] for h in kinds(blocks, "Header")] == [1, 2, 2]
    assert len(kinds(blocks, "Note")) == 2
    outer = kinds(blocks, "OrderedList")[0]
    assert outer["c"][0][2]["t"] == "Period" and len(outer["c"][1]) == 2
    assert outer["c"][1][0][1]["t"] == "OrderedList"
    assert kinds(blocks, "Strong") and kinds(blocks, "Emph")
    assert kinds(blocks, "Link")[0]["c"][2][0] == "https://example.org/timetable"


def test_office_html_document(office):
    import test_docx_foreign as foreign
    blocks = json.loads(convert("odt", "json", office["blocks.html"]))["blocks"]
    assert words_of(blocks) == foreign.html_words(FIXTURES / "docx" / "blocks.html")
    # The suite writes the first heading, which starts its page style, as a
    # paragraph in a heading style; only "h" elements are headings.
    assert [h["c"][0] for h in kinds(blocks, "Header")] == [2, 3]
    assert blocks[0] == para(S("Garden"), SP, S("notes"))
    assert kinds(blocks, "BulletList") and kinds(blocks, "CodeBlock")
    assert kinds(blocks, "Link")[0]["c"][2][0] == "https://example.org/frost"


def test_office_formulas_and_picture(office, tmp_path):
    data = office["formulas.fodt"]
    blocks = json.loads(convert("odt", "json", data))["blocks"]
    maths = [m["c"][1] for m in kinds(blocks, "Math")]
    assert len(maths) == 2 and all(maths)
    images = kinds(blocks, "Image")
    assert len(images) == 1
    # The picture is the package's own (the suite re-encodes the source's).
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        picture = z.read(images[0]["c"][2][0])
    epub = convert("odt", "epub", data)
    with zipfile.ZipFile(io.BytesIO(epub)) as z:
        assert [z.read(n) for n in z.namelist() if n.endswith(".png")] == [picture]
    if shutil.which("pdflatex") is None:
        pytest.skip("pdflatex is not installed")
    doc = ("\\documentclass{article}\\usepackage{amsmath}\\usepackage{amssymb}\\begin{document}\n" +
           "\n\n".join(f"\\[{m}\\]" for m in maths) + "\n\\end{document}\n")
    (tmp_path / "f.tex").write_text(doc, encoding="utf-8")
    run = subprocess.run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error", "f.tex"], cwd=tmp_path,
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, (maths, run.stdout[-2000:])


def styled_p(style, text):
    return f'<text:p text:style-name="{style}">{text}</text:p>'


def meta_inlines(*c):
    return node("MetaInlines", list(c))


# The paragraphs at the start that carry the title block's styles are the
# document's metadata; anywhere else they are paragraphs.
TITLE_BLOCK_CASES = [
    ("whole block", styled_p("Title", "T") + styled_p("Subtitle", "S") + styled_p("Author", "A")
     + styled_p("Author", "B") + styled_p("Date", "D") + "<text:p>x</text:p>",
     {"title": meta_inlines(S("T")), "subtitle": meta_inlines(S("S")), "date": meta_inlines(S("D")),
      "author": node("MetaList", [meta_inlines(S("A")), meta_inlines(S("B"))])}, [para(S("x"))]),
    ("after declarations", "<text:sequence-decls/>" + styled_p("Title", "T") + styled_p("Author", "A"),
     {"title": meta_inlines(S("T")), "author": meta_inlines(S("A"))}, []),
    ("after body text", "<text:p>x</text:p>" + styled_p("Title", "T"), {}, [para(S("x")), para(S("T"))]),
    ("a second title", styled_p("Title", "T") + styled_p("Title", "U"), {"title": meta_inlines(S("T"))},
     [para(S("U"))]),
    ("other style first", styled_p("Heading", "H") + styled_p("Title", "T"), {}, [para(S("H")), para(S("T"))]),
]


@pytest.mark.parametrize("name,body,meta,expected", TITLE_BLOCK_CASES, ids=[c[0] for c in TITLE_BLOCK_CASES])
def test_title_block(name, body, meta, expected):
    found = json.loads(convert("odt", "json", package({"content.xml": content(body)})))
    assert found["meta"] == meta
    assert found["blocks"] == expected
