"""The reStructuredText writer: byte-exact tables of documents, deep
documents, and the verdict of docutils, the format's real consumer."""

import io
import json
import re

import pytest

from _ffi_wrapper import convert

V = [1, 23, 1, 2]
A0 = ["", [], []]


def doc(*blocks, meta=None):
    return json.dumps({"rizozi-api-version": V, "meta": meta or {}, "blocks": list(blocks)})


def rst(*blocks, meta=None, **options):
    return convert("json", "rst", doc(*blocks, meta=meta), **options)


def S(t):
    return {"t": "Str", "c": t}


SP = {"t": "Space"}
SB = {"t": "SoftBreak"}
LB = {"t": "LineBreak"}


def words(text):
    out = []
    for i, w in enumerate(text.split(" ")):
        if i:
            out.append(SP)
        out.append(S(w))
    return out


def tag(t, c=None):
    return {"t": t} if c is None else {"t": t, "c": c}


def P(*inl):
    return tag("Para", list(inl))


def Pl(*inl):
    return tag("Plain", list(inl))


def H(level, *inl, ident=""):
    return tag("Header", [level, [ident, [], []], list(inl)])


def quote(*blocks):
    return tag("BlockQuote", list(blocks))


def bullets(*items):
    return tag("BulletList", [list(i) for i in items])


def ordered(start, style, delim, *items):
    return tag("OrderedList", [[start, tag(style), tag(delim)], [list(i) for i in items]])


def code(text, classes=(), kvs=()):
    return tag("CodeBlock", [["", list(classes), [list(p) for p in kvs]], text])


def raw(fmt, text):
    return tag("RawBlock", [fmt, text])


def div(classes, *blocks, ident=""):
    return tag("Div", [[ident, list(classes), []], list(blocks)])


def deflist(*entries):
    return tag("DefinitionList", [[term, [list(d) for d in defs]] for term, defs in entries])


def link(inlines, url, title=""):
    return tag("Link", [A0, list(inlines), [url, title]])


def image(inlines, url, kvs=(), title=""):
    return tag("Image", [["", [], [list(p) for p in kvs]], list(inlines), [url, title]])


def note(*blocks):
    return tag("Note", list(blocks))


def math(tex, display=False):
    return tag("Math", [tag("DisplayMath" if display else "InlineMath"), tex])


def figure(img, caption, ident=""):
    return tag("Figure", [[ident, [], []], [None, [P(*caption)] if caption else []], [Pl(img)]])


RULE = tag("HorizontalRule")


def cell(*blocks, rs=1, cs=1):
    return [A0, tag("AlignDefault"), rs, cs, list(blocks)]


def row(*cells):
    return [A0, list(cells)]


def C(text):
    return cell(Pl(*words(text)))


def table(head, body, ncols=2, widths=None, caption=None, foot=()):
    specs = [[tag("AlignDefault"),
              tag("ColWidth", widths[i]) if widths else tag("ColWidthDefault")]
             for i in range(ncols)]
    return tag("Table", [A0, [None, [P(*caption)] if caption else []], specs,
                         [A0, list(head)], [[A0, 0, [], list(body)]], [A0, list(foot)]])


BLOCKS = [
    # Separators: Plain lines join, paragraphs get an empty line.
    ([Pl(S("a")), Pl(S("b"))], "a\nb"),
    ([P(S("a")), P(S("b"))], "a\n\nb"),
    ([Pl(S("a")), P(S("b"))], "a\nb"),
    ([Pl(S("abc")), code("x")], "abc\n::\n\n   x"),
    # Under a line of one or two columns "::" would underline a title.
    ([Pl(S("a")), code("x")], "a\n\n::\n\n   x"),
    ([Pl(S("a")), code("x", ["c"])], "a\n\n.. code:: c\n\n   x"),
    # A quote after a list, or after another quote, is set off by an empty
    # comment.
    ([bullets([Pl(S("a"))]), quote(P(S("q"))), quote(P(S("r"))), quote(P(S("s")))],
     "- a\n\n..\n\n   q\n\n..\n\n   r\n\n..\n\n   s"),
    ([raw("RST", "x\n"), quote(P(S("q")))], "x\n\n   q"),
    ([raw("html", "<b>"), quote(P(S("q")))], ".. raw:: html\n\n   <b>\n\n..\n\n   q"),
    # Lists.
    ([bullets([Pl(S("a"))], [Pl(S("b"))])], "- a\n- b"),
    ([bullets([P(S("a")), P(S("b"))], [Pl(S("c"))])], "- a\n\n  b\n\n- c"),
    ([ordered(9, "Decimal", "Period", [Pl(S("a"))], [Pl(S("b"))])], "9.  a\n10. b"),
    ([ordered(1, "DefaultStyle", "DefaultDelim", *([[Pl(S("x"))]] * 2))], "#. x\n#. x"),
    ([ordered(2, "LowerAlpha", "TwoParens", [Pl(S("a"))])], "(b) a"),
    # An item's first block starts on its marker line.
    ([bullets([bullets([Pl(S("a"))])])], "- - a"),
    ([bullets([quote(P(S("q")))])], "- ..\n\n     q"),
    ([bullets([code("x", ["py"])])], "- .. code:: py\n\n     x"),
    ([bullets([code("x")])], "- ::\n\n     x"),
    ([deflist(([S("t")], [[P(S("d"))], [Pl(S("e"))]]))], "t\n   d\n\n   e"),
    ([deflist(([S("t")], [[quote(P(S("q")))]]))], "t\n   ..\n\n      q"),
    ([deflist(([S("t")], [[Pl(S("d"))]]), ([S("u")], [[Pl(S("e"))]]))], "t\n   d\nu\n   e"),
    # Headers: targets against the slug, rubrics in containers.
    ([H(1, S("Hello"), SP, S("World"), ident="hello-world")], "Hello World\n==========="),
    ([H(1, S("Hello"), ident="intro")], ".. _intro:\n\nHello\n====="),
    ([H(1, S("!!"), ident="section")], "\\!!\n==="),
    ([quote(H(2, S("In"), ident="x"))], "   .. rubric:: In\n      :name: x"),
    ([quote(H(2, S("In")), quote(P(S("q"))))], "   .. rubric:: In\n\n   ..\n\n      q"),
    ([H(1, S("\u6f22\u5b57"))], "\u6f22\u5b57\n===="),
    # Code, raw and literal directives.
    ([code("a\n\n\n", ["numberLines", "lua"], [("startFrom", "5")])],
     ".. code:: lua\n   :number-lines: 5\n\n   a\n"),
    # Empty code is a comment: "::" alone would be text.
    ([code("")], "..\n   ::"),
    ([code("\n\n")], "..\n   ::"),
    ([raw("rst", ".. x::\n")], ".. x::"),
    ([raw("latex", "\\x\n  y")], ".. raw:: latex\n\n   \\x\n     y"),
    # Divs.
    ([div(["note", "x"], P(S("n")))], ".. note::\n\n   n"),
    ([div(["x", "note"], P(S("n")))], ".. container:: x note\n\n   n"),
    ([div([], P(S("n")), ident="d")], ".. container::\n   :name: d\n\n   n"),
    # A title Div outside an admonition is the title directive.
    ([div(["title"], P(S("gone")))], ".. title:: gone"),
    ([div(["note"], div(["title"], P(S("Note"))), P(S("n")))], ".. note::\n\n   n"),
    ([div(["warning"], quote(P(S("q"))))], ".. warning::\n\n   ..\n\n      q"),
    # Figures with their dimension options.
    ([figure(image([S("alt")], "f.png", [("width", "50%"), ("height", "100px")]), [S("Cap")],
             ident="fig")],
     ".. figure:: f.png\n   :name: fig\n   :alt: alt\n   :width: 50.0%\n   :height: 100px\n\n   Cap"),
    ([figure(image([], "a b.png", [("width", "2.5cm")], title="T"), [])],
     ".. figure:: a%20b.png\n   :alt: T\n   :width: 2.5cm"),
    # Line blocks and paragraphs with hard breaks.
    ([tag("LineBlock", [[S("a")], [], words("b c")])], "| a\n| \n| b c"),
    ([P(S("a"), LB, S("b"))], "| a\n| b"),
    ([Pl(S("a"), LB, S("b"))], "a\nb"),
    # Display math: split out as directives, glued with escaped spaces.
    ([P(S("See"), SP, math("x=1", True), SP, S("and"))],
     "See\n\n.. math:: x=1\n\n\\ and"),
    ([P(S("a"), math("x", True), S("b"))], "a\n\n.. math:: x\n\n\\ b"),
    ([P(math("a\n\nb\n", True))], ".. math::\n\n   a\n\n   b"),
    # Nothing renders as nothing.
    ([], ""),
    ([P(S("text"), note(P(S("body"))))], "text [1]_\n\n.. [1]\n   body"),
    ([P(S("a"), note(P(S("b"), note(P(S("c"))))), note())],
     "a [1]_ [3]_\n\n.. [1]\n   b [2]_\n\n.. [2]\n   c\n\n.. [3]"),
]


TABLES = [
    # Short paragraphs that fit the line: the simple form.
    ([table([row(C("h1"), C("h2"))], [row(C("a"), C("b")), row(C("c"), C("d"))])],
     "== ==\nh1 h2\n== ==\na  b\nc  d\n== =="),
    # An empty first cell right after the rule gets a backslash; a span
    # gets its underline.
    ([table([row(C("h1"), C("h2"))], [row(cell(), C("b")), row(cell(Pl(S("x")), cs=2)), row(C("c"), C("d"))])],
     "== ==\nh1 h2\n== ==\n\\  b\nx  \n-----\nc  d\n== =="),
    # docutils reads a span underline right before a rule as one more,
    # empty row: a span in the last row of a group takes the grid form.
    ([table([row(C("h1"), C("h2"))], [row(cell(), C("b")), row(cell(Pl(S("x")), cs=2))])],
     "+----+----+\n| h1 | h2 |\n+====+====+\n|    | b  |\n+----+----+\n| x       |\n+---------+"),
    # Without head content there is no middle rule.
    ([table([], [row(C("a"), C("b"))])], "= =\na b\n= ="),
    # An empty head row would be a blank line, which a simple table skips.
    ([table([row(cell(), cell())], [row(C("a"), C("b"))])],
     "+---+---+\n|   |   |\n+===+===+\n| a | b |\n+---+---+"),
    # Foot rows follow the body rows.
    ([table([row(C("h1"), C("h2"))], [row(C("a"), C("b"))], foot=[row(C("f1"), C("f2"))])],
     "== ==\nh1 h2\n== ==\na  b\nf1 f2\n== =="),
    # Explicit widths, a caption through the table directive.
    ([table([row(C("h1"), C("h2"))], [row(C("a"), C("b"))], widths=[0.3, 0.2], caption=[S("Cap")])],
     ".. table:: Cap\n\n   +--------------------+-------------+\n"
     "   | h1                 | h2          |\n   +====================+=============+\n"
     "   | a                  | b           |\n   +--------------------+-------------+"),
    # One column: always a grid; so is a row span.
    ([table([row(C("h"))], [row(C("a")), row(cell(P(S("p")), P(S("q"))))], ncols=1)],
     "+---+\n| h |\n+===+\n| a |\n+---+\n| p |\n|   |\n| q |\n+---+"),
    ([table([], [row(cell(Pl(S("a")), rs=2), C("b")), row(C("c"))])],
     "+---+---+\n| a | b |\n|   +---+\n|   | c |\n+---+---+"),
    # Rows a simple table cannot hold: a first cell of two lines, an empty
    # first cell past the first row, head rows alone.
    ([table([row(C("h1"), C("h2"))], [row(cell(P(S("p")), P(S("q"))), C("b"))])],
     "+----+----+\n| h1 | h2 |\n+====+====+\n| p  | b  |\n|    |    |\n| q  |    |\n+----+----+"),
    ([table([row(C("h1"), C("h2"))], [row(C("a"), C("b")), row(cell(), C("d"))])],
     "+----+----+\n| h1 | h2 |\n+====+====+\n| a  | b  |\n+----+----+\n|    | d  |\n+----+----+"),
    ([table([row(C("only"), C("head"))], [], widths=[0.1, 0.1])],
     "+------+------+\n| only | head |\n+------+------+"),
    # A table without column specifications takes its columns from its rows.
    ([table([], [row(C("a"))], ncols=0, caption=[S("Cap")])],
     ".. table:: Cap\n\n   +---+\n   | a |\n   +---+"),
    ([table([], [row(C("a")), row(C("b"), C("c"))], ncols=1)],
     "= =\na \nb c\n= ="),
    # An inline literal with blanks is one word: its column is as wide.
    ([table([], [row(cell(Pl(tag("Code", [A0, "a b c d e f"]))), C("x")),
                 row(C("y"), C(" ".join(["w"] * 40)))], widths=None)],
     None),
    # Notes and images in cells are registered once, by the final drawing.
    ([table([row(C("x"), C("y"))],
            [row(cell(P(S("a"), note(P(S("n"))))), cell(P(image([S("i")], "i.png"))))])],
     "====== ===\nx      y\n====== ===\na [1]_ |i|\n====== ===\n\n.. [1]\n   n\n\n"
     ".. |i| image:: i.png"),
    # A list item that begins with a table starts it on the marker line.
    ([bullets([table([], [row(C("a"), C("b"))])])], "- = =\n  a b\n  = ="),
]


@pytest.mark.parametrize("blocks,expected", TABLES)
def test_tables(blocks, expected):
    out = rst(*blocks)
    if expected is None:
        # Drawn as a grid whose cells all stay inside their columns.
        lines = out.split("\n")
        assert lines[0].startswith("+") and len({len(line) for line in lines}) == 1, out
    else:
        assert out == expected


def nested_tables(depth, ncols=1):
    inner = P(S("x"))
    for _ in range(depth):
        inner = table([], [row(*[cell(inner)] + [C("y")] * (ncols - 1))], ncols=ncols)
    return inner


def test_deep_tables_are_drawn_without_measuring():
    out = rst(nested_tables(8))
    lines = out.split("\n")
    # The seventh level and deeper are as wide as the line.
    assert max(len(line) for line in lines) > 72
    assert "x" in out


def test_tables_past_the_budget_fail_with_its_message():
    # One-column tables, each in the only cell of the one around it.
    depth = 2000
    open_ = ('{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignDefault"},'
             '{"t":"ColWidthDefault"}]],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],'
             '[[["",[],[]],{"t":"AlignDefault"},1,1,[')
    close = "]]]]]]],[[\"\",[],[]],[]]]}".replace('\\"', '"')
    source = doc(None).replace("null", open_ * depth + json.dumps(P(S("x"))) + close * depth)
    with pytest.raises(Exception, match="far larger than the document"):
        convert("json", "rst", source)


@pytest.mark.parametrize("blocks,expected", BLOCKS)
def test_blocks(blocks, expected):
    assert rst(*blocks) == expected


def test_wrap_modes_and_columns():
    para = P(*words("aa bb cc"), SB, *words("dd ee"))
    assert rst(para, columns=8) == "aa bb cc\ndd ee"
    assert rst(para, columns=5) == "aa bb\ncc dd\nee"
    assert rst(para, columns=5, wrap="none") == "aa bb cc dd ee"
    assert rst(para, columns=5, wrap="preserve") == "aa bb cc\ndd ee"
    # A quote and a list item narrow the width of what they hold.
    assert rst(quote(P(*words("aa bb cc"))), columns=7) == "   aa\n   bb\n   cc"


HEADINGS = [
    # Levels that skip are written one level below the heading before.
    ([1, 3, 1, 2], "=-=-"),
    ([2, 3, 3], "=-~"),
    ([0, -4, 1], "==="),
    (list(range(1, 16)) + [8], "=-~^'\"`:._*+###:"),
]


@pytest.mark.parametrize("levels,adornments", HEADINGS)
def test_heading_ladders(levels, adornments):
    out = rst(*[H(n, S("T%d" % i)) for i, n in enumerate(levels)])
    lines = out.split("\n")
    assert "".join(lines[k][0] for k in range(1, len(lines), 3)) == adornments


RULES = [
    ([RULE], "..\n\n--------------\n\n.."),
    ([P(S("a")), RULE, P(S("b"))], "a\n\n--------------\n\nb"),
    ([H(1, S("T")), RULE, RULE, P(S("b"))],
     "T\n=\n\n..\n\n--------------\n\n..\n\n--------------\n\nb"),
    ([P(S("a")), RULE], "a\n\n--------------\n\n.."),
    ([quote(P(S("a")), RULE, P(S("b")))], "   a\n\n   b"),
    ([bullets([RULE, Pl(S("a"))])], "- a"),
    ([P(note(RULE, P(S("x"))))], "[1]_\n\n.. [1]\n   x"),
]


@pytest.mark.parametrize("blocks,expected", RULES)
def test_rules(blocks, expected):
    assert rst(*blocks) == expected


LINE_STARTS = [
    "1. Intro", "(a) x", "#. x", "iv) x", "- x", "* x", "+ x", "\u2022 x", "| x", ":a: b",
    ":a b: c", "-v", "--long", "/V", "+x", ">>> x", "====", "--", "=== ===", "+---+", ".. x",
    ".. x:: y", "..",
]


@pytest.mark.parametrize("text", LINE_STARTS)
def test_lines_that_begin_like_a_block_get_a_backslash(text):
    # Filled at width 5, the construct starts the second line.
    out = rst(P(*words("aaaaa " + text)), columns=5)
    first, rest = out.split("\n", 1)
    assert first == "aaaaa"
    assert rest.startswith("\\")
    assert not rest.startswith("\\\\")


def test_line_start_guard_keeps_the_writers_own_markup():
    sup = tag("Superscript", [S("x")])
    assert rst(P(sup, S(":"), SP, S("y"))) == ":sup:`x`: y"
    assert rst(P(tag("Code", [A0, "x"]))) == "``x``"
    assert rst(P(image([S("i")], "i.png"))) == "|i|\n\n.. |i| image:: i.png"
    assert rst(P(*words("a b::"))) == "a b:\\:"
    assert rst(P(*words("1. a")), columns=72) == "\\1. a"
    assert rst(H(1, *words("- a"))) == "\\- a\n===="
    assert rst(deflist((words("* t"), [[Pl(S("d"))]]))) == "\\* t\n   d"


INLINES = [
    # escape, per character class.
    ([S("2*3")], "2*3"),
    ([S("*a")], "\\*a"),
    ([S("a*")], "a\\*"),
    ([S("snake_case")], "snake_case"),
    ([S("_private"), SP, S("trailing_"), SP, S("a"), SP, S("_b")],
     "\\_private trailing\\_ a \\_b"),
    ([S("C:\\path")], "C:\\\\path"),
    ([S("`x`"), SP, S("|y|")], "\\`x\\` \\|y\\|"),
    # Emphasis split at links and strong; nested markup written flat.
    ([tag("Emph", [S("a"), SP, link([S("l")], "http://u"), SP, S("b")])],
     "*a* `l <http://u>`__ *b*"),
    ([tag("Emph", [S("a"), tag("Strong", [S("b")]), S("c")])], "*a\\ *\\ **b**\\ *\\ c*"),
    ([tag("Strong", [S("bold")]), S("text")], "**bold**\\ text"),
    ([tag("Emph", [tag("Superscript", [S("2")])])], "*2*"),
    ([tag("Emph", [tag("Emph", [S("x")])])], "*x*"),
    ([tag("Strikeout", [S("gone")])], "[STRIKEOUT:gone]"),
    ([tag("Superscript", [S("2")]), SP, tag("Subscript", [S("i")])], ":sup:`2` :sub:`i`"),
    ([tag("SmallCaps", [S("sc")])], "sc"),
    ([tag("Span", [A0, [S("sp")]]), tag("Cite", [[], [S("c")]])], "spc"),
    # Code forms and the literal role.
    ([tag("Code", [A0, " a "])], "``a``"),
    ([tag("Code", [A0, "a`b"])], ":literal:`a\\`b`"),
    ([tag("Code", [A0, "a ` b\\"])], ":literal:`a \\` b\\\\`"),
    # Empty code shows nothing: "````" would be a literal without an end.
    ([tag("Code", [A0, "  "])], ""),
    # Quotes, with smart off (curly) and on (straight).
    ([tag("Quoted", [tag("DoubleQuote"), [S("q")]]), SP, tag("Quoted", [tag("SingleQuote"), [S("s")]])],
     "\u201cq\u201d \u2018s\u2019"),
    # Raw inlines.
    ([tag("RawInline", ["rst", "*raw*"])], "*raw*"),
    ([tag("RawInline", ["tex", "\\x"])], ":raw-latex:`\\x`"),
    ([S("a"), tag("RawInline", ["html", "<b>"]), tag("Code", [A0, "c"])], "a\\ ``c``"),
    ([math("x^2")], ":math:`x^2`"),
    ([math(" x ")], ":math:`x`"),
    # A role that ends the first word of a quotation keeps its escaped space.
    ([tag("Quoted", [tag("DoubleQuote"), [math("x"), S("$")]])], "\u201c:math:`x`\\ $\u201d"),
    # Links: bare URL, bare address, anonymous reference, empty text.
    ([link([S("http://e.org/a")], "http://e.org/a")], "http://e.org/a"),
    ([link([S("me@e.org")], "mailto:me@e.org")], "me@e.org"),
    ([link(words("click here"), "http://u")], "`click here <http://u>`__"),
    ([link([], "http://u")], "` <http://u>`__"),
    ([link([SP], "")], ""),
    # URLs holding each character that would break the reference.
    ([link([S("x")], "a b<c>d`e\\f\u00a0g_h_")], "`x <a%20b%3Cc%3Ed%60e%5Cf%C2%A0g_h%5F>`__"),
    ([link([S("http://e.org/a_")], "http://e.org/a_")],
     "`http\\://e.org/a\\_ <http://e.org/a%5F>`__"),
]


@pytest.mark.parametrize("inlines,expected", INLINES)
def test_inlines(inlines, expected):
    assert rst(P(*inlines)) == expected


def test_smart_quotes_and_punctuation():
    para = P(S("it\u2019s"), SP, S("\u2014"), SP, tag("Quoted", [tag("DoubleQuote"), [S("q")]]),
             SP, S("\u2026"))
    assert convert("json", "rst+smart", doc(para)) == "it's --- \"q\" ..."
    assert rst(para) == "it\u2019s \u2014 \u201cq\u201d \u2026"


IMAGES = [
    ([image([S("logo")], "a.png"), SP, image([S("logo")], "b.png")],
     "|logo| |image1|\n\n.. |logo| image:: a.png\n.. |image1| image:: b.png\n   :alt: logo"),
    ([image([], "a.png"), image([], "b.png")],
     "|image1|\\ |image2|\n\n.. |image1| image:: a.png\n.. |image2| image:: b.png"),
    # Names equal under normalisation, and descriptions that could not be
    # a name, get generated ones; so does a description equal to one.  The
    # description is then the alternative text.
    ([image([S("Logo")], "a.png"), SP, image([S("logo")], "b.png"), SP,
      image([S("image1")], "c.png"), SP, image([S("a|b")], "d.png"), SP,
      image([SP, S("x")], "e.png")],
     "|Logo| |image1| |image2| |image3| |image4|\n\n.. |Logo| image:: a.png\n"
     ".. |image1| image:: b.png\n   :alt: logo\n.. |image2| image:: c.png\n   :alt: image1\n"
     ".. |image3| image:: d.png\n   :alt: a|b\n.. |image4| image:: e.png\n   :alt: x"),
    ([link([image([S("i")], "i.png", [("width", "3in")])], "http://t/a b")],
     "|i|\n\n.. |i| image:: i.png\n   :width: 3in\n   :target: http://t/a%20b"),
]


@pytest.mark.parametrize("inlines,expected", IMAGES)
def test_images(inlines, expected):
    assert rst(P(*inlines)) == expected


def test_images_follow_notes():
    out = rst(P(image([S("i")], "i.png"), note(P(S("n")))))
    assert out == "|i| [1]_\n\n.. [1]\n   n\n\n.. |i| image:: i.png"


def test_title_block_and_standalone():
    meta = {
        "title": {"t": "MetaInlines", "c": [S("A"), SP, tag("Quoted", [tag("DoubleQuote"), [S("q")]])]},
        "subtitle": {"t": "MetaString", "c": "Sub"},
        "author": {"t": "MetaList", "c": [{"t": "MetaInlines", "c": [S("Ann")]}]},
        "date": {"t": "MetaInlines", "c": [S("2024")]},
    }
    out = convert("json", "rst+smart", doc(P(S("x")), meta=meta), standalone=True)
    assert out == (
        "=====\nA \u201cq\u201d\n=====\n---\nSub\n---\n\n:Author: Ann\n:Date: 2024\n\nx\n"
    )
    only_spaces = {"title": {"t": "MetaInlines", "c": [SP]}}
    assert convert("json", "rst", doc(P(S("x")), meta=only_spaces), standalone=True) == "x\n"
    wide = {"title": {"t": "MetaString", "c": "\u6f22\u5b57\u6f22"}}
    assert convert("json", "rst", doc(meta=wide), standalone=True) == (
        "======\n\u6f22\u5b57\u6f22\n======\n")
    two = {"title": {"t": "MetaBlocks", "c": [P(S("a")), P(S("b"))]},
           "subtitle": {"t": "MetaBlocks", "c": [P(S("s"))]}}
    assert convert("json", "rst", doc(P(S("x")), meta=two), standalone=True) == "-\ns\n-\n\n\nx\n"
    toc = convert("json", "rst", doc(H(1, S("T"))), standalone=True, toc=True,
                  number_sections=True)
    assert toc == ".. contents::\n   :depth: 3\n..\n\n.. section-numbering::\n\nT\n=\n"


# Deep documents: the writer either writes them or fails with the budget
# error, and never crashes.
PARA = P(S("x"))


def nest(kind, depth):
    leaf = '{"t":"Para","c":[{"t":"Str","c":"x"}]}'
    if kind == "quotes":
        o, c = '{"t":"BlockQuote","c":[', "]}"
    elif kind == "lists":
        o, c = '{"t":"BulletList","c":[[', "]]}"
    elif kind == "notes":
        o, c = '{"t":"Para","c":[{"t":"Note","c":[', "]}]}"
    else:
        o, c = '{"t":"Para","c":[' + '{"t":"Emph","c":[' * depth, "]}" * depth + "]}"
        return doc(None).replace("null", o + '{"t":"Str","c":"x"}' + c)
    return doc(None).replace("null", o * depth + leaf + c * depth)


def nested(level, depth, leaf):
    """A document of `depth` levels, each `level(inner)` around the one
    inside it, built as text: deeper than Python's own encoder goes."""
    opening, closing = json.dumps(level("@@")).split('"@@"')
    return doc(None).replace("null", opening * depth + json.dumps(leaf) + closing * depth)


def every_note_once(depth):
    def check(out):
        # Numbered in order, each once, the last one holding the leaf.
        assert [int(n) for n in re.findall(r"^\.\. \[(\d+)\]$", out, re.M)] == list(range(1, depth + 1))
        assert out.count("x") == 1
    return check


# Deep documents written whole, or refused with the budget's error.
DEEP_DOCUMENTS = [
    ("notes in divisions", lambda b: P(S("n"), note(div([], b))), every_note_once(10_000)),
    ("notes in tips", lambda b: P(S("n"), note(div(["tip"], b))), every_note_once(10_000)),
    ("notes in tables", lambda b: P(S("n"), note(table([], [row(cell(b))], ncols=1))),
     every_note_once(10_000)),
    ("tables", lambda b: table([], [row(cell(b), C("y"))]), None),
    # The notes take the nested tables out of the cells: the text grows
    # with the depth, not faster.
    ("tables in notes in tables",
     lambda b: table([], [row(cell(P(S("n"), note(b))), C("y"))]), every_note_once(10_000)),
]


@pytest.mark.parametrize("name,level,check", DEEP_DOCUMENTS, ids=[c[0] for c in DEEP_DOCUMENTS])
def test_deep_documents(name, level, check):
    source = nested(level, 10_000, P(S("x")))
    if check is None:
        with pytest.raises(RuntimeError, match="far larger than the document"):
            convert("json", "rst", source)
        return
    check(convert("json", "rst", source))


@pytest.mark.parametrize("kind", ["quotes", "lists", "notes", "emphasis"])
def test_a_million_levels_never_crash(kind):
    try:
        out = convert("json", "rst", nest(kind, 1_000_000))
    except Exception as e:  # noqa: BLE001 - the budget error is the only failure allowed
        assert "far larger than the document" in str(e)
    else:
        assert "x" in out


# docutils reads every output without errors; its tree matches the model.
docutils = pytest.importorskip("docutils")
from docutils import nodes  # noqa: E402
from docutils.core import publish_doctree  # noqa: E402


def docutils_tree(text):
    stream = io.StringIO()
    tree = publish_doctree(text, settings_overrides={
        "report_level": 1, "halt_level": 5, "warning_stream": stream,
        "syntax_highlight": "none", "file_insertion_enabled": False, "raw_enabled": True,
        "doctitle_xform": False,
    })
    messages = [line for line in stream.getvalue().splitlines() if "/" in line and ") " in line]
    return tree, messages


def levels(messages, *names):
    return [m for m in messages if any("(%s/" % n in m for n in names)]


CORPUS = {
    "blocks": [b for blocks, _ in BLOCKS for b in blocks
               if not (b.get("t") == "CodeBlock" and b["c"][1].strip() == "")
               and b != raw("rst", ".. x::\n")],
    "inlines": [P(*inl) for inl, _ in INLINES if inl != [tag("RawInline", ["tex", "\\x"])]],
    "images": [P(*inl) for inl, _ in IMAGES],
    "tables": [b for blocks, _ in TABLES for b in blocks] + [nested_tables(3, 2)],
    "rules": [b for blocks, _ in RULES for b in blocks],
    "headings": [H(n, S("T%d" % i)) for i, n in enumerate([1, 3, 1, 2, 4, 7, 6, 2, 9])],
    "line starts": [P(*words("aaaaa " + t)) for t in LINE_STARTS],
    "containers": [
        quote(P(S("q")), bullets([P(S("a")), quote(P(S("deep")))], [Pl(math("x"))]),
              deflist((words("* t"), [[P(*words("1. d")), code("c")]]))),
        div(["note"], P(S("n"), note(P(S("in"), note(bullets([Pl(S("b"))]))))),
            figure(image([S("f")], "f.png"), [S("c")])),
        ordered(3, "UpperRoman", "OneParen", [P(S("a")), H(2, S("rub"))], [div(["tip"], P(S("t")))]),
        P(S("x"), note(H(1, S("nh")), RULE, quote(P(S("nq"))), P(*words("-v x")))),
    ],
}

# Warnings docutils gives on the corpus, each for a reason the model asks for.
EXPECTED_WARNINGS = {
    # A table without columns keeps its caption: the directive stands alone.
    'Content block expected for the "table" directive': "tables",
    # An empty note is a footnote without a body; newer docutils releases
    # warn about that, older ones read it silently.
    "Footnote content expected": "blocks",
}


@pytest.mark.parametrize("name", sorted(CORPUS))
def test_docutils_reads_the_corpus_without_complaint(name):
    out = rst(*CORPUS[name])
    tree, messages = docutils_tree(out)
    assert levels(messages, "ERROR", "SEVERE") == [], out
    unexpected = [m for m in levels(messages, "WARNING")
                  if not any(k in m and EXPECTED_WARNINGS[k] == name for k in EXPECTED_WARNINGS)]
    assert unexpected == [], out


def noted_chain(depth, wrap):
    """A paragraph "w0" whose note holds `wrap` of a paragraph "w1" with the
    next note, `depth` notes deep; the last one holds "w<depth>"."""
    inner = P(S("w%d" % depth))
    for k in range(depth - 1, -1, -1):
        inner = P(S("w%d" % k), note(wrap(inner)))
    return inner


# Notes where a division may take its first paragraph as its title: each
# note is written once, numbered in order, and holds its own words.
NOTES_ONCE = [
    ("in divisions, four deep", noted_chain(4, lambda b: div([], b)), ["w1", "w2", "w3", "w4"]),
    ("in tips, three deep", noted_chain(3, lambda b: div(["tip"], b)), ["w1", "w2", "w3"]),
    ("in a numbering directive's division", div(["sectnum"], noted_chain(1, lambda b: b)), ["w1"]),
    ("in an admonition's title", div(["admonition"], noted_chain(1, lambda b: b), P(S("body"))),
     ["w1"]),
    ("in divisions in table cells",
     noted_chain(2, lambda b: table([], [row(cell(div([], b)), C("y"))])), ["w1", "w2"]),
]


@pytest.mark.parametrize("name,block,texts", NOTES_ONCE, ids=[c[0] for c in NOTES_ONCE])
def test_each_note_written_once(name, block, texts):
    out = rst(block)
    for word in texts:
        assert out.count(word) == 1, out
    tree, messages = docutils_tree(out)
    assert levels(messages, "WARNING", "ERROR", "SEVERE") == [], out
    footnotes = list(tree.findall(nodes.footnote))
    assert [f[0].astext() for f in footnotes] == [str(n) for n in range(1, len(texts) + 1)]
    assert [f[1].astext().split()[0] for f in footnotes] == texts
    assert len(list(tree.findall(nodes.footnote_reference))) == len(texts)


# Tables in tables, each level `level(inner, k)` around the one inside it
# with words of its own ending in its number k: the deepest levels are
# drawn without measuring their cells, and their grids must still hold
# every line of every cell inside its borders.
NESTED_TABLES = [
    ("a word beside", lambda b, k: table([], [row(cell(b), C("y%d" % k))])),
    ("one column under a head", lambda b, k: table([row(C("h%d" % k))], [row(cell(b))], ncols=1)),
    ("across two columns", lambda b, k: table([], [row(cell(b, cs=2)), row(C("a%d" % k), C("b%d" % k))])),
    ("across two rows", lambda b, k: table([], [row(cell(b, rs=2), C("a%d" % k)), row(C("b%d" % k))])),
    ("beside a cell across columns",
     lambda b, k: table([], [row(cell(b), C("a%d" % k), C("b%d" % k)), row(cell(Pl(S("c%d" % k)), cs=3))],
                        ncols=3)),
    ("columns with widths", lambda b, k: table([], [row(cell(b), C("y%d" % k))], widths=[0.2, 0.3])),
    ("beside a long word", lambda b, k: table([], [row(cell(b), C("w" * 50 + str(k)))])),
    ("beside a long code line", lambda b, k: table([], [row(cell(b), cell(code("c" * 60 + str(k))))])),
    ("beside a long paragraph", lambda b, k: table([], [row(cell(b), C(" ".join(["p%d" % k] * 40)))])),
    ("with captions", lambda b, k: table([], [row(cell(b), C("y%d" % k))], caption=[S("t%d" % k)])),
]


@pytest.mark.parametrize("depth", list(range(1, 13)) + [50])
@pytest.mark.parametrize("name,level", NESTED_TABLES, ids=[c[0] for c in NESTED_TABLES])
def test_nested_tables_read_back_at_every_depth(name, level, depth):
    inner = P(S("x"))
    for k in range(depth, 0, -1):
        inner = level(inner, k)
    try:
        out = rst(inner)
    except RuntimeError as e:
        # Every level copies the grid inside it: deep enough, that is more
        # than the budget allows.
        assert depth > 12 and "far larger than the document" in str(e)
        return
    tree, messages = docutils_tree(out)
    assert levels(messages, "WARNING", "ERROR", "SEVERE") == [], out
    assert len(list(tree.findall(nodes.table))) == depth, out
    found = tree.astext().split()
    for k in range(1, depth + 1):
        mine = [w for w in found if re.fullmatch(r"[a-z]+%d" % k, w)]
        assert mine, (k, out)
    assert "x" in found


def test_docutils_tree_matches_the_model():
    blocks = [
        H(1, S("Top")), P(S("intro"), note(P(S("body")))),
        H(3, S("Sub")),
        bullets([Pl(S("a"))], [Pl(S("b"))], [Pl(S("c"))]),
        ordered(1, "DefaultStyle", "DefaultDelim", [Pl(S("x"))], [Pl(S("y"))]),
        code("literal\n  text"),
        P(link(words("a link"), "http://e.org/p q"), SP,
          image([S("pic")], "pic.png", [("width", "20px"), ("height", "10px")])),
        div(["warning"], P(S("careful"))),
        P(S("m"), SP, math("a^2", True), SP, S("after")),
        H(2, S("Second")), P(S("end")),
    ]
    tree, messages = docutils_tree(rst(*blocks))
    assert messages == []
    sections = list(tree.findall(nodes.section))
    depth = {}
    for s in sections:
        d, p = 0, s.parent
        while p is not None:
            d += isinstance(p, nodes.section)
            p = p.parent
        depth[s[0].astext()] = d
    assert depth == {"Top": 0, "Sub": 1, "Second": 1}
    lists = list(tree.findall(nodes.bullet_list)) + list(tree.findall(nodes.enumerated_list))
    assert [(type(l).__name__, len(l)) for l in lists] == [("bullet_list", 3), ("enumerated_list", 2)]
    assert [b.astext() for b in tree.findall(nodes.literal_block)] == ["literal\n  text"]
    footnotes = list(tree.findall(nodes.footnote))
    assert [f[-1].astext() for f in footnotes] == ["body"]
    assert len(list(tree.findall(nodes.footnote_reference))) == 1
    # The substitution resolved: the image stands in the paragraph.
    images = [i for i in tree.findall(nodes.image) if isinstance(i.parent, nodes.paragraph)]
    assert [(i["uri"], i.get("width"), i.get("height")) for i in images] == [("pic.png", "20px", "10px")]
    assert [r.get("refuri") for r in tree.findall(nodes.reference)] == ["http://e.org/p%20q"]
    assert [w.astext() for w in tree.findall(nodes.warning)] == ["careful"]
    assert [m.astext() for m in tree.findall(nodes.math_block)] == ["a^2"]


def test_round_trip_through_the_reader():
    source = doc(H(1, S("T")), P(*words("a b")), bullets([Pl(S("x"))], [Pl(S("y"))]),
                 code("c"))
    try:
        back = convert("rst", "json", rst(json.loads(source)["blocks"][0]))
    except Exception as e:  # noqa: BLE001
        pytest.skip("no rst reader yet: %s" % e)
    out = rst(*json.loads(source)["blocks"])
    again = json.loads(convert("rst", "json", out))["blocks"]
    assert [b["t"] for b in again] == ["Header", "Para", "BulletList", "CodeBlock"]
    del back


# rst read and written back: docutils reads the output without a warning.
ROUND_TRIPS = [
    # A soft hyphen takes a column in a simple table.
    "=== = = =\n170 \xad x y\n180 a b c\n=== = = =\n",
    # A literal that holds backquotes ends at the first end-string fit to end it.
    'use "````double back-quotes````". x\n',
    # Raw text from a file that is not read.
    ".. raw:: html\n   :file: x.html\n\nafter\n",
    # Empty inline code.
    "a :literal:`` b\n",
    # A field whose name is a no-break space.
    ":x: checked\n:\u00a0: unchecked\n",
    # A bar in a literal where a column's border runs, once the cell's
    # leading space is trimmed.
    "+--------------+----------+-----------+-----------+\n"
    "| row 1, col 1 | column 2 | column 3  | column 4  |\n"
    "+--------------+----------+-----------+-----------+\n"
    "| row 2        |  Use the command ``ls | more``.  |\n"
    "+--------------+----------+-----------+-----------+\n",
    # A target before a table of contents.
    ".. _top:\n\n.. contents::\n\nA\n=\n\ntext\n",
]


@pytest.mark.parametrize("text", ROUND_TRIPS)
def test_rst_written_back_reads_without_warnings(text):
    out = convert("rst", "rst", text)
    _, messages = docutils_tree(out)
    assert levels(messages, "WARNING", "ERROR", "SEVERE") == [], out


def test_file_included_twice_writes_each_title_once(tmp_path, monkeypatch):
    # Titles without letters take generated identifiers, unique across the
    # document and what it includes, so their targets are not duplicated.
    monkeypatch.chdir(tmp_path)
    (tmp_path / "b.txt").write_text("!!!\n---\n\nbody\n\n???\n---\n\nmore\n")
    out = convert("rst", "rst", "Top\n===\n\n.. include:: b.txt\n\n.. include:: b.txt\n")
    _, messages = docutils_tree(out)
    assert levels(messages, "WARNING", "ERROR", "SEVERE") == [], out
    assert out.count("body") == 2 and out.count("more") == 2
