"""Typst built-ins for text, layout and document structure through convert."""
import json

import pytest

from _ffi_wrapper import convert
from test_typst_reader import PROBES, compiler_probes, reader_probes, typst_oracle  # noqa: F401 (the fixture)


def blocks(source):
    return json.loads(convert("typst", "json", source))["blocks"]


def inlines(source):
    """The inlines of a document that is one paragraph."""
    found = blocks(source)
    assert len(found) == 1 and found[0]["t"] == "Para", found
    return found[0]["c"]


def S(text):
    return {"t": "Str", "c": text}


def para(*xs):
    return {"t": "Para", "c": list(xs)}


def attr(classes=(), attributes=(), ident=""):
    return [ident, list(classes), [list(kv) for kv in attributes]]


def span(a, *xs):
    return {"t": "Span", "c": [a, list(xs)]}


def div(a, *bs):
    return {"t": "Div", "c": [a, list(bs)]}


X = S("x")
SPACE = {"t": "Space"}

STYLES = [("emph", "Emph"), ("strong", "Strong"), ("strike", "Strikeout"), ("underline", "Underline"),
          ("sub", "Subscript"), ("super", "Superscript"), ("smallcaps", "SmallCaps")]

INLINE_CALLS = [
    *[(f"#{name}[x]", [{"t": kind, "c": [X]}]) for name, kind in STYLES],
    ("#emph()", [{"t": "Emph", "c": []}]),
    # Only the top-level text changes case.
    ("#upper[a *b*]", [S("A"), SPACE, {"t": "Strong", "c": [S("b")]}]),
    ('#lower("ÀB")', [S("àb")]),
    # Styling keeps the content (a highlight marks it); only hide drops it.
    ("a#overline[x]#highlight[x]#hide[x]b",
     [S("ax"), {"t": "Span", "c": [attr(["mark"]), [X]]}, S("b")]),
    ('#text(weight: "bold")[x]', [{"t": "Strong", "c": [X]}]),
    ("#text(weight: 700)[x]", [X]),
    ("#text(42)", [S("42")]),
    ('#raw("x", block: 1)', [{"t": "Code", "c": [attr(), "x"]}]),
    ('#link("docs/intro.html")', [{"t": "Link", "c": [attr(), [S("docs/intro.html")], ["docs/intro.html", ""]]}]),
    ('#link("u", [])', [{"t": "Link", "c": [attr(), [S("u")], ["u", ""]]}]),
    ("#cite(<knuth>, form: \"year\")",
     [{"t": "Cite", "c": [[{"citationId": "knuth", "citationPrefix": [], "citationSuffix": [],
                             "citationMode": {"t": "SuppressAuthor"}, "citationNoteNum": 0, "citationHash": 0}],
                           [S("[knuth]")]]}]),
    ("#footnote[n]", [{"t": "Note", "c": [para(S("n"))]}]),
    ("a#linebreak()b", [S("a"), {"t": "LineBreak"}, S("b")]),
    ("#math()", [{"t": "Math", "c": [{"t": "InlineMath"}, ""]}]),
    ("#box[x]", [span(attr(["box"]), X)]),
    ("#box(width: 1em, emph[x])", [span(attr(["box"]), {"t": "Emph", "c": [X]})]),
    ("#align(center)[x]", [span(attr(attributes=[("align", "center")]), X)]),
    ("#rotate(45deg)[x]", [span(attr(["rotate"], [("angle", "45.0")]), X)]),
    ("#rotate(angle: 90deg, [x])", [span(attr(["rotate"], [("angle", "90.0")]), X)]),
    ("#rotate(1rad)[x]", [span(attr(["rotate"], [("angle", "57.29577951308232")]), X)]),
    ("#rotate(1.5rad)[x]", [span(attr(["rotate"], [("angle", "85.94366926962348")]), X)]),
    # Written out in full, never with an exponent.
    ("#rotate(12345678.5deg)[x]", [span(attr(["rotate"], [("angle", "12345678.5")]), X)]),
    ("#rotate(1e7deg)[x]", [span(attr(["rotate"], [("angle", "10000000.0")]), X)]),
    ("#rotate(-2.5e-7deg)[x]", [span(attr(["rotate"], [("angle", "-0.00000025")]), X)]),
    ("#rotate(50%)[x] #rotate(45)[x]", [span(attr(["rotate"]), X), SPACE, span(attr(["rotate"]), X)]),
    ("#pad(emph[x])", [{"t": "Emph", "c": [X]}]),
]


@pytest.mark.parametrize("source, expected", INLINE_CALLS)
def test_inline_results(source, expected):
    assert inlines(source) == expected


# (call, the spacing characters): the fraction of an em by the nearest
# narrower space, then the whole ems as em quads (at most 256).
SPACING = [
    ("h(1em)", "\u200a\u2001"),
    ("h(0.5em)", "\u2000"),
    ("h(0.75em)", "\u2000\u2005"),
    ("h(2.1em)", "\u200a\u2001\u2001"),
    ("h(24pt)", "\u200a\u2001\u2001"),
    ("h(0.15em)", "\u2006"),
    ("h(0.2em)", "\u00a0"),
    ("h(0.25em)", "\u2005"),
    ("h(0)", "\u200a\u2001"),
    ("h(2.5)", "\u200a\u2001"),
    ("h()", "\u2004"),
    ("h(1cm)", "\u2004"),
    ("h(auto)", "\u2004"),
    ("h(-3pt)", "\u200b"),
    ("h(-1em)", "\u200b"),
    ("h(1fr)", "\u200a\u2001"),
    ("h(-2fr)", "\u200a\u2001"),
    ("h(500em)", "\u200a" + "\u2001" * 256),
    ("h(1e300em)", "\u200a" + "\u2001" * 256),
]


@pytest.mark.parametrize("call, spaces", SPACING)
def test_horizontal_spacing(call, spaces):
    assert inlines(f"a#{call}b") == [S("a" + spaces + "b")]


TWO_PARAS = [para(S("a")), para(S("b"))]

BLOCK_CALLS = [
    ("#text[= A]", [{"t": "Header", "c": [1, attr(), [S("A")]]}]),
    ('#raw("x", block: true, lang: "toml")', [{"t": "CodeBlock", "c": [attr(["toml"]), "x"]}]),
    ("#box[a\n\nb]", [div(attr(["box"]), *TWO_PARAS)]),
    ("#align(center)[a\n\nb]", [div(attr(attributes=[("align", "center")]), *TWO_PARAS)]),
    ("#rotate(90deg)[a\n\nb]", [div(attr(["rotate"], [("angle", "90.0")]), *TWO_PARAS)]),
    # The content alone is kept: strings and other values are skipped.
    ("#place(top)[x]", [para(X)]),
    ("#place(top)", []),
    ("#v(1em) #parbreak() #colbreak()", []),
    ("#counter[a]#outline[b]#numbering[c]#metadata[d]", [para(S("abcd"))]),
    # Scaling, moving, repeating and paragraphs keep their content; layout
    # calls a function and has none here.
    ("#scale(50%)[x]#move[x]#repeat[x]#layout[x]#par[x]", [para(S("xxxx"))]),
    # A block stands apart from the paragraphs around it.
    ("#block[x]", [div(attr(), para(X))]),
    ("a #block[x] b", [para(S("a")), div(attr(), para(X)), para(S("b"))]),
    ("#stack([a], [b])", [div(attr(attributes=[("stack", "ttb")]), div(attr(), para(S("a"))), div(attr(), para(S("b"))))]),
    ("#stack(dir: ltr, [a], 1)",
     [div(attr(attributes=[("stack", "ltr")]), div(attr(), para(S("a"))), div(attr(), para(S("1"))))]),
    ("#columns(3)[x]", [div(attr(["columns-flow"], [("count", "3")]), para(X))]),
    ("#columns[x]", [div(attr(["columns-flow"], [("count", "2")]), para(X))]),
    ("#pagebreak()", [div(attr(["page-break"], [("wrapper", "1")]), {"t": "HorizontalRule"})]),
    ("#circle()", [div(attr(["circle"]))]),
    ("#rect[x]#polygon()", [div(attr(["rect"]), para(X)), div(attr(["polygon"]))]),
    ("#line(length: 100%)", [{"t": "HorizontalRule"}]),
    # A page's header and footer are kept once, where the page rule stands;
    # none and auto are the default furniture and other settings add nothing.
    ("#set page(header: [H], footer: [F], margin: 1cm)\nx",
     [div(attr(["page-header"]), para(S("H"))), div(attr(["page-footer"]), para(S("F"))), para(X)]),
    ("#set page(header: none, footer: auto, height: 5cm)\nx", [para(X)]),
    ("#set page(footer: context { let n = 1; (n: n) })\nx", [div(attr(["page-footer"]), para(S("(n:"), {"t": "Space"}, S("1)"))), para(X)]),
    ("#[#set page(header: \"h\")\nx]", [div(attr(["page-header"]), para(S("h"))), para(X)]),
    ("#show: doc => { set page(header: [H]); doc }\nx", [div(attr(["page-header"]), para(S("H"))), para(X)]),
]


@pytest.mark.parametrize("source, expected", BLOCK_CALLS)
def test_block_results(source, expected):
    assert blocks(source) == expected


def ordered(source):
    found = blocks(source)
    assert found[0]["t"] == "OrderedList", found
    start, style, delim = found[0]["c"][0]
    return start, style["t"], delim["t"]


# (arguments of enum, start, style, delimiter)
ENUMERATIONS = [
    ('numbering: "(a)"', 1, "LowerAlpha", "TwoParens"),
    ('numbering: "a)", start: 3', 3, "LowerAlpha", "OneParen"),
    ('numbering: "(i)"', 1, "LowerRoman", "TwoParens"),
    ('numbering: "I."', 1, "UpperRoman", "Period"),
    ('numbering: "A."', 1, "UpperAlpha", "Period"),
    ('numbering: "1."', 1, "Decimal", "Period"),
    *[(f'numbering: "{pattern}"', 1, "DefaultStyle", "DefaultDelim")
      for pattern in ("1", "1:", "(1", "a.b.", "1.1.", "()", "(", "", "x.")],
    ("start: 3.9", 3, "DefaultStyle", "DefaultDelim"),
    ("start: 2.9", 2, "DefaultStyle", "DefaultDelim"),
    ("start: -1", -1, "DefaultStyle", "DefaultDelim"),
    ('start: "3"', 1, "DefaultStyle", "DefaultDelim"),
    ("start: 1e300", 9223372036854775807, "DefaultStyle", "DefaultDelim"),
    ("start: -1e300", -9223372036854775808, "DefaultStyle", "DefaultDelim"),
    ("start: 100000000000000000000", 9223372036854775807, "DefaultStyle", "DefaultDelim"),
    ("start: 1e400 - 1e400", 0, "DefaultStyle", "DefaultDelim"),
]


@pytest.mark.parametrize("arguments, start, style, delim", ENUMERATIONS)
def test_enumeration_attributes(arguments, start, style, delim):
    assert ordered(f"#enum({arguments})[x]") == (start, style, delim)


def test_set_enum_changes_the_defaults():
    source = '#set enum(numbering: "A.")\n#enum[x]\n\n#enum(start: 5)[y]\n\n+ markup'
    lists = [b for b in blocks(source) if b["t"] == "OrderedList"]
    assert [tuple(x["t"] if isinstance(x, dict) else x for x in b["c"][0]) for b in lists] == [
        (1, "UpperAlpha", "Period"), (5, "UpperAlpha", "Period"), (1, "UpperAlpha", "Period")]
    # An enum call leaves the defaults as they are.
    later = [b for b in blocks('#enum(numbering: "(i)")[x]\n\n+ y') if b["t"] == "OrderedList"]
    assert later[1]["c"][0][1]["t"] == "DefaultStyle"


STRUCTURES = [
    ("#list([a], [])", [{"t": "BulletList", "c": [[para(S("a"))], [para()]]}]),
    ("#list(marker: [-], [a])", [{"t": "BulletList", "c": [[para(S("a"))]]}]),
    # A marker that holds words shows before each item, in a block of its
    # own before an item that opens with no paragraph.
    ("#list(marker: [No.], [a], [= h])", [{"t": "BulletList", "c": [
        [para(S("No."), {"t": "Space"}, S("a"))],
        [{"t": "Plain", "c": [S("No.")]}, {"t": "Header", "c": [1, attr(), [S("h")]]}]]}]),
    # The set rule holds to the end of its content block, one marker per
    # level (cycling) and none for a level of signs or a function marker.
    ("#[#set list(marker: ([A], [--]))\n- a\n  - b\n    - c]\n- d", [
        {"t": "BulletList", "c": [[para(S("A"), {"t": "Space"}, S("a")), {"t": "BulletList", "c": [
            [para(S("b")), {"t": "BulletList", "c": [[para(S("A"), {"t": "Space"}, S("c"))]]}]]}]]},
        {"t": "BulletList", "c": [[para(S("d"))]]}]),
    ("#set list(marker: n => [L])\n- a", [{"t": "BulletList", "c": [[para(S("a"))]]}]),
    ('#enum([a], "b")', [{"t": "OrderedList", "c": [[1, {"t": "DefaultStyle"}, {"t": "DefaultDelim"}],
                                                    [[para(S("a"))], [para(S("b"))]]]}]),
    ('#terms(("A", [alpha]), ("B", "b1", "b2"), "s", [c])',
     [{"t": "DefinitionList", "c": [[[S("A")], [[para(S("alpha"))]]]]}]),
    ('#figure(image("a.png"))',
     [{"t": "Figure", "c": [attr(), [None, []],
                            [para({"t": "Image", "c": [attr(), [], ["a.png", ""]]})]]}]),
    ("#figure([x], caption: [ Results ])", [{"t": "Figure", "c": [attr(), [None, [para(S("Results"))]], [para(X)]]}]),
    ('#bibliography("r.bib", title: none)', [div(attr(ident="refs"))]),
    ('#bibliography("r.bib")', [{"t": "Header", "c": [1, attr(), [S("References")]]}, div(attr(ident="refs"))]),
    ('#bibliography("r.bib", title: [Lit])', [{"t": "Header", "c": [1, attr(), [S("Lit")]]}, div(attr(ident="refs"))]),
    # A name nothing builds keeps only its block content.
    ('#foo([= A], emph[b], "c")', [{"t": "Header", "c": [1, attr(), [S("A")]]}]),
]


@pytest.mark.parametrize("source, expected", STRUCTURES)
def test_structure_results(source, expected):
    assert blocks(source) == expected


# (arguments after the path, the image's attributes)
IMAGE_SIZES = [
    ("width: 50%", [["width", "50%"]]),
    ("width: 33.9%", [["width", "33%"]]),
    ("width: 2.5cm", [["width", "2.5cm"]]),
    ("height: 2in, width: 10pt", [["width", "10.0pt"], ["height", "2.0in"]]),
    ("width: 1.5em, height: 3mm", [["width", "1.5em"], ["height", "3.0mm"]]),
    ("width: 1fr", []),
    ("width: auto, height: 3", []),
    ("width: 1e300pt", [["width", "1.0e300pt"]]),
]


@pytest.mark.parametrize("arguments, attributes", IMAGE_SIZES)
def test_image_sizes(arguments, attributes):
    image = inlines(f'#image("a.png", {arguments})')[0]
    assert image["t"] == "Image" and image["c"][0] == ["", [], attributes]


def test_image_alternative_text_and_path():
    assert inlines('#image("img/a b.png", alt: "A cat")') == [
        {"t": "Image", "c": [attr(), [S("A"), SPACE, S("cat")], ["img/a b.png", ""]]}]


def test_references():
    para_ = blocks("= A <x>\n#ref(<x>) #ref(<x>, supplement: [S])")[-1]["c"]
    ref = ["", ["ref"], []]
    assert para_ == [{"t": "Link", "c": [ref, [], ["#x", ""]]}, SPACE, {"t": "Link", "c": [ref, [S("S")], ["#x", ""]]}]
    # A reference to a label nothing carries becomes a citation.
    assert inlines("#ref(<nowhere>)")[0]["t"] == "Cite"


def test_built_ins_called_by_value():
    assert inlines("#let f = emph\n#let g = h\n#f[x] #g(1em)") == [
        {"t": "Emph", "c": [X]}, SPACE, S("\u200a\u2001")]


def test_spacing_runs_the_budget_dry():
    # Each h costs what its widest text would, before it is built: the loop
    # alone is within the budget, its h calls are not.
    loop = "#let i = 0\n#while i < 50000 { i += 1; CALL }"
    assert blocks(loop.replace("CALL", "box[]"))
    with pytest.raises(RuntimeError, match="evaluation limit exceeded: steps"):
        convert("typst", "json", loop.replace("CALL", "h(1em)"))


# Call forms whose elements the compiler sees as the reader builds them.  The
# compiler's item probes do not fire for items given to `list`, `enum` and
# `terms` calls, so those are judged by the tables above only.
CALLED_DOCUMENTS = [
    "#emph[a] #strong[b] #emph(strong[c])",
    '#raw("x = 1", block: true, lang: "py") #raw("y")',
    "#box[#emph[in box]] #align(center)[*centred*] #block[_b_]",
    "#rotate(45deg)[#strong[r]] #pad[*p*] #place(top)[_q_] #text(size: 2em)[_t_]",
]


@pytest.mark.parametrize("doc", CALLED_DOCUMENTS)
def test_compiler_agrees_on_calls(typst_oracle, tmp_path, doc):  # noqa: F811
    path = tmp_path / "main.typ"
    path.write_text(PROBES + doc, encoding="utf-8")
    assert reader_probes(blocks(doc)) == compiler_probes(typst_oracle, path)
