"""reStructuredText that a user meets: what the writer writes passes
docutils (no message of level ERROR or above) and reads back as written,
and the reader keeps what docutils keeps.  A table of cases for the faults
found so far, then random documents from the shared generator."""

import io
import json
import re

import pytest
from hypothesis import Phase, given, settings

import docgen
from _ffi_wrapper import convert

docutils_core = pytest.importorskip("docutils.core")
from docutils import nodes  # noqa: E402

A0 = ["", [], []]
SP = {"t": "Space"}
LB = {"t": "LineBreak"}
NBSP = "\u00a0"


def S(t):
    return {"t": "Str", "c": t}


def tag(t, c=None):
    return {"t": t} if c is None else {"t": t, "c": c}


def words(text):
    out = []
    for i, w in enumerate(text.split(" ")):
        if i:
            out.append(SP)
        out.append(S(w))
    return out


def P(*inl):
    return tag("Para", list(inl))


def Pl(*inl):
    return tag("Plain", list(inl))


def div(classes, *blocks, ident="", kvs=()):
    return tag("Div", [[ident, list(classes), [list(p) for p in kvs]], list(blocks)])


def code(text, classes=()):
    return tag("CodeBlock", [["", list(classes), []], text])


def math(tex, display=False):
    return tag("Math", [tag("DisplayMath" if display else "InlineMath"), tex])


def image(inlines, url):
    return tag("Image", [A0, list(inlines), [url, ""]])


def link(inlines, url):
    return tag("Link", [A0, list(inlines), [url, ""]])


def doc(*blocks):
    return docgen.doc_json(list(blocks))


def write(*blocks, **options):
    return convert("json", "rst", doc(*blocks), **options)


def read(text):
    return json.loads(convert("rst", "json", text))["blocks"]


def problems(text):
    """docutils' messages of level ERROR and above on the text."""
    tree = docutils_core.publish_doctree(text, settings_overrides={
        "report_level": 1, "halt_level": 5, "warning_stream": io.StringIO(),
        "file_insertion_enabled": False, "raw_enabled": True, "syntax_highlight": "none",
        "doctitle_xform": False, "docinfo_xform": False, "sectsubtitle_xform": False})
    return [m.astext() for m in tree.findall(nodes.system_message) if m["level"] >= 3]


# ---------------------------------------------------------------- writing

# A document in, the exact text out; docutils accepts every one.
WRITTEN = [
    # Inline markup does not nest: a literal or a formula inside a span is
    # its text.
    ([P(*words("See"), SP, link([tag("Code", [A0, "import()"])], "https://x.org/imp"), S("."))],
     "See `import() <https://x.org/imp>`__."),
    ([P(tag("Strong", [tag("Code", [A0, "c"])]))], "**c**"),
    ([P(tag("Emph", [math("x")]))], "*x*"),
    ([P(tag("Emph", [tag("Code", [A0, "*p*"])]))], "*\\*p\\**"),
    # A Div made from a directive without content is that directive again.
    ([div(["contents"]), div(["sectnum"])], ".. contents::\n\n.. sectnum::"),
    ([div(["contents"], P(*words("On this page")), kvs=[("depth", "2"), ("local", "")])],
     ".. contents:: On this page\n   :depth: 2\n   :local:"),
    # Other Divs with nothing inside are comments: a directive that needs
    # content and has none is an error.
    ([div(["note"], div(["title"], P(S("Note"))))], "..\n   .. note::"),
    ([div(["x"], ident="d")], "..\n   .. container:: x\n      :name: d"),
    # The generic admonition's title is its argument.
    ([div(["admonition"], P(*words("Be careful")), P(S("body")))],
     ".. admonition:: Be careful\n\n   body"),
    # An item's first block starts on the marker line.
    ([tag("OrderedList", [[1, tag("DefaultStyle"), tag("DefaultDelim")],
                          [[tag("BulletList", [[Pl(S("x"))]])]]])], "#. - x"),
    ([tag("BulletList", [[code("x", ["py"])]])], "- .. code:: py\n\n     x"),
    ([tag("BulletList", [[tag("DefinitionList", [[[S("t")], [[Pl(S("d"))]]]])]])], "- t\n     d"),
    # Each quote after a list is set off from what comes before it.
    ([tag("BulletList", [[Pl(S("x"))]]), tag("BlockQuote", [P(S("q1"))]),
      tag("BlockQuote", [P(S("q2"))])],
     "- x\n\n..\n\n   q1\n\n..\n\n   q2"),
    # Forms docutils accepts for what it cannot take as it stands.
    ([tag("BlockQuote", [tag("Header", [1, A0, []]), P(S("q"))])], "   q"),
    ([tag("Figure", [A0, [None, [Pl(S("cap"))]], [Pl(S("no"), SP, S("image"))]])], "cap"),
    ([code("", ["python"])], "..\n   .. code:: python"),
    ([code("x", ["a b"])], ".. code:: a\n   :class: b\n\n   x"),
    ([tag("DefinitionList", [[[S("a"), LB, S("b")], [[Pl(S("d"))]]]])], "a b\n   d"),
    ([tag("DefinitionList", [[[SP, S("t")], [[Pl(S("d"))]]]])], "t\n   d"),
    ([tag("Figure", [A0, [None, [tag("BulletList", [[Pl(S("l"))]])]],
                     [Pl(image([S("i")], "i.png"))]])],
     ".. figure:: i.png\n   :alt: i\n\n   ..\n\n   - l"),
    # No escaped space before a formula's directive: it would be a
    # backslash at the end of the paragraph.
    ([P(S("a"), math("x", True))], "a\n\n.. math:: x"),
    # Found by the generator: ".." alone is a comment, not a title over
    # "::"; a paragraph with line breaks is set off from a Plain before it.
    ([code("")], "..\n   ::"),
    ([Pl(S("a")), P(S("b"), LB, S("c"))], "a\n\n| b\n| c"),
    # A line of escaped backslashes would underline the line before it.
    ([Pl(S("\u00e9"), LB, S("\\"))], "\u00e9\n\\ \\\\"),
    ([tag("Figure", [A0, [None, [Pl(S("a"), LB, S("b"))]], [Pl(image([S("i")], "i.png"))]])],
     ".. figure:: i.png\n   :alt: i\n\n   ..\n\n   a\n   b"),
    # A quote right inside a quote.
    ([tag("BlockQuote", [tag("BlockQuote", [P(S("q"))])])], "   ..\n\n      q"),
    # Stars next to stars are escaped, each of them.
    ([P(tag("Emph", [S("x"), SP, S("\u6f22**")]))], "*x \u6f22\\*\\**"),
    # Found by the generated read-back.  A backquote in the literal role is
    # escaped, so it never ends the role.
    ([P(tag("Code", [A0, "`"]))], ":literal:`\\``"),
    ([P(tag("Code", [A0, "a`b"]))], ":literal:`a\\`b`"),
    # A note reference brings one blank, none at a line's start, and is
    # written after the span it stands in.
    ([P(S("a"), SP, tag("Note", [P(S("n"))]))], "a [1]_\n\n.. [1]\n   n"),
    ([tag("BulletList", [[P(tag("Note", [P(S("n"))])), P(S("x"))]])],
     "- [1]_\n\n  x\n\n.. [1]\n   n"),
    ([P(tag("Emph", [S("a"), tag("Note", [P(S("n"))])]))], "*a* [1]_\n\n.. [1]\n   n"),
    # A quote first in a note's body is set off, or it would set the
    # body's indentation.
    ([P(S("a"), tag("Note", [tag("BlockQuote", [P(S("q"))])]))],
     "a [1]_\n\n.. [1]\n   ..\n\n      q"),
    # Inside a role a link is its text; a role keeps no blank or break at
    # its ends.
    ([P(tag("Superscript", [link([S("a")], "http://x.org/")]))], ":sup:`a`"),
    ([P(tag("Superscript", [S("o"), LB, tag("RawInline", ["html", "<b>"])]), S("x"))],
     ":sup:`o` x"),
    # A formula in a Plain is a directive, as in a paragraph.
    ([tag("BulletList", [[Pl(math("x", True))]])], "- .. math:: x"),
    # Two lists of a kind in a row, or a definition's two bodies that
    # are lists, are kept apart.
    ([tag("BulletList", [[Pl(S("a"))]]), tag("BulletList", [[Pl(S("b"))]])], "- a\n\n..\n\n- b"),
    ([tag("DefinitionList", [[[S("t")], [[tag("BulletList", [[Pl(S("a"))]])],
                                          [tag("BulletList", [[Pl(S("b"))]])]]]])],
     "t\n   - a\n\n   ..\n\n   - b"),
    # Markup around nothing visible writes nothing.
    ([P(S("a"), SP, tag("Emph", [tag("RawInline", ["html", "<b>"])]))], "a"),
    # Text that would be a standalone URI or an e-mail address.
    ([P(S("http://x.org"), SP, S("a@b"))], "http\\://x.org a\\@b"),
    # A line break inside a span, a quotation or small caps breaks the
    # line block's line; inside a line block's line it is a blank.
    ([P(tag("Span", [A0, [S("a"), LB, S("b")]]))], "| a\n| b"),
    ([P(tag("SmallCaps", [S("a"), LB, S("b")]))], "| a\n| b"),
    ([P(tag("Quoted", [tag("DoubleQuote"), [S("a"), LB, S("b")]]), LB, S("c"))],
     "| \u201ca\n| b\u201d\n| c"),
    ([tag("LineBlock", [[S("a"), LB, S("b")]])], "| a b"),
    # After a link that splits emphasis a break is a blank.
    ([P(tag("Emph", [link([S("a")], "http://x.org/"), LB, S("b")]))],
     "`a <http://x.org/>`__ *b*"),
    # A term with no text is an escaped blank; a paragraph of no-break
    # spaces would be a blank line.
    # A term without text: two escaped blanks, which no reader takes for a
    # title's adornment.
    ([tag("DefinitionList", [[[tag("RawInline", ["html", "<b>"])], [[Pl(S("d"))]]]])], "\\ \\ \n   d"),
    ([tag("DefinitionList", [[[S("\u00a0")], [[Pl(S("d"))]]]])], "\u00a0\\ \n   d"),
    ([P(S("a")), P(S(NBSP)), P(S("b"))], "a\n\nb"),
    # A line of nothing but no-break spaces between two breaks would end
    # the paragraph: the two breaks are one.
    ([tag("BlockQuote", [Pl(S("foo"), LB, S(NBSP), LB, S("b"))])], "   foo\n   b"),
    # Empty code after text is a comment, parted from the text by a blank
    # line (joined to it, the comment's marker was the text's last word).
    ([tag("BulletList", [[Pl(S("a")), tag("CodeBlock", [A0, ""])]])], "- a\n\n  ..\n     ::"),
    # A term without a definition is a paragraph: a blank line parts it
    # from the next term.
    ([tag("DefinitionList", [[[S("a")], []], [[S("b")], [[Pl(S("d"))]]]])], "a\n\nb\n   d"),
    # A backslash would escape the substitution's closing bar.
    ([P(image([S("\\")], "i.png"))], "|image1|\n\n.. |image1| image:: i.png\n   :alt: \\"),
    # The blank between two links in a link's text stays.
    ([P(link([link([S("a")], "http://a.org/"), SP, link([S("b")], "http://b.org/")],
             "http://c.org/"))], "`a <http://a.org/>`__ `b <http://b.org/>`__"),
    # Where raw text is left out, no escaped blank is left before a line's
    # end (it would join the lines), and no blank before an item's text.
    ([Pl(tag("Code", [A0, "x"]), tag("RawInline", ["html", "<b>"]), tag("SoftBreak"),
         tag("Code", [A0, "y"]))], "``x`` ``y``"),
    ([tag("OrderedList", [[1, tag("DefaultStyle"), tag("DefaultDelim")],
                          [[Pl(tag("RawInline", ["html", "<b>"]), SP, math("x"))]]])],
     "#. :math:`x`"),
    # Beside quotation marks and other punctuation beyond ASCII markup may
    # start, so the stars are escaped.
    ([P(S("\u201c*a*\u201d"))], "\u201c\\*a\\*\u201d"),
    # Found at 2,000 generated documents.  Inside emphasis every star is
    # escaped: a lone one would end it.
    ([P(tag("Emph", [S("x1*a*")]))], "*x1\\*a\\**"),
    ([P(tag("Strong", [S("a*b")]))], "**a\\*b**"),
    # A no-break space at the edge of markup stands outside it.
    ([P(tag("Emph", [S("a" + NBSP)]), S("b"))], "*a*" + NBSP + "b"),
    ([P(S("x"), tag("Underline", [S(NBSP + "a")]))], "x" + NBSP + "*a*"),
    ([P(tag("Strikeout", [S("a" + NBSP)]), S("b"))], "[STRIKEOUT:a]" + NBSP + "b"),
    # Line breaks around nothing visible write nothing.
    ([P(S("a")), P(LB), P(S(NBSP), LB, S(NBSP)), P(S("b"))], "a\n\nb"),
    # Under one or two columns "::" would underline a title.
    ([tag("BulletList", [[Pl(S("ok")), code("x = 1")]])], "- ok\n\n  ::\n\n     x = 1"),
    # "--" and a hyphen start an option.
    ([P(S("---"), tag("Code", [A0, "*"]))], "\\---``*``"),
    # A tab in code is the spaces it stands for: indented, it would reach
    # another stop.
    ([tag("BlockQuote", [code("  a\n\tb")])], "   ::\n\n        a\n              b"),
]


@pytest.mark.parametrize("blocks,expected", WRITTEN)
def test_written_text(blocks, expected):
    out = write(*blocks)
    assert out == expected
    assert problems(out) == [], out


def test_grid_cells_are_measured_as_they_are_drawn():
    # The image is named once, in the measure as in the output, so the
    # content line is as wide as the border.
    cell = [A0, tag("AlignDefault"), 1, 1,
            [Pl(tag("Code", [A0, "a " + "c" * 60]), image([S("abcdefgh")], "i.png"))]]
    table = tag("Table", [A0, [None, []], [[tag("AlignDefault"), tag("ColWidthDefault")]],
                          [A0, []], [[A0, 0, [], [[A0, [cell]]]]], [A0, []]])
    out = write(table)
    grid = out.split("\n\n")[0].split("\n")
    assert len({len(line) for line in grid}) == 1, out
    assert "|abcdefgh|" in out
    assert problems(out) == [], out


# ---------------------------------------------------------------- reading

# rst in, the document the reader makes (as docutils reads it).
READ = [
    # An empty comment followed by a blank line holds nothing.
    ("para\n\n..\n\n   quote", [P(S("para")), tag("BlockQuote", [P(S("quote"))])]),
    ("- item\n\n..\n\n   quote",
     [tag("BulletList", [[Pl(S("item"))]]), tag("BlockQuote", [P(S("quote"))])]),
    ("- ..\n\n     q", [tag("BulletList", [[tag("BlockQuote", [P(S("q"))])]])]),
    # A comment with text after the dots still holds its indented lines.
    ("..\n   gone\n\nkept", [P(S("kept"))]),
    # A colon before a backquote starts a role, not a field name's end.
    (":strong:`Warning`: do not do this.",
     [P(tag("Strong", [S("Warning")]), S(":"), SP, *words("do not do this."))]),
    (":a\\: b: c", [tag("DefinitionList", [[[S("a:"), SP, S("b")], [[Pl(S("c"))]]]])]),
    # The line-block directive: no empty first line, indentation kept.
    (".. line-block::\n\n   a\n      b", [tag("LineBlock", [[S("a")], [S(NBSP * 3 + "b")]])]),
    # A reference without text shows its URI.
    ("`<http://a.org>`_", [P(link([S("http://a.org")], "http://a.org"))]),
    # Escaped white space at the end of a paragraph is no backslash.
    ("a\\ \n\n.. math:: x", [P(S("a")), P(math("x", True))]),
    ("..\n   ::\n\nx", [P(S("x"))]),
    # Inside a word "``" starts no literal, as in docutils.
    ("\u6f22``a!=\\ ``x``", [P(S("\u6f22``a!="), tag("Code", [A0, "x"]))]),
    # Footnotes and substitutions defined inside a directive's content.
    (".. note::\n\n   see [1]_ |s|\n\n   .. [1] body\n   .. |s| replace:: sub",
     [div(["note"], div(["title"], P(S("Note"))),
          P(S("see"), tag("Note", [P(S("body"))]), SP, S("sub")))]),
    # Found by the generated read-back.  An escaped backquote does not end
    # a role.
    (":sup:`\\``", [P(tag("Superscript", [S("`")]))]),
    # Markup may start after a quotation mark beyond ASCII.
    ("\u201c[1]_\u201d a\n\n.. [1] x",
     [P(S("\u201c"), tag("Note", [P(S("x"))]), S("\u201d"), SP, S("a"))]),
    # An enumerated item is no term; an indented "::" is no underline.
    ("a. x\n   y", [tag("OrderedList", [[1, tag("LowerAlpha"), tag("Period")],
                                         [[Pl(S("x"), tag("SoftBreak"), S("y"))]]])]),
    ("a\n   ::\n\n      x", [tag("DefinitionList", [[[S("a")], [[code("x")]]]])]),
    # A line-block line is no term either, and an indented line continues
    # it whatever it starts with.
    ("| a\n  b", [tag("LineBlock", [[S("a"), SP, S("b")]])]),
    ("| a\n  |b|\n\n.. |b| image:: i.png",
     [tag("LineBlock", [[S("a"), SP, tag("Image", [A0, [S("b")], ["i.png", ""]])]])]),
    # A literal block's first line may be indented further than the rest.
    ("::\n\n     a\n   b", [code("  a\nb")]),
    # A line-block line is no title, even over a line of its own kind.
    ("|\n|", [tag("LineBlock", [[], []])]),
    ("| a\n|", [tag("LineBlock", [[S("a")], []])]),
    # Footnote and citation labels are simple names: any other text in
    # brackets is text.
    ("[ [1]_\n\n.. [1] n", [P(S("["), tag("Note", [P(S("n"))]))]),
    ("[a b]_", [P(S("[a"), SP, S("b]_"))]),
    ("[a.b]_", [P(tag("Link", [["", ["citation"], []], [S("[a.b]")], ["#a.b", ""]]))]),
    # A substituted image with a target is a link, as the directive's is.
    ("|i|\n\n.. |i| image:: a.png\n   :target: https://x.org/a?b=c",
     [P(link([tag("Image", [A0, [S("i")], ["a.png", ""]])], "https://x.org/a?b=c"))]),
]


@pytest.mark.parametrize("text,expected", READ)
def test_read_document(text, expected):
    assert docgen.canonical(read(text)) == docgen.canonical(expected)


def test_a_role_at_the_start_of_an_item_is_no_field():
    blocks = read("* :command:`list` learned new sub-commands:")
    assert [b["t"] for b in blocks] == ["BulletList"]
    assert blocks[0]["c"][0][0]["t"] == "Plain"


# rst in, rst out: the text written back, which docutils accepts.
KEPT = [
    (".. contents::\n\n.. sectnum::", ".. contents::\n\n.. sectnum::"),
    (".. admonition:: Be careful\n\n   body", ".. admonition:: Be careful\n\n   body"),
    (":strong:`Warning`: do not do this.", "**Warning**: do not do this."),
    ("* :command:`list` learned new sub-commands:", "- ``list`` learned new sub-commands:"),
    ("para\n\n..\n\n   quote", "para\n\n   quote"),
    ("- item\n\n..\n\n   quote", "- item\n\n..\n\n   quote"),
    (".. note::\n\n   see [1]_\n\n   .. [1] body", ".. note::\n\n   see [1]_\n\n.. [1]\n   body"),
]


@pytest.mark.parametrize("text,expected", KEPT)
def test_rst_written_back(text, expected):
    out = convert("rst", "rst", text)
    assert out == expected
    assert problems(out) == []


# Documents that went wrong through rst, read back after writing.
READ_BACK = [
    [tag("OrderedList", [[1, tag("DefaultStyle"), tag("DefaultDelim")],
                         [[tag("BulletList", [[Pl(S("x"))]])]]])],
    [tag("BulletList", [[Pl(S("x"))]]), tag("BlockQuote", [P(S("q1"))]),
     tag("BlockQuote", [P(S("q2"))])],
    [P(S("a"), math("x", True))],
    [tag("BulletList", [[tag("BlockQuote", [P(S("q"))])], [tag("Div", [["", ["c"], []], [P(S("d"))]])]])],
    # Found by the generated check.  A definition whose first block is a
    # directive, a literal or a list.
    [tag("DefinitionList", [[[S("t")], [[code("x")]]]]), P(S("p"))],
    [tag("DefinitionList", [[[S("t")], [[div(["note"], P(S("n")))]]]])],
    [tag("DefinitionList", [[[S("w")], [[tag("RawBlock", ["html", "<hr>"])]]]]),
     tag("OrderedList", [[1, tag("LowerAlpha"), tag("Period")], [[Pl(S("a"), LB, S("b"))]]])],
    # A heading's links, strikeout and notes; a rubric's image.
    [tag("Header", [1, A0, [tag("Strikeout", [S("a")]), SP, link([S("b")], "http://x.org/"),
                            tag("Note", [P(S("n"))])]])],
    [tag("BlockQuote", [tag("Header", [5, A0, [tag("Underline", [link([S("C")], "http://x.org/")])]])])],
    [tag("Div", [A0, [tag("Header", [1, A0, [image([S("I"), SP, S("\u6f22")], "i.png")]])]])],
    # A figure beside a rubric, and a caption holding a note.
    [tag("Div", [A0, [tag("Header", [2, A0, [S("r")]]),
                      tag("Figure", [A0, [None, [Pl(S("cap"))]], [Pl(image([S("i")], "a.png"))]])]])],
    [tag("Figure", [A0, [None, [Pl(S("c"), tag("Note", [P(S("n"))]))]], [Pl(image([S("i")], "a.png"))]])],
    # Roman numerals that are single letters, and lists that would join.
    [tag("OrderedList", [[10, tag("UpperRoman"), tag("Period")], [[Pl(S("a"))], [Pl(S("b"))]]])],
    [tag("BlockQuote", [tag("BulletList", [[P(math("x", True))]]), tag("BulletList", [[P(S("w"))]])])],
    # Found at 2,000 generated documents.  A rubric's image without a
    # description, its break before a note; markup ending in a break
    # before raw text; a formula in a term without a definition.
    [tag("DefinitionList", [[[S("t")], [[tag("Header", [6, A0, [image([], "b c.jpg")]])]]]])],
    [tag("BulletList", [[tag("Header", [5, A0, [S("foo"), LB, tag("Note", [P(S("n"))])]])]])],
    [P(tag("Underline", [tag("Subscript", [S("ok"), LB, tag("RawInline", ["html", "<b>"])])]), S("a"))],
    [tag("DefinitionList", [[[math("a", True)], []]])],
    # A rubric's image is its description's plain text: struck out, an
    # image in it, raw text before it.
    [div([], tag("Header", [1, A0, [image([tag("Strikeout", [S("Bar")])], "b.jpg")]]))],
    [div([], tag("Header", [3, A0, [image([image([S("I")], "a.png")], "b.jpg")]]))],
    [tag("BulletList", [[tag("Header", [1, A0, [tag("SmallCaps", [image([S("\u00e9!=")], "b.jpg")])]])]])],
    [tag("BulletList", [[tag("Header", [5, A0, [S("Bar"), image([tag("RawInline", ["html", "<br>"]), SP,
                                                                  S("foo")], "b.jpg")]])]])],
    # Quotations with breaks in a term, or at their ends around a formula.
    [tag("DefinitionList", [[[tag("Quoted", [tag("SingleQuote"), [S("a"), LB, tag("Code", [A0, "x"])]])],
                             []]])],
    [P(tag("Quoted", [tag("DoubleQuote"), [math("a+b", True), tag("SoftBreak"),
                                           tag("RawInline", ["html", "</i>"])]]), tag("Code", [A0, "*"]))],
    [Pl(tag("Quoted", [tag("DoubleQuote"), [tag("RawInline", ["html", "<br>"]), LB, math("x^2"),
                                            math("x", True)]]))],
    # Blanks, also before raw text left out, at the ends of markup.
    [P(tag("Underline", [tag("Superscript", [S("a ")]), S("word")]))],
    [P(image([S("x"), SP, tag("RawInline", ["html", "<br>"]), link([], "http://x.org/(p)")], "b.jpg"))],
    [tag("DefinitionList", [[[tag("SmallCaps", [tag("Strikeout", [S("a"), SP, tag("RawInline", ["html", "x"])])]),
                              S("*)")], []]])],
    [P(image([S("x"), SP, tag("Strikeout", []), link([], "http://x.org/(p)")], "b.jpg"))],
    # Line breaks beside raw text left out: around nothing they write
    # nothing; inside a span or citation each still breaks the line.
    [P(tag("RawInline", ["html", "<b>"]), LB, tag("RawInline", ["html", "</i>"]))],
    [P(tag("Span", [A0, [S("-"), LB, tag("RawInline", ["html", "<br>"])]]), LB, S("b"))],
    [P(S("a"), LB, tag("Cite", [[], [tag("RawInline", ["html", "<br>"]), LB, S("}")]]))],
    # A quotation mark goes on strong text, past the blank at its end.
    [P(tag("Quoted", [tag("DoubleQuote"), [tag("Strong", [math("a+b", True), tag("SoftBreak"),
                                                          tag("RawInline", ["html", "</i>"])])]]),
       LB, tag("Code", [A0, "*"]))],
    # A quotation opening with a no-break space and a blank, struck out.
    [P(tag("Strikeout", [tag("Quoted", [tag("SingleQuote"), [S(NBSP), SP, math("{x}")]])]))],
    # A break at the end of strong text is a blank, outside it too.
    [P(S("x1--"), LB, tag("Strong", [S("\u6f22x;;"), LB, tag("RawInline", ["html", "<b>"])]))],
    # An image that is a link's only content, written with a target.
    [tag("DefinitionList", [[[link([image([], "a.png")], "https://x.org/a?b=c")], []]])],
]


@pytest.mark.parametrize("blocks", READ_BACK)
def test_read_back(blocks):
    expected, got, text = docgen.round_trip(doc(*blocks), "rst", normalise=normalise)
    assert got == expected, text
    assert problems(text) == [], text


# ---------------------------------------------------------------- generated

CONTAINERS = ("Emph", "Strong", "Superscript", "Subscript")
ADMONITIONS = ("attention", "caution", "danger", "error", "hint", "important", "note", "tip",
               "warning")


def flat(inlines):
    """Inline markup flattened to its words, as inside another span."""
    out = []
    for x in inlines:
        t = x["t"]
        if t == "Str":
            out += blanks(x["c"])
        elif t in ("Space", "SoftBreak", "LineBreak"):
            out.append(SP)
        elif t in ("Code", "Math"):
            for k, w in enumerate(x["c"][1].split()):
                out += [SP, S(w)] if k else [S(w)]
        elif t == "Quoted":
            out += quoted(x["c"][0]["t"], flat(x["c"][1]), x["c"][1])
        elif t == "Image" and re.fullmatch(r"image\d+", single_word(x["c"][1])):
            # An image without a description is named "image1" and so on
            # by the writer, and its name is its description when read.
            continue
        elif t in ("Link", "Image", "Span"):
            out += flat(x["c"][1])
        elif t == "Cite":
            out += flat(x["c"][1])
        elif t in ("Note", "RawInline"):
            continue
        elif t in ("Superscript", "Subscript"):
            # A role's blanks stand outside it.
            inner = flat(x["c"])
            core = strip(inner)
            if core and inner[0] == SP and out and out[-1] != SP:
                out.append(SP)
            out += core
            if core and inner[-1] == SP:
                out.append(SP)
        else:
            out += flat(x["c"])
    return out


def plain_text(inlines):
    """The writer's plain text of inlines, as it names an image."""
    out = []
    for x in inlines:
        t, c = x["t"], x.get("c")
        if t == "Str":
            out.append(c)
        elif t in ("Code", "Math"):
            out.append(c[1])
        elif t in BREAKS:
            out.append(" ")
        elif t in ("Emph", "Underline", "Strong", "Strikeout", "Superscript", "Subscript",
                   "SmallCaps"):
            out.append(plain_text(c))
        elif t in ("Quoted", "Cite", "Span", "Link", "Image"):
            out.append(plain_text(c[1]))
    return "".join(out)


def single_word(inlines):
    """The text of a lone Str, or nothing."""
    return "".join(x["c"] for x in inlines if x["t"] == "Str") if len(inlines) == 1 else ""


def blanks(text):
    """A text as words and blanks: a no-break space is white space to
    docutils beside markup and at the ends of lines, headings and terms."""
    out = []
    for w in re.split("([ \u00a0]+)", text):
        if not w:
            continue
        if w.strip(" \u00a0"):
            out.append(S(w))
        elif not out or out[-1] != SP:
            out.append(SP)
    return out


def quoted(kind, inner, raw):
    """Quotation marks on the words, with blanks at the ends outside (a
    no-break space inside a word stays where it is)."""
    q = "\u201c\u201d" if kind == "DoubleQuote" else "\u2018\u2019"
    inner = [SP if y["t"] == "LineBreak" else y for y in inner]
    if not strip(inner):
        return [S(q[0])] + inner[:1] + [S(q[1])]
    def edge_blank(inlines, end):
        # Whether the first (last) thing written is a blank, not a
        # no-break space at the edge of a word.
        shown = [x for x in inlines if x["t"] not in ("RawInline", "Note")]
        if not shown:
            return True
        x = shown[end]
        if x["t"] in ("Space", "SoftBreak", "LineBreak"):
            return True
        if x["t"] == "Str":
            return not x["c"].strip(NBSP + " ")
        if x["t"] in ("Emph", "Underline", "Strong", "Strikeout", "Superscript", "Subscript",
                      "SmallCaps"):
            return edge_blank(x["c"], end)
        if x["t"] in ("Span", "Cite", "Quoted", "Link"):
            return edge_blank(x["c"][1], end)
        return False
    lead = inner[0] == SP and edge_blank(raw, 0)
    trail = inner[-1] == SP and edge_blank(raw, -1)
    core = list(inner)
    while lead and core and core[0] == SP:
        core.pop(0)
    while trail and core and core[-1] == SP:
        core.pop()
    return [SP] * lead + [S(q[0])] + core + [S(q[1])] + [SP] * trail


def split_span(kind, content, splits, url=None):
    """A span split at the inlines the writer puts outside it."""
    out, run = [], []

    def blank(x):
        return x == SP or (x["t"] == "Str" and not x["c"].strip(NBSP))

    def flush():
        words = flat(run)
        run.clear()
        # Blanks and no-break spaces at a span's ends stand outside it; a
        # role drops them, leaving a blank.
        lead, trail = [], []
        while words and blank(words[0]):
            lead.append(words.pop(0))
        while words and blank(words[-1]):
            trail.insert(0, words.pop())
        if kind in ("Superscript", "Subscript"):
            lead, trail = [SP] * bool(lead), [SP] * bool(trail)
        out.extend(lead)
        if words and kind == "Link":
            out.append({"t": "Link", "c": [A0, words, [url, ""]]})
        elif words and kind == "Image":
            out.append({"t": "Image", "c": [A0, [], [url, ""]]})
        elif words:
            out.append({"t": kind, "c": words})
        out.extend(trail)

    for x in content:
        if x["t"] in splits:
            flush()
            out.extend(norm_inline(x))
        else:
            run.append(x)
    flush()
    return out


def norm_inline(x):
    t, c = x["t"], x.get("c")
    if t == "Str":
        return blanks(c)
    if t == "Underline":
        t = "Emph"
    if t in ("Emph", "Strong"):
        return split_span(t, c, ("Link", "Note") + (("Strong",) if t == "Emph" else ()))
    if t in ("Superscript", "Subscript"):
        return split_span(t, c, ("Note",))
    if t in ("SmallCaps", "Span", "Cite"):
        body = c if t == "SmallCaps" else c[1]
        return [y for z in body for y in norm_inline(z)]
    if t == "Quoted":
        # The quotation marks go on the words: blanks inside them at
        # either end stand outside.
        return quoted(c[0]["t"], norm_inlines(c[1]), c[1])
    if t == "Strikeout":
        # Text in marks, with blanks at its ends outside them.
        words = flat(c)
        inner = strip(words)
        if not inner:
            return []
        return ([SP] * (words[0] == SP) + [S("[STRIKEOUT:")] + inner + [S("]")] +
                [SP] * (words[-1] == SP))
    if t == "Code":
        return [{"t": "Code", "c": [A0, c[1].strip(" ")]}]
    if t == "Math":
        return [{"t": "Math", "c": [c[0], c[1].strip()]}]
    if t == "RawInline":
        return [] if c[0] not in ("tex", "latex") else [{"t": "RawInline", "c": ["latex", c[1]]}]
    if t == "Link":
        if [i["t"] for i in c[1]] == ["Image"]:
            return [{"t": "Link", "c": [A0, [norm_inline(c[1][0])[0]], [uri(c[2][0]), ""]]}]
        # A link without text shows its URI.
        if not strip(flat(c[1])) and not any(i["t"] == "Note" for i in c[1]):
            return [{"t": "Link", "c": [A0, [S(uri(c[2][0]))], [uri(c[2][0]), ""]]}]
        return split_span("Link", c[1], ("Note", "Link"), uri(c[2][0]))
    if t == "Image":
        # Links in an image's description are written between images.
        if any(i["t"] == "Link" for i in c[1]):
            return split_span("Image", c[1], ("Link",), uri(c[2][0]))
        return [{"t": "Image", "c": [A0, [], [uri(c[2][0]), ""]]}]
    if t == "Note":
        return [{"t": "Note", "c": norm_blocks(c, nested=True)}]
    if t == "SoftBreak":
        return [SP]
    return [x]


def uri(u):
    return u.replace(" ", "%20")


def strip(inlines, nbsp=False):
    """Without spaces at the ends; with `nbsp`, without no-break spaces
    there either."""
    inlines = list(inlines)
    for end in (0, -1):
        while inlines:
            x = inlines[end]
            if x == SP:
                inlines.pop(end)
            elif nbsp and x["t"] == "Str" and x["c"].strip(NBSP) != x["c"]:
                text = x["c"].lstrip(NBSP) if end == 0 else x["c"].rstrip(NBSP)
                if text:
                    inlines[end] = S(text)
                    break
                inlines.pop(end)
            else:
                break
    return inlines


def no_space_before_notes(inlines):
    # The blank before a note reference belongs to the reference.
    inlines = [x for k, x in enumerate(inlines) if not (x == SP and k and inlines[k - 1] == SP)]
    return [x for k, x in enumerate(inlines)
            if not (x == SP and k + 1 < len(inlines) and inlines[k + 1]["t"] == "Note")]


def norm_inlines(inlines):
    out = []
    for y in (y for x in inlines for y in norm_inline(x)):
        if y == SP and out and out[-1] == SP:
            continue
        out.append(y)
    return no_space_before_notes(out)


def norm_blocks(blocks, nested=False):
    out = []
    prev_plain = False
    for b in blocks:
        # A Plain is written on the line before a Plain or a paragraph that
        # follows it: they read back as one paragraph.
        joins = b["t"] in ("Plain", "Para") and not any(
            (x["t"] == "LineBreak" and b["t"] == "Para") or
            (x["t"] == "Math" and x["c"][0]["t"] == "DisplayMath") for x in norm_inlines(b["c"]))
        if prev_plain and joins and out and out[-1]["t"] == "Para":
            merged = norm_block({"t": b["t"], "c": b["c"]}, nested)
            if merged and merged[0]["t"] == "Para":
                gap = [] if merged[0]["c"][:1] and merged[0]["c"][0]["t"] == "Note" else [SP]
                out[-1] = {"t": "Para", "c": out[-1]["c"] + gap + merged[0]["c"]}
                out.extend(merged[1:])
                prev_plain = b["t"] == "Plain"
                continue
        normalised = norm_block(b, nested)
        if not normalised:
            # What is not written leaves its neighbours together.
            continue
        out.extend(normalised)
        prev_plain = b["t"] == "Plain" and not any(
            x["t"] == "Math" and x["c"][0]["t"] == "DisplayMath" for x in norm_inlines(b["c"]))
    return out


def has_line_break(inlines):
    for x in inlines:
        if x["t"] == "LineBreak":
            return True
        if x["t"] in ("Span", "Cite", "Quoted") and has_line_break(x["c"][1]):
            return True
        if x["t"] == "SmallCaps" and has_line_break(x["c"]):
            return True
    return False


def quotes_as_text(inlines):
    """Quotations, outside other markup, as their marks around their
    content."""
    out = []
    for x in inlines:
        if x["t"] == "Quoted":
            q = "\u201c\u201d" if x["c"][0]["t"] == "DoubleQuote" else "\u2018\u2019"
            out += [S(q[0])] + quotes_as_text(x["c"][1]) + [S(q[1])]
        elif x["t"] in ("Span", "Cite"):
            out += quotes_as_text(x["c"][1])
        elif x["t"] == "SmallCaps":
            out += quotes_as_text(x["c"])
        else:
            out.append(x)
    return out


def norm_block(b, nested):
    t, c = b["t"], b.get("c")
    if t in ("Plain", "Para"):
        # In a line block quotation marks are text like any other, which
        # the lines may break between.
        if t == "Para" and has_line_break(c):
            c = quotes_as_text(c)
        inl = norm_inlines(c)
        # A paragraph with line breaks is a line block, whose lines hold no
        # directive.
        if any(x["t"] == "LineBreak" for x in inl) and t == "Para":
            lines, line = [], []
            for x in inl:
                if x["t"] == "LineBreak":
                    lines.append(line)
                    line = []
                else:
                    line.append(x)
            lines = [strip((inline_math(x) for x in ln), nbsp=True) for ln in lines + [line]]
            # Breaks around nothing are no text.
            return [{"t": "LineBlock", "c": lines}] if any(lines) else []
        # A display formula is a math directive: a paragraph of its own.
        cut = [k for k, x in enumerate(inl) if x["t"] == "Math" and x["c"][0]["t"] == "DisplayMath"]
        if cut:
            out, start = [], 0
            for k in cut:
                out += norm_block({"t": t, "c": docgen.canonical([{"t": "Para", "c": inl[start:k]}])[0]["c"]},
                                  nested)
                out.append({"t": "Para", "c": [inl[k]]})
                start = k + 1
            rest = docgen.canonical([{"t": "Para", "c": inl[start:]}])[0]["c"]
            return out + norm_block({"t": t, "c": rest}, nested)
        inl = strip(no_space_before_notes([SP if x["t"] == "LineBreak" else x for x in inl]),
                    nbsp=True)
        return [{"t": "Para", "c": inl}] if inl else []
    if t == "LineBlock":
        return [{"t": "LineBlock", "c": [strip((inline_math(SP if x["t"] == "LineBreak" else x)
                                                for x in norm_inlines(line)), nbsp=True)
                                         for line in c]}]
    if t == "CodeBlock" and not c[1].strip("\n"):
        return []
    if t == "CodeBlock":
        lang = [k for k in c[0][1] if k != "numberLines"][:1]
        lines = c[1].expandtabs(8).strip("\n").split("\n")
        common = min(len(x) - len(x.lstrip(" ")) for x in lines if x.strip())
        text = "\n".join(" ".join(x[common:].split(" ")) for x in lines)
        text = re.sub(r"[ \t]+", " ", text)
        return [{"t": "CodeBlock", "c": [["", lang, []], text]}]
    if t == "RawBlock":
        return [{"t": "RawBlock", "c": [c[0], c[1].rstrip("\n")]}]
    if t == "BlockQuote":
        inner = norm_blocks(c, True)
        return [{"t": "BlockQuote", "c": inner}] if inner else []
    if t in ("BulletList", "OrderedList"):
        items = c if t == "BulletList" else c[1]
        items = [norm_blocks(i, True) for i in items]
        if not items:
            # A list without items writes nothing.
            return []
        if t == "BulletList":
            return [{"t": t, "c": items}]
        start, style, delim = c[0]
        if [start, style["t"], delim["t"]] != [1, "DefaultStyle", "DefaultDelim"]:
            style = {"t": "Decimal"} if style["t"] == "DefaultStyle" else style
            delim = {"t": "Period"} if delim["t"] == "DefaultDelim" else delim
        # A first numeral of one letter other than "i" is a letter.
        letter = {5: "v", 10: "x", 50: "l", 100: "c", 500: "d", 1000: "m"}.get(start)
        if letter and style["t"] in ("LowerRoman", "UpperRoman"):
            first = {"t": t, "c": [[ord(letter) - ord("a") + 1,
                                    {"t": style["t"].replace("Roman", "Alpha")}, delim], items[:1]]}
            rest = [{"t": t, "c": [[start + 1, style, delim], items[1:]]}] if items[1:] else []
            return [first] + rest
        return [{"t": t, "c": [[start, style, delim], items]}]
    if t == "DefinitionList":
        # A term without a definition is a paragraph of its own.
        out, items = [], []
        for term, defs in c:
            term = one_line(term)
            body = norm_blocks(sum(defs, []), True)
            if body:
                items.append([strip(no_space_before_notes(
                    [inline_math(SP if x["t"] == "LineBreak" else x) for x in norm_inlines(term)]),
                    nbsp=True), [body]])
                continue
            if items:
                out.append({"t": t, "c": items})
                items = []
            out.extend(norm_block({"t": "Para", "c": [inline_math(SP if x["t"] == "LineBreak" else x)
                                                      for x in term]}, nested))
        if items:
            out.append({"t": t, "c": items})
        return out
    if t == "Header":
        inl = strip(no_space_before_notes([SP if x["t"] == "LineBreak" else x
                                           for x in norm_inlines(c[2])]), nbsp=True)
        if not inl:
            return []
        if nested:
            # The rubric's text is strong: an image there reads as its
            # description.
            def described(inlines):
                # Outside other markup an image is its substitution, read
                # with the description's plain text (its :alt:): without
                # quotation marks, literals as written, no notes.
                out = []
                for x in inlines:
                    if x["t"] == "Image":
                        text = plain_text(x["c"][1]).strip()
                        out += [S(text)] if text else []
                        continue
                    if x["t"] in ("Span", "Cite", "Quoted"):
                        x = {"t": x["t"], "c": [x["c"][0], described(x["c"][1])]}
                    elif x["t"] == "SmallCaps":
                        x = {"t": x["t"], "c": described(x["c"])}
                    out.append(x)
                return out
            shown = strip(norm_inlines(described(c[2])), nbsp=True)
            strong = no_space_before_notes(norm_inline({"t": "Strong", "c": shown}))
            return [{"t": "Para", "c": strong}] if strong else []
        # A heading is one line: no line break, no formula of its own.
        return [{"t": "Header", "c": [c[0], A0, [inline_math(SP if x["t"] == "LineBreak" else x)
                                                 for x in inl]]}]
    if t == "HorizontalRule":
        return [] if nested else [b]
    if t == "Div":
        classes = c[0][1]
        inner = norm_blocks([x for x in c[1] if not (x["t"] == "Div" and x["c"][0][1] == ["title"])],
                            True)
        if not inner:
            return []
        if classes[:1] and classes[0] in ADMONITIONS:
            return [{"t": "Div", "c": [[c[0][0], classes[:1], []], inner]}]
        return [{"t": "Div", "c": [["", [k for k in classes if k != "container"], []], inner]}]
    if t == "Figure":
        caption, body = norm_blocks(c[1][1], True), norm_blocks(c[2], True)
        if not caption and not body:
            return []
        return [{"t": "Figure", "c": [A0, [None, caption], body]}]
    if t == "Table":
        return [{"t": "Table", "c": norm_blocks(c[1][1], True)}]
    return [b]


def one_line(inlines):
    """A term is one line: its breaks are blanks and its formulas inline,
    inside its quotations and other markup too (not inside its notes)."""
    def f(x):
        if x["t"] == "LineBreak":
            return SP
        if x["t"] == "Note":
            return x
        x = inline_math(x)
        c = x.get("c")
        if x["t"] in ("Emph", "Underline", "Strong", "Strikeout", "Superscript", "Subscript",
                      "SmallCaps"):
            return {"t": x["t"], "c": one_line(c)}
        if x["t"] in ("Quoted", "Cite", "Span", "Link", "Image"):
            return {"t": x["t"], "c": [c[0], one_line(c[1])] + c[2:]}
        return x
    return [f(x) for x in inlines]


def inline_math(x):
    if x["t"] == "Math":
        return {"t": "Math", "c": [{"t": "InlineMath"}, x["c"][1]]}
    return x


MARKUP = ("Emph", "Underline", "Strong", "Strikeout", "Superscript", "Subscript", "Link")
TRANSPARENT = ("SmallCaps", "Span", "Cite", "Quoted")
BREAKS = ("Space", "SoftBreak", "LineBreak")


def edges_outside(value):
    """A blank or break at either end of markup (emphasis, roles, link
    text) is written outside it, as a blank, also where raw inline text
    that is left out (other than TeX) stands between it and the end."""
    if isinstance(value, dict):
        return {k: edges_outside(v) for k, v in value.items()}
    if not isinstance(value, list):
        return value
    value = [edges_outside(v) for v in value]
    if not value or not all(isinstance(x, dict) and x.get("t") in docgen.ALL_INLINES for x in value):
        return value
    def unwritten(x):
        return x["t"] in BREAKS or (x["t"] == "RawInline" and x["c"][0] not in ("tex", "latex"))

    out = []
    for x in value:
        if x["t"] not in MARKUP + TRANSPARENT:
            out.append(x)
            continue
        pair = x["t"] in ("Link", "Quoted", "Cite", "Span")
        content = list(x["c"][1] if pair else x["c"])
        first, last = 0, len(content)
        while first < last and unwritten(content[first]):
            first += 1
        while last > first and unwritten(content[last - 1]):
            last -= 1
        lead, core, trail = content[:first], content[first:last], content[last:]
        if not core:
            out.append(x)
            continue
        x = dict(x, c=[x["c"][0], core] + x["c"][2:] if pair else core)
        # Markup turns a break into a blank; around a quotation or a span
        # it stays what it is.
        if x["t"] in MARKUP:
            lead = [SP if y["t"] in BREAKS else y for y in lead]
            trail = [SP if y["t"] in BREAKS else y for y in trail]
        out += lead + [x] + trail
    return out


def header_levels(blocks):
    """Top-level heading levels as the writer gives them: never more than
    one below the heading before."""
    last = 0
    for b in blocks:
        if b["t"] == "Header":
            b["c"][0] = level = max(1, min(b["c"][0], last + 1))
            last = level
    return blocks


def normalise(blocks):
    """What reStructuredText cannot hold, on both sides of the round trip:
    - underline is emphasis; small caps, citations and spans are their
      content; quotes are curly quote characters; strikeout is text;
    - inside emphasis, strong, roles and link text, markup is flattened to
      its words (the format does not nest inline markup), and emphasis is
      split around the links (and strong) inside it;
    - attributes of inlines and of most blocks are not written; code keeps
      its language; images keep their URL; raw inline HTML is dropped;
    - Plain and Para are one paragraph; a display formula is a paragraph
      of its own; a paragraph with line breaks is a
      line block, and a line break inside a line-block line is a space; a
      definition's several bodies are one, and a term without one is a
      paragraph; empty code holds nothing, code keeps no indentation common
      to all its lines, and the reader expands its TABs (runs of blanks in
      code compare as one); a Plain and the Plain or paragraph after it
      are one paragraph; a numbered list that is not
      automatic is numbered in decimal with periods unless it says
      otherwise, and one whose first numeral is a single letter other
      than "i" is read in letters (so docutils reads "x."), its later
      items a list of their own;
    - a URI holds no blank: the writer percent-encodes it;
    - a term is one line: its line breaks are spaces, its formulas
      inline;
    - a link without text shows its URI;
    - a blank or break at either end of markup, also one that raw text
      left out separates from the end, stands outside it; an image
      without a description is named "image1" and so on, and that name
      reads as its description, so it compares as no text;
    - a footnote reference is set off by a blank that belongs to it, so
      a space before a note is not kept;
    - a line block holds no directive: a formula in it is inline;
    - a no-break space is white space to docutils beside markup and at
      the ends of lines, headings and terms: it compares as a blank;
    - admonitions keep their class and identifier, and the title the
      reader gives them is left out; other Divs keep their classes; empty
      containers, rules and headings inside containers vanish (a heading
      there is a rubric, read as strong text); headings keep their level
      relative to the one before, and are one line;
    - tables are compared by their caption only (their cells are checked
      by test_rst_tables);
    - soft breaks are spaces (`docgen.canonical`)."""
    return header_levels(norm_blocks(docgen.canonical(edges_outside(blocks))))


PROFILE = docgen.Profile(raw_formats=("html",)).without("Table")


NO_SHRINK = (Phase.explicit, Phase.reuse, Phase.generate, Phase.target)


@given(docgen.documents(PROFILE))
@settings(docgen.examples(), phases=NO_SHRINK)
def test_generated_rst_standalone_passes_docutils(document):
    text = convert("json", "rst", document, standalone=True)
    assert problems(text) == [], text


@given(docgen.documents(PROFILE))
@settings(docgen.examples(), phases=NO_SHRINK)
def test_generated_rst_reads_back(document):
    expected, got, text = docgen.round_trip(document, "rst", normalise=normalise, standalone=True)
    assert got == expected, "rst wrote:\n%s\nexpected:\n%s\nread back:\n%s" % (
        text, json.dumps(expected, ensure_ascii=False), json.dumps(got, ensure_ascii=False))
