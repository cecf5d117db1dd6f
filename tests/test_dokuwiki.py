import json
import re

import pytest
from hypothesis import given

import docgen
from _ffi_wrapper import convert

VERSION = [1, 23, 1, 2]


def doc(*blocks):
    return json.dumps({"rizozi-api-version": VERSION, "meta": {}, "blocks": list(blocks)})


def S(text):
    return {"t": "Str", "c": text}


def T(tag, content=None):
    return {"t": tag} if content is None else {"t": tag, "c": content}


def words(text):
    out = []
    for i, w in enumerate(text.split(" ")):
        if i:
            out.append(T("Space"))
        out.append(S(w))
    return out


def P(text):
    return T("Para", words(text) if isinstance(text, str) else text)


def Pl(text):
    return T("Plain", words(text) if isinstance(text, str) else text)


def code(text, lang=None):
    return T("CodeBlock", [["", [lang] if lang else [], []], text])


def attr(**kv):
    return ["", [], list(kv.items())]


def cell(*blocks, rows=1, cols=1):
    return [["", [], []], {"t": "AlignDefault"}, rows, cols, list(blocks)]


def row(*cells):
    return [["", [], []], list(cells)]


def table(aligns, head, body, caption=()):
    return T("Table", [["", [], []], [None, list(caption)],
                       [[{"t": a}, {"t": "ColWidthDefault"}] for a in aligns],
                       [["", [], []], head],
                       [[["", [], []], 0, [], body]],
                       [["", [], []], []]])


def write(*blocks, wrap="auto"):
    return convert("json", "dokuwiki", doc(*blocks), wrap=wrap)


SOFT = T("SoftBreak")

BLOCKS = [
    ("two paragraphs", [P("first"), P("second")], "first\n\nsecond"),
    ("rule", [T("HorizontalRule")], "\n----"),
    ("header 1", [T("Header", [1, ["h", [], []], words("Title")])], "====== Title ======"),
    ("header 5", [T("Header", [5, ["", [], []], words("Title")])], "== Title =="),
    # The wiki has five levels: "= T =" is text there.
    ("header 6", [T("Header", [6, ["", [], []], words("T")])], "== T =="),
    ("header 7", [T("Header", [7, ["", [], []], words("T")])], "== T =="),
    ("header 0", [T("Header", [0, ["", [], []], words("T")])], "====== T ======"),
    ("header -3", [T("Header", [-3, ["", [], []], words("T")])], "====== T ======"),
    ("header bare text", [T("Header", [2, ["", [], []], [T("Emph", [S("a")]), T("Code", [["", [], []], "x//y"]),
                                                          T("Note", [P("n")])]])],
     "===== ax%%//%%y ====="),
    ("line block", [T("LineBlock", [[S("a")], [S("b")]])], "a\\\\\nb"),
    ("code with language", [code("x = 1\n", "python")], "<code python>\nx = 1\n\n</code>"),
    ("code without language", [code("x")], "<code>\nx\n</code>"),
    ("raw dokuwiki", [T("RawBlock", ["DokuWiki", "**raw**\n\n"])], "**raw**"),
    ("raw html dropped", [P("a"), T("RawBlock", ["html", "<b>"]), P("b")], "a\n\nb"),
    # An empty line would end the quote: the wiki reads ">" alone as an empty quote line.
    ("quote of two paragraphs", [T("BlockQuote", [P("first"), P("second")])], "> first\n>\n> second"),
    ("quote in a quote after text", [T("BlockQuote", [P("a"), T("BlockQuote", [P("b")])])], "> a\n>\n>> b"),
    ("nested quote", [T("BlockQuote", [T("BlockQuote", [P("text")])])], ">> text"),
    # A quote's lines are its own: a break or a note stays on the line.
    ("line break in a quote", [T("BlockQuote", [P([T("Strong", [S("a"), T("LineBreak"), S("b")])])])],
     "> **a\\\\ b**"),
    ("note in a quote", [T("BlockQuote", [P([S("a"), T("Note", [P("x"), P("y")])])])], "> a((x\\\\ \\\\ y))"),
    # A ")" last in a one-line note would close it one early.
    ("note in a quote ending in a parenthesis", [T("BlockQuote", [P([T("Note", [P("2)")])])])], "> ((2%%)%%))"),
    ("quote holding a list", [T("BlockQuote", [T("BulletList", [[Pl("a")], [Pl("b")]])])], ">   * a\n>   * b"),
    ("figure", [T("Figure", [["", [], []], [None, [Pl("cap")]], [Pl("img")]])], "img\ncap\n"),
    ("div after plain", [T("Div", [["", [], []], [Pl("x")]])], "x"),
    ("div after para", [T("Div", [["", [], []], [P("x")]])], "x\n"),
    ("empty div", [P("a"), T("Div", [["", [], []], []]), P("b")], "a\n\nb"),
]

LISTS = [
    ("empty item", [T("BulletList", [[]])], "  *"),
    ("one paragraph", [T("BulletList", [[P("a")], [Pl("b")]])], "  * a\n  * b"),
    ("ordered", [T("OrderedList", [[1, T("Decimal"), T("Period")], [[Pl("a")]]])], "  - a"),
    # The item goes on after the code to the end of the line: the next item
    # follows on the next line (a blank line would end the list).
    ("paragraph and code", [T("BulletList", [[Pl("a"), code("x")], [Pl("b")]])],
     "  * a<code>\nx\n</code>\n  * b"),
    ("nested lists", [T("BulletList", [[Pl("item"), T("BulletList", [[Pl("nested")]]),
                                        T("OrderedList", [[1, T("Decimal"), T("Period")], [[Pl("n")]]])]])],
     "  * item\n    * nested\n    - n"),
    # An item is one line in the wiki: its blocks are joined with forced
    # breaks, code stays in the line and lists follow as nested lists.
    ("two paragraphs", [T("BulletList", [[P("a"), P("b")]])], "  * a\\\\ \\\\ b"),
    ("code and list", [T("BulletList", [[code("c"), T("BulletList", [[Pl("x")]])]])],
     "  * <code>\nc\n</code>\n    * x"),
    ("paragraph, code, paragraph", [T("BulletList", [[P("a"), code("c"), P("b")]])],
     "  * a<code>\nc\n</code>b"),
    # Found by the generated check.  An item is one line: breaks and notes
    # in it stay on the line, and text after a nested list is set apart.
    ("line break in an item", [T("BulletList", [[Pl([S("a"), T("LineBreak"), S("b")])]])], "  * a\\\\ b"),
    ("line break before a paragraph", [T("BulletList", [[P("a"), P([S("b"), T("LineBreak"), S("c")])]])],
     "  * a\\\\ \\\\ b\\\\ c"),
    ("note in an item", [T("BulletList", [[Pl([S("a"), T("Note", [P("x"), P("y")])])]])],
     "  * a((x\\\\ \\\\ y))"),
    ("text after a nested list", [T("BulletList", [[T("BulletList", [[Pl("a")]]), P("b")]])],
     "  * \n    * a\\\\ \\\\ b"),
    ("definition without definitions", [T("DefinitionList", [[[S("t")], []]])], "  * **t** "),
    ("definitions simple", [T("DefinitionList", [[[S("t")], [[P("a")], [Pl("b")]]], [[S("u")], [[P("c")]]]])],
     "  * **t** a; b\n  * **u** c"),
    ("definition complex", [T("DefinitionList", [[[S("t")], [[P("a"), P("b")]]]])],
     "  * **t** a\\\\ \\\\ b"),
]

INLINES = [
    # A kind does not nest in itself in the wiki: the inner one is its text.
    ("emphasis kinds", [T("Emph", [S("a"), T("Emph", [S("b")])]), T("Strong", [S("s")]), T("Underline", [S("u")]),
                        T("Strikeout", [S("d")]), T("Superscript", [S("2")]), T("Subscript", [S("i")])],
     "//ab//**s**__u__<del>d</del><sup>2</sup><sub>i</sub>"),
    ("deleted in deleted", [T("Strikeout", [T("Strikeout", [S("a")]), S("b")])], "<del>ab</del>"),
    ("quoted", [T("Quoted", [T("SingleQuote"), [S("a")]]), T("Quoted", [T("DoubleQuote"), [S("b")]])],
     "\u2018a\u2019\u201cb\u201d"),
    ("code", [T("Code", [["", [], []], "a*b"])], "''%%a*b%%''"),
    ("math", [T("Math", [T("InlineMath"), "x^2"]), sp := T("Space"), T("Math", [T("DisplayMath"), "y"])],
     "$x^2$ $$y$$"),
    ("line break", [S("a"), T("LineBreak"), S("b")], "a\\\\\nb"),
    ("note", [S("a"), T("Note", [P("n")])], "a((n\n))"),
    ("span and smallcaps", [T("Span", [["", [], []], [S("a")]]), T("SmallCaps", [S("b")])], "ab"),
    ("raw inline", [T("RawInline", ["dokuwiki", "~~NOTOC~~\n"]), T("RawInline", ["html", "<b>"])], "~~NOTOC~~"),
    # Markup after text that ends in its first character: that character
    # is set apart, or the pair would form across the two.
    ("text ending in a slash before emphasis", [S("/a/"), T("Emph", [S("a")])], "/a%%/%%//a//"),
    ("emphasis ending in a slash", [T("Emph", [S("a/")])], "//a%%/%%//"),
    ("text ending in a bracket before a link", [S("x["), T("Link", [["", [], []], [S("t")], ["u", ""]])],
     "x%%[%%[[u|t]]"),
    ("text ending in an apostrophe before code", [S("x'"), T("Code", [["", [], []], "c"])], "x%%'%%''%%c%%''"),
    ("code with blank ends", [T("Code", [["", [], []], " x "])], "''<nowiki> x </nowiki>''"),
    ("escape pairs", [S("snake__case"), T("Space"), S("2*3"), T("Space"), S("///")],
     "snake%%__%%case 2*3 %%//%%/"),
]

LINKS = [
    ("label is url", [T("Link", [["", [], []], [S("http://x.org")], ["http://x.org", ""]])], "http://x.org"),
    ("label is decoded url", [T("Link", [["", [], []], [S("http://x.org/a b")], ["http://x.org/a%20b", ""]])],
     "http://x.org/a%20b"),
    ("url with a space", [T("Link", [["", [], []], [S("a b")], ["a b", ""]])], "[[a b|a b]]"),
    ("leading slash", [T("Link", [["", [], []], [S("Page")], ["/wiki/page", ""]])], "[[wiki/page|Page]]"),
    ("no inlines", [T("Link", [["", [], []], [], ["x", ""]])], "[[x|]]"),
    # The wiki shows link text as it stands: the label is plain and unescaped.
    ("emphasised text", [T("Link", [["", [], []], [T("Emph", [S("e")])], ["u", ""]])], "[[u|e]]"),
    ("label with markup characters", [T("Link", [["", [], []], words("see http://x.org **"), ["u", ""]])],
     "[[u|see http://x.org **]]"),
    ("page name as its own label", [T("Link", [["", [], []], [S("pagename")], ["pagename", ""]])],
     "[[pagename|pagename]]"),
    ("mailto address", [T("Link", [["", [], []], [S("a@b.org")], ["mailto:a@b.org", ""]])], "<a@b.org>"),
    ("mailto other label", [T("Link", [["", [], []], words("write me"), ["mailto:a@b.org", ""]])],
     "[[a@b.org|write me]]"),
    ("mailto with formatted text", [T("Link", [["", [], []], [T("Emph", [S("me")])], ["mailto:a@b.org", ""]])],
     "[[a@b.org|me]]"),
    ("pipe in target", [T("Link", [["", [], []], [S("t")], ["a|b", ""]])], "[[a%7Cb|t]]"),
    ("image plain", [T("Image", [["", [], []], [], ["p.png", ""]])], "{{p.png}}"),
    ("image alt", [T("Image", [["", [], []], [S("x")], ["p.png", ""]])], "{{p.png|x}}"),
    # Nothing can hold "}}" in a media label: the image goes without one.
    ("image label with braces", [T("Image", [["", [], []], [S("a}}b")], ["p.png", ""]])], "{{p.png}}"),
    ("image title wins", [T("Image", [["", [], []], [S("x")], ["p.png", "Logo"]])], "{{p.png|Logo}}"),
    ("image both sizes", [T("Image", [attr(width="100", height="50px"), [], ["p.png", ""]])], "{{p.png?100x50}}"),
    ("image width only", [T("Image", [attr(width="1in"), [], ["p.png?a", ""]])], "{{p.png?a?96}}"),
    ("image height only, percent refused", [T("Image", [attr(width="50%", height="2in"), [], ["p", ""]])],
     "{{p?0x192}}"),
]

DIMENSIONS = [("100", "100"), ("100px", "100"), ("1in", "96"), ("2.5cm", "94"), ("10mm", "37"), ("1pc", "16"),
              ("12pt", "16"), ("2em", "33"), (" 3 ", "3"), ("-0", "0"), ("10%", None), ("auto", None), ("1EM", None),
              ("-1", None), ("1e999", None), ("", None)]


@pytest.mark.parametrize("name,blocks,expected", BLOCKS + LISTS, ids=lambda v: v if isinstance(v, str) else "")
def test_blocks(name, blocks, expected):
    assert write(*blocks) == expected


@pytest.mark.parametrize("name,inlines,expected", INLINES + LINKS, ids=lambda v: v if isinstance(v, str) else "")
def test_inlines(name, inlines, expected):
    assert write(Pl(inlines)) == expected


@pytest.mark.parametrize("value,pixels", DIMENSIONS)
def test_image_dimensions(value, pixels):
    out = write(Pl([T("Image", [attr(width=value), [], ["p", ""]])]))
    assert out == ("{{p}}" if pixels is None else "{{p?" + pixels + "}}")


TABLES = [
    ("left", table(["AlignLeft"], [], [row(cell(Pl("a"))), row(cell(Pl("bbb")))]), "|a    |\n|bbb  |"),
    ("right", table(["AlignRight"], [], [row(cell(Pl("a"))), row(cell(Pl("bbb")))]), "|    a|\n|  bbb|"),
    ("center", table(["AlignCenter"], [], [row(cell(Pl("a"))), row(cell(Pl("bbb")))]), "|   a   |\n|  bbb  |"),
    ("default", table(["AlignDefault"], [], [row(cell(Pl("a"))), row(cell(Pl("bbb")))]), "|a  |\n|bbb|"),
    ("characters, not bytes", table(["AlignDefault"], [], [row(cell(Pl("\u00e9\u00e9"))), row(cell(Pl("abc")))]),
     "|\u00e9\u00e9 |\n|abc|"),
    ("head row", table(["AlignDefault", "AlignDefault"], [row(cell(Pl("h")), cell(Pl("i")))],
                       [row(cell(Pl("x")), cell(Pl("y")))]), "^h^i^\n|x|y|"),
    ("column span", table(["AlignLeft", "AlignLeft"], [], [row(cell(Pl("wide"), cols=2)), row(cell(Pl("a")), cell(Pl("b")))]),
     "|wide  ||\n|a     |b  |"),
    ("row span", table(["AlignDefault", "AlignDefault"], [], [row(cell(Pl("r"), rows=2), cell(Pl("a"))), row(cell(Pl("b")))]),
     "|r  |a|\n|:::|b|"),
    ("short row", table(["AlignDefault", "AlignDefault"], [], [row(cell(Pl("a")), cell(Pl("b"))), row(cell(Pl("c")))]),
     "|a|b|\n|c| |"),
    ("cell of two paragraphs", table(["AlignDefault"], [], [row(cell(P("x"), P("y")))]), "|x\\\\ \\\\ y|"),
    ("cell list", table(["AlignDefault"], [], [row(cell(T("BulletList", [[Pl("a")], [Pl("b")]])))]),
     "|* a\\\\ * b|"),
    ("caption", table(["AlignDefault"], [], [row(cell(Pl("a")))], [P("cap"), code("c"), P("two")]),
     "cap\\\\\n''%%c%%''\\\\\ntwo\n|a|"),
    ("empty column", table(["AlignDefault"] * 3, [], [row(cell(Pl("x")), cell(), cell(Pl("y")))]), "|x| |y|"),
    ("cell separators stay text", table(["AlignDefault"], [], [row(cell(Pl("a|b^c")))]), "|a%%|%%b%%^%%c|"),
]


@pytest.mark.parametrize("name,block,expected", TABLES, ids=lambda v: v if isinstance(v, str) else "")
def test_tables(name, block, expected):
    assert write(block) == expected


# Soft breaks with wrap mode preserve: line feeds where a new line keeps its
# place (paragraphs, quote lines with their prefix), spaces where it would
# end a list item or definition, "\\ " in cells and captions.
PRESERVE = [
    ("paragraph", P([S("a"), SOFT, S("b")]), "a\nb"),
    ("quote", T("BlockQuote", [P([S("a"), SOFT, S("b")])]), "> a\n> b"),
    ("nested quote", T("BlockQuote", [T("BlockQuote", [P([S("a"), SOFT, S("b")])])]), ">> a\n>> b"),
    ("list item", T("BulletList", [[Pl([S("a"), SOFT, S("b")])]]), "  * a b"),
    ("definition", T("DefinitionList", [[[S("t"), SOFT, S("u")], [[Pl([S("a"), SOFT, S("b")])]]]]), "  * **t u** a b"),
    ("cell", table(["AlignDefault"], [], [row(cell(Pl([S("a"), SOFT, S("b")])))]), "|a\\\\ b|"),
    ("private-use text stays", P([S("a\ue000b")]), "a\ue000b"),
]


@pytest.mark.parametrize("name,block,expected", PRESERVE, ids=lambda v: v if isinstance(v, str) else "")
def test_soft_breaks_with_preserve(name, block, expected):
    assert write(block, wrap="preserve") == expected
    if name != "private-use text stays":
        assert "\n" not in write(block, wrap="none").replace("\n>", "")


# Each text holds something the wiki would read as markup; written, it
# stays text.
ESCAPES = [
    ("[[x]]", "%%[[%%x%%]]%%"), ("{{x}}", "%%{{%%x%%}}%%"), ("((x))", "%%((%%x%%))%%"), ("''x''", "%%''%%x%%''%%"),
    ("a%%b", "a<nowiki>%%</nowiki>b"), ("a\\\\", "a%%\\\\%%"), ("~~NOTOC~~", "%%~~%%NOTOC%%~~%%"),
    ("<html>", "%%<%%html>"), ("<a@b.org>", "%%<%%a@b.org>"), ("</code>", "%%<%%/code>"),
    ("^a", "%%^%%a"), ("|a", "%%|%%a"), (">a", "%%>%%a"), ("==a==", "%%==%%a=="), ("----", "%%----%%"),
    ("a\\", "a%%\\%%"), ("&amp;", "%%&%%amp;"), ("&#38;", "%%&%%#38;"), ("a & b;", "a & b;"),
    ("a^b|c>d", "a^b|c>d"), ("-a", "-a"), ("=a", "=a"),
]


@pytest.mark.parametrize("text,expected", ESCAPES)
def test_text_stays_text(text, expected):
    assert write(Pl([S(text)])) == expected


def test_line_start_markers_after_a_line_break():
    assert write(Pl([S("a"), T("LineBreak"), S(">b")])) == "a\\\\\n%%>%%b"
    assert write(P([S("a"), SOFT, S("^b")]), wrap="preserve") == "a\n%%^%%b"


CODE = [
    ("holds </code>", code("a</code>b"), "<file>\na</code>b\n</file>"),
    ("holds both closers", code("a</code>b</file>c"),
     "<file>\na</code>b</file\n</file>\n<code>\n>c\n</code>"),
    ("class cannot break the tag", code("x", "a>b"), "<code>\nx\n</code>"),
    ("inline with %%", Pl([T("Code", [["", [], []], "a%%b"])]), "''<nowiki>a%%b</nowiki>''"),
    ("inline ending in %", Pl([T("Code", [["", [], []], "5%"])]), "''<nowiki>5%</nowiki>''"),
    ("inline with %% and </nowiki>", Pl([T("Code", [["", [], []], "%%</nowiki>"])]),
     "''<nowiki>%</nowiki><nowiki>%</nowiki>%%</nowiki>%%''"),
    # Monospace ends at the first "''", literal runs included: apostrophes
    # in a row are split across two runs.
    ("inline with ''", Pl([T("Code", [["", [], []], "x ''' y"])]), "''%%x '%%%%'%%%%' y%%''"),
    ("inline with '' and %%", Pl([T("Code", [["", [], []], "''%%"])]),
     "''<nowiki>'</nowiki><nowiki>'%%</nowiki>''"),
]


@pytest.mark.parametrize("name,block,expected", CODE, ids=lambda v: v if isinstance(v, str) else "")
def test_code_stays_whole(name, block, expected):
    assert write(block) == expected


def test_registered_without_template():
    body = write(P("x"))
    assert convert("json", "dokuwiki", doc(P("x")), standalone=True) == body


def deep(open_, leaf, close, n):
    return ('{"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":['
            + open_ * n + leaf + close * n + "]}")


DEPTH = 1_000_000
PARA = '{"t":"Para","c":[{"t":"Str","c":"x"}]}'


@pytest.mark.parametrize("open_,leaf,close", [
    ('{"t":"BlockQuote","c":[' + PARA + ",", PARA, "]}"),
    ('{"t":"BulletList","c":[[' + PARA + ",", PARA, "]]}"),
])
def test_deep_nesting_ends_in_the_budget_error(open_, leaf, close):
    # The prefixed output grows with the square of the depth: the budget runs
    # out long before a tenth of a million levels, and a million would only
    # spend seconds writing gigabytes up to the limit.
    with pytest.raises(RuntimeError, match="far larger than the document"):
        convert("json", "dokuwiki", deep(open_, leaf, close, DEPTH // 10))


def test_deep_notes_render_in_full():
    para = '{"t":"Para","c":[' + '{"t":"Note","c":[{"t":"Para","c":[' * DEPTH + '{"t":"Str","c":"x"}' + "]}]}" * DEPTH + "]}"
    assert len(convert("json", "dokuwiki", deep("", para, "", 0))) == len("((\n))") * DEPTH + 1


def nested(level, n, leaf):
    """`leaf` inside `n` levels of `level` (a function of the block a level
    holds), as JSON text: deeper than Python's own encoder goes."""
    mark = Pl("@@")
    before, after = json.dumps(level(mark)).split(json.dumps(mark))
    return doc()[:-2] + before * n + json.dumps(leaf) + after * n + "]}"


# Tables in the cells of tables, ten thousand deep: the text grows by a few
# bytes a level and renders whole, each cell's text written (and charged)
# once rather than again at every level above it.  The wiki reads no table
# in a cell, so an inner table is its rows' text, cells parted by a bar
# written as text.
DEEP_TABLES = [
    ("beside a cell",
     lambda b: table(["AlignDefault"] * 2, [], [row(cell(b), cell(Pl("c")))]),
     lambda n: "|x" + " %%|%% c" * (n - 1) + "|c|"),
    ("with a paragraph after it",
     lambda b: table(["AlignDefault"] * 2, [], [row(cell(b, P("s")), cell(Pl("c")))]),
     lambda n: "|x\\\\ \\\\ s" + " %%|%% c\\\\ \\\\ s" * (n - 1) + "|c|"),
]


@pytest.mark.parametrize("name,level,expected", DEEP_TABLES, ids=[c[0] for c in DEEP_TABLES])
def test_deep_tables_render_whole(name, level, expected):
    for n in (1, 3, 10_000):
        assert convert("json", "dokuwiki", nested(level, n, Pl("x"))) == expected(n)


# A table in a note in a quote in a cell, ten thousand deep: every level's
# text is kept.  The wiki holds no note in a note, so an inner note's
# closing ")" is text; an inner table's text that is kept aside ends in an
# empty "%%%%" (shown as nothing), so the text after it is never cut with it.
def test_deep_notes_in_quoted_cells_keep_every_level():
    def level(b):
        return table(["AlignDefault"], [], [row(cell(T("BlockQuote", [T("Para", [S("n"), T("Note", [b])])])))])
    assert convert("json", "dokuwiki", nested(level, 1, Pl("x"))) == "|> n((x))|"
    assert convert("json", "dokuwiki", nested(level, 3, Pl("x"))) == "|> n((> n((> n((x)%%)%%)%%)%%))|"
    out = convert("json", "dokuwiki", nested(level, 10_000, Pl("x")))
    assert out.count("> n((") == 10_000 and out.count("x") == 1 and out.endswith("))|")


# Padded to the width of the table inside it, each level's eight empty rows
# would grow the text ninefold a level; an inner table is text in its cell,
# so twelve levels take a few bytes each.
def test_tables_with_empty_rows_twelve_deep_stay_small():
    inner = Pl("x" * 100)
    for _ in range(12):
        inner = table(["AlignDefault"], [], [row(cell(inner))] + [row(cell())] * 8)
    out = write(inner, P("after"))
    assert out.startswith("|" + "x" * 100) and out.endswith("|\n\nafter") and len(out) < 4000
    small = table(["AlignDefault"], [], [row(cell(Pl("ab")))] + [row(cell())] * 2)
    assert write(small) == "|ab|\n|  |\n|  |"


def test_within_the_budget_deep_quotes_render_whole():
    out = convert("json", "dokuwiki", deep('{"t":"BlockQuote","c":[', PARA, "]}", 300))
    assert out == ">" * 300 + " x"
    # The prefix is written once per line, not once per level, so a
    # million empty levels above one line stay small.
    out = convert("json", "dokuwiki", deep('{"t":"BlockQuote","c":[', PARA, "]}", DEPTH))
    assert out == ">" * DEPTH + " x"


READS = [
    # A heading is a whole line: runs of equals signs inside it are text,
    # and a line going on after the closing run is a paragraph.
    ("====== a == b ======\n", [{"t": "Header", "c": [1, ["", [], []], words("a == b")]}]),
    ("==== H ==== tail\n", [P("==== H ==== tail")]),
    # A note may hold paragraphs.
    ("a((p1\n\np2))\n", [{"t": "Para", "c": [S("a"), T("Note", [P("p1"), P("p2")])]}]),
    ("a((p1\n\np2\n", [P("a((p1"), P("p2")]),
    # Spans as the wiki reads them: nothing between two delimiters widens
    # the cell before, ":::" lengthens the cell above.
    ("|wide||\n|a|b|\n", [table(["AlignDefault", "AlignDefault"], [],
                                [row(cell(Pl("wide"), cols=2)), row(cell(Pl("a")), cell(Pl("b")))])]),
    ("|r|a|\n|:::|b|\n", [table(["AlignDefault", "AlignDefault"], [],
                                [row(cell(Pl("r"), rows=2), cell(Pl("a"))), row(cell(Pl("b")))])]),
    # Found by the generated check.  Code in an item runs over lines to its
    # closing tag, and the item goes on after it.
    ("  * a<code>\nx\n</code>b\n  * c\n",
     [T("BulletList", [[Pl("a"), code("x\n"), Pl("b")], [Pl("c")]])]),
    # An item without text holds nothing; a marker alone is an item.
    ("  * \n    * x\n  *\n", [T("BulletList", [[T("BulletList", [[Pl("x")]])], []])]),
    # A link to the start page, a link to an address, a text ending in "]".
    ("[[|a]]\n", [P([T("Link", [["", [], []], [S("a")], ["", ""]])])]),
    ("[[a@b.c|me]]\n", [P([T("Link", [["", [], []], [S("me")], ["mailto:a@b.c", ""]])])]),
    ("[[http://x.org|[x]]]\n", [P([T("Link", [["", [], []], [S("[x]")], ["http://x.org", ""]])])]),
    # A column aligns as its first cell with text shows.
    ("|   |\n|  a|\n", [table(["AlignRight"], [], [row(cell()), row(cell(Pl("a")))])]),
    # U+00A0 is text, as in the wiki.
    ("a\u00a0 b\n", [P([S("a\u00a0"), T("Space"), S("b")])]),
]


@pytest.mark.parametrize("text,expected", READS)
def test_reads_as_the_wiki_does(text, expected):
    assert json.loads(convert("dokuwiki", "json", text))["blocks"] == expected


def test_item_of_two_paragraphs_renders_in_the_wiki():
    import shutil
    import subprocess
    from test_dokuwiki_reader import RENDER
    if shutil.which("php") is None or not RENDER.exists():
        pytest.skip("php-cli or Debian's dokuwiki package is not installed")
    page = convert("markdown", "dokuwiki", "- para one\n\n  para two\n- next\n")
    shown = subprocess.run(["php", str(RENDER)], input=page.encode(), capture_output=True).stdout.decode()
    items = re.findall(r"<li[^>]*>(.*?)</li>", shown, re.S)
    assert len(items) == 2 and "para one" in items[0] and "para two" in items[0], shown
    assert "WRAP" not in shown


def test_padding_is_charged_before_it_is_made():
    page = "| " + "x" * 20000 + " |\n" + "| a |\n" * 50000
    with pytest.raises(RuntimeError, match="far larger than the document"):
        convert("dokuwiki", "dokuwiki", page)


def test_deeply_nested_divs_write():
    depth = 100_000
    doc_ = ('{"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":[' + '{"t":"Div","c":[["",[],[]],[' * depth
            + '{"t":"Para","c":[{"t":"Str","c":"x"}]}' + "]]}" * depth + "]}")
    assert convert("json", "dokuwiki", doc_).startswith("x\n")


LB = T("LineBreak")
EMPTY_DIV = T("Div", [["", [], []], []])


def DL(*items):
    return T("DefinitionList", [[[S(term)], defs] for term, defs in items])


# (name, blocks, text): the blocks of a definition or a list item are one
# line of the wiki, a forced break where a line ended, an empty line between
# two blocks; a quote's prefix opens it once, and a block that writes
# nothing leaves no break behind.
ONE_LINE = [
    ("two paragraphs", [DL(("t", [[P("a"), P("b")]]))], "  * **t** a\\\\ \\\\ b"),
    ("line break and code", [DL(("t", [[P([S("a"), LB, S("b")]), T("CodeBlock", [["", [], []], "x\ny"]), P("c")]]))],
     "  * **t** a\\\\ b<code>\nx\ny\n</code>c"),
    ("nested definition", [DL(("t", [[P("a"), DL(("u", [[P("b"), P("c")]]))]]))],
     "  * **t** a\\\\ \\\\   * **u** b\\\\ \\\\ c"),
    ("quote in definition", [DL(("t", [[P("a"), T("BlockQuote", [P("q"), P([S("r"), LB, S("s")])])]]))],
     "  * **t** a\\\\ \\\\ > q\\\\ >\\\\ > r\\\\ s"),
    ("definition in quote", [T("BlockQuote", [DL(("t", [[P("a"), P("b")]])), P("after")])],
     ">   * **t** a\\\\ \\\\ b\n>\n> after"),
    ("empty divs in quote", [T("BlockQuote", [DL(("t", [[EMPTY_DIV, P("b"), EMPTY_DIV, P("c")]]))])],
     ">   * **t** b\\\\ \\\\ c"),
    ("forced breaks at ends", [DL(("t", [[P([S("a"), LB]), P([S("b"), LB]), T("BulletList", [[Pl("i")]]), P("z")]]))],
     "  * **t** a\\\\ \\\\ \\\\ b\\\\ \n    * i\\\\ \\\\ z"),
    ("two definitions", [DL(("t", [[P("a"), P("b")], [P("c"), T("HorizontalRule")]]))],
     "  * **t** a\\\\ \\\\ b\\\\ \\\\ c\\\\ \\\\ \\\\ ----"),
    ("item of blocks", [T("BulletList", [[P("a"), P([S("b"), LB, S("c")]), T("BlockQuote", [P("q")])]])],
     "  * a\\\\ \\\\ b\\\\ c\\\\ \\\\ > q"),
    ("table in definition", [DL(("t", [[P("a"), table(["AlignDefault"], [], [row(cell(P("x"), P("y")))])]]))],
     "  * **t** a\\\\ \\\\ x\\\\ \\\\ y"),
]


@pytest.mark.parametrize("name,blocks,expected", ONE_LINE, ids=[c[0] for c in ONE_LINE])
def test_item_blocks_make_one_line(name, blocks, expected):
    assert write(*blocks) == expected


def test_deep_definitions_write_whole():
    depth = 10_000
    level = '{"t":"DefinitionList","c":[[[{"t":"Str","c":"t"}],[['
    text = deep(level, PARA, ',' + PARA + "]]]]}", depth)
    assert convert("json", "dokuwiki", text).count("**t**") == depth


# ---------------------------------------------------------------- generated

# The wiki's own nesting: a list item holds its text, code and nested lists;
# a quote holds lines and quotes; a note holds paragraphs.  Headings, rules
# and tables stand only at the top; a quote cannot hold a list or code, an
# item cannot hold a quote, and nothing holds a heading.
_ITEM = frozenset({"Plain", "Para", "LineBlock", "CodeBlock", "BulletList", "OrderedList"})
_QUOTE = frozenset({"Plain", "Para", "LineBlock", "BlockQuote"})
FLAT = docgen.Profile(
    # The wiki has no identifiers, classes or attributes (image sizes are
    # checked in LINKS), and raw text is written through as it stands.
    attributes=False, raw_formats=(),
    nesting=(("BulletList", _ITEM), ("OrderedList", _ITEM), ("BlockQuote", _QUOTE),
             ("Note", frozenset({"Plain", "Para"})))).without(
    # No syntax at all: written as their content or as text, which reads
    # back as other nodes.
    "Div", "Span", "SmallCaps", "Cite", "Figure", "DefinitionList", "Math", "Quoted",
    "RawBlock", "RawInline")
FORMATTING = ("Emph", "Strong", "Underline", "Strikeout", "Superscript", "Subscript")
A0 = ["", [], []]


def _bare_text(inlines):
    """The words of inlines shown as bare text: heading titles, link and
    image labels (the wiki shows them as written); notes are dropped."""
    out = []

    def go(nodes):
        for x in nodes:
            t, c = x["t"], x.get("c")
            if t == "Str":
                out.append(c)
            elif t in ("Space", "SoftBreak", "LineBreak"):
                out.append(" ")
            elif t == "Code":
                out.append(c[1])
            elif t in ("Link", "Image"):
                go(c[1])
            elif t != "Note" and isinstance(c, list):
                go(c)

    go(inlines)
    return _split("".join(out))


def _split(text):
    """Words and spaces; U+00A0 is a blank to our reader (not to the wiki,
    which keeps it: left alone)."""
    return [x for w in text.replace("\u00a0", " ").split() for x in (T("Space"), S(w))][1:]


def _unnest(kind, inlines):
    out = []
    for x in inlines:
        if x["t"] == kind:
            out += _unnest(kind, x["c"])
        elif x["t"] in FORMATTING:
            out.append({"t": x["t"], "c": _unnest(kind, x["c"])})
        else:
            out.append(x)
    return out


def _one_line(blocks_):
    """Blocks of one line of the wiki: paragraphs joined by a forced break
    (the writer's "\\\\ \\\\ " reads as two, and two breaks are one); lists
    of a kind in a row are one, and a block after a nested list goes on in
    that list's last item."""
    out = []
    for b in blocks_:
        if out and out[-1]["t"] == b["t"] == "BulletList":
            out[-1] = T("BulletList", out[-1]["c"] + b["c"])
        elif out and out[-1]["t"] == b["t"] == "OrderedList":
            out[-1] = T("OrderedList", [out[-1]["c"][0], out[-1]["c"][1] + b["c"][1]])
        elif b["t"] in ("BulletList", "OrderedList"):
            out.append(b)
        elif out and out[-1]["t"] in ("BulletList", "OrderedList"):
            items = out[-1]["c"] if out[-1]["t"] == "BulletList" else out[-1]["c"][1]
            items[-1] = _one_line(items[-1] + [b])
        elif b["t"] == "Para" and out and out[-1]["t"] == "Para":
            out[-1] = T("Para", out[-1]["c"] + [T("LineBreak")] + b["c"])
        else:
            out.append(b)
    return out


def _shown_columns(c):
    """Column alignments as a reader sees them in the cells' padding: a
    column without text shows none, and the default is the left."""
    rows = c[3][1] + [r for body in c[4] for r in body[2] + body[3]] + c[5][1]
    for j, spec in enumerate(c[2]):
        shown = any(len(r[1]) > j and r[1][j][4] for r in rows)
        if spec[0]["t"] == "AlignDefault" or not shown:
            spec[0] = T("AlignLeft")


def _flat_node(node):
    t, c = node["t"], node.get("c")
    if t == "Str" and "\u00a0" in c:
        return _split(c) or [T("Space")]
    if t == "Plain":
        # No tight or loose lists, no plain blocks.
        return T("Para", c)
    if t == "LineBlock":
        # Lines are forced breaks.
        return T("Para", [x for i, line in enumerate(c) for x in ([T("LineBreak")] if i else []) + line])
    if t == "CodeBlock":
        # The closing tag stands on a line of its own, so the code read ends
        # in a line feed: line feeds at the end are not compared.
        return T("CodeBlock", [["", c[0][1][:1], []], c[1].rstrip("\n")])
    if t in FORMATTING:
        # A kind of formatting does not nest in itself.
        return T(t, docgen._canonical(_unnest(t, c)))
    if t == "BlockQuote":
        # A note in a quote is one line of the quote.
        return T("BlockQuote", _one_line_notes(c))
    if t == "Table":
        # No captions: the caption is a paragraph before the table.
        c = json.loads(json.dumps(c))
        caption, c[1] = c[1][1], [None, []]
        _shown_columns(c)
        if caption:
            return [T("Para", [x for b in caption for x in b["c"]]), T("Table", c)]
        return T("Table", c)
    return node


def _flat_text(value):
    """Five levels of headings; titles and labels are bare text, taken from
    the outside in (the writer writes an image's description in a link's
    label)."""
    if isinstance(value, list):
        return [_flat_text(x) for x in value]
    if not isinstance(value, dict):
        return value
    if value.get("t") in ("Header", "Link", "Image"):
        return _flat_label(value)
    return {k: _flat_text(v) for k, v in value.items()}


def _flat_label(node):
    # A link without a label shows its target.
    t, c = node["t"], node.get("c")
    if t == "Header":
        return T("Header", [min(max(c[0], 1), 5), A0, _bare_text(c[2])])
    if t == "Link":
        # An image alone is the link's title, shown as the image.
        if len(c[1]) == 1 and c[1][0].get("t") == "Image":
            return T("Link", [A0, [_flat_label(c[1][0])], [c[2][0], ""]])
        label = _bare_text(c[1])
        url = c[2][0]
        shown = (url, url.removeprefix("mailto:"), url.removeprefix("/"))
        text = "".join(x.get("c", " ") for x in label)
        return T("Link", [A0, [] if text in shown else label, [url, ""]])
    if t == "Image":
        # One label: the title when there is one, else the description; a
        # label cannot hold "}}" (none is written), and without one the
        # reader gives the file name.
        label = _split(c[2][1]) if c[2][1] else _bare_text(c[1])
        text = "".join(x.get("c", " ") for x in label)
        if "}}" in text or text.endswith("}") or text == c[2][0]:
            label = []
        return T("Image", [A0, label, [c[2][0], ""]])
    return node


def _one_line_notes(blocks_):
    return docgen.walk(blocks_, lambda n: T("Note", _one_line(n["c"])) if n["t"] == "Note" else n)


def _flat_list(node):
    # Items are one line each (notes in them too), and numbering is the
    # wiki's own.
    if node["t"] == "Para" and not docgen._canonical(node["c"]):
        return []
    if node["t"] == "OrderedList":
        return T("OrderedList", [[1, T("DefaultStyle"), T("DefaultDelim")],
                                 [_one_line(_one_line_notes(i)) for i in node["c"][1]]])
    if node["t"] == "BulletList":
        return T("BulletList", [_one_line(_one_line_notes(i)) for i in node["c"]])
    return node


def normalise_flat(blocks_):
    """What the wiki cannot hold, on both sides of the round trip (beside
    the profile's omissions): see the comments of `_flat_node`."""
    flat = _flat_text(docgen.canonical(blocks_))
    for step in (_flat_node, _flat_list):
        flat = docgen.walk(flat, step)
    return docgen.canonical(flat)


# Read with straight quotes and dashes: the wiki's typography is a setting
# of its renderer, and the writer writes the characters as they are.
@docgen.examples(40)
@given(docgen.documents(FLAT))
def test_generated_dokuwiki_reads_back(document):
    docgen.assert_round_trip(document, "dokuwiki", "dokuwiki-smart", normalise=normalise_flat)


# The wiki's own renderer shows the forms the generated check found as the
# document has them (HTML of the rendered page, blanks squeezed).
RENDERED = [
    ("item, code, next item", [T("BulletList", [[Pl("a"), code("x")], [Pl("b")]])],
     r'<li class="level1"><div class="li"> a<pre class="code">x</pre>\s*</div>\s*</li>\s*'
     r'<li class="level1"><div class="li"> b</div>'),
    ("line break in an item", [T("BulletList", [[Pl([S("a"), T("LineBreak"), S("b")])]])],
     r'<div class="li"> a<br/> b</div>'),
    ("note in a quote", [T("BlockQuote", [P([S("a"), T("Note", [P("x"), P("y")])])])],
     r'<blockquote><div class="no">\s*a<sup>.*<div class="content">x<br/> <br/> y</div>'),
    ("note in a quote ending in a parenthesis", [T("BlockQuote", [P([T("Note", [P("2)")])])])],
     r'<div class="content">2\)</div>'),
    ("text ending in a slash before emphasis", [P([S("/a/"), T("Emph", [S("a")])])], r"/a/<em>a</em>"),
    ("text ending in a bracket before a link", [P([S("x["), T("Link", [["", [], []], [S("t")], ["u", ""]])])],
     r'x\[<a href="[^"]*id=u"[^>]*>t</a>'),
    ("mailto with formatted text", [P([T("Link", [["", [], []], [T("Emph", [S("me")])], ["mailto:a@b.org", ""]])])],
     r'<a href="mailto:[^"]*" class="mail"[^>]*>me</a>'),
    ("reference-like text", [P([S("&amp;")])], r"<p>\s*&amp;amp;\s*</p>"),
    ("code with blank ends", [P([T("Code", [["", [], []], " x "])])], r"<code> x </code>"),
    ("header 6", [T("Header", [6, ["", [], []], words("T")])], r"<h5[^>]*>T</h5>"),
]


@pytest.mark.parametrize("name,blocks,shown", RENDERED, ids=[r[0] for r in RENDERED])
def test_found_forms_render_in_the_wiki(name, blocks, shown):
    import shutil
    import subprocess
    from test_dokuwiki_reader import RENDER
    if shutil.which("php") is None or not RENDER.exists():
        pytest.skip("php-cli or Debian's dokuwiki package is not installed")
    page = write(*blocks)
    html = subprocess.run(["php", str(RENDER)], input=page.encode(), capture_output=True).stdout.decode()
    assert re.search(shown, re.sub(r"\s+", " ", html), re.S), (page, html)
