"""The CommonMark writer: block forms, escaping and line starts, lists,
notes, HTML inside HTML links, math as text, and round trips through the
project's reader and a real consumer."""
import json
import re
import shutil
import subprocess
from pathlib import Path

import pytest

from _ffi_wrapper import convert
from markdown_doc import (BR, HR, SOFT, SPACE, attr, bullets, code, code_block, cite, citation,
                          deflist, div, doc, figure, header, image, line_block, link, math, note,
                          ordered, para, plain, quote, quoted, raw, raw_block, s, span, words,
                          wrap)

ROOT = Path(__file__).resolve().parent.parent


def write(d, **kw):
    return convert("json", "commonmark", d, **kw)


# --- Blocks -------------------------------------------------------------------

BLOCK_CASES = [
    ("two bullet lists", doc(bullets([plain(s("a"))]), bullets([plain(s("b"))])),
     "- a\n\n<!-- -->\n\n- b"),
    ("bullet then ordered", doc(bullets([plain(s("a"))]), ordered([plain(s("b"))])),
     "- a\n\n1.  b"),
    ("two ordered lists", doc(ordered([plain(s("a"))]), ordered([plain(s("b"))])),
     "1.  a\n\n<!-- -->\n\n1.  b"),
    ("list then indented code", doc(bullets([plain(s("a"))]), code_block("x\n")),
     "- a\n\n<!-- -->\n\n    x"),
    ("list then fenced code", doc(bullets([plain(s("a"))]), code_block("x\n", attr("", ["c"]))),
     "- a\n\n``` c\nx\n```"),
    ("five backticks", doc(code_block("a `````\n", attr("", ["c"]))),
     "`````` c\na `````\n``````"),
    ("code with only an identifier", doc(code_block("a\n", attr("i"))), "```\na\n```"),
    ("empty fenced code", doc(code_block("", attr("", ["c"]))), "``` c\n```"),
    ("heading level 0", doc(header(0, [s("h")])), "# h"),
    ("heading level 9", doc(header(9, [s("h")], attr("i", ["c"]))), "###### h"),
    ("empty heading", doc(header(2, [])), "## "),
    ("latex raw block left out", doc(para(s("a")), raw_block("latex", "\\x"), para(s("b"))),
     "a\n\nb"),
    ("html raw block", doc(raw_block("html", "a\n\nb\n")), "a\n&#10;b"),
    ("line block", doc(line_block([s("a")], [s("-"), SPACE, s("b")])), "a\\\n\\- b"),
    ("quote", doc(quote(para(s("a")), para(s("b")))), "> a\n>\n> b"),
    ("tight item with a nested list",
     doc(bullets([plain(s("a")), bullets([plain(s("b"))])])), "- a\n  - b"),
    ("loose list", doc(bullets([para(s("a"))], [plain(s("b"))])), "- a\n\n- b"),
    # On the marker line, so the item is not left empty.
    ("rule first in an item", doc(bullets([HR])), "- * * *"),
    ("definition list", doc(deflist([[s("t")], [[para(s("d"))], [para(s("e"))]]])),
     "t  \nd\n\ne"),
    ("term without definitions", doc(deflist([[s("t")], []])), "t  "),
    ("div", doc(div(para(s("x")), a=attr("i", ["c"]))), '<div id="i" class="c">\n\nx\n\n</div>'),
    ("empty div", doc(div(a=attr("i"))), '<div id="i">\n\n</div>'),
    ("rule", doc(HR), "-" * 72),
    ("rule in a quote", doc(quote(HR)), "> " + "-" * 70),
]


@pytest.mark.parametrize("name,d,expected", BLOCK_CASES, ids=[c[0] for c in BLOCK_CASES])
def test_blocks(name, d, expected):
    assert write(d) == expected


def test_ordered_markers_are_padded_and_widen():
    out = write(doc(ordered(*[[plain(s("x"))] for _ in range(10)], start=9)))
    lines = out.split("\n")
    assert lines[0] == "9.  x" and lines[-1] == "18. x"
    out = write(doc(ordered([plain(s("x")), plain(s("y"))], start=100, delim="TwoParens",
                            style="LowerRoman")))
    # Two Plain blocks of one item stay apart.
    assert out == "100) x\n\n     y"
    big = write(doc(ordered([plain(s("a"))], [plain(s("b"))], start=2**63 - 1)))
    assert big == f"{2**63 - 1}. a\n{2**63 - 1}. b"


def test_wrap_modes_and_the_rule_width():
    long = doc(para(*words("aa " * 40)), HR)
    for mode in ("none", "preserve"):
        out = write(long, wrap=mode)
        assert out.split("\n")[0].count("aa") == 40
        assert out.endswith("\n" + "-" * 72)
    assert max(len(l) for l in write(long).split("\n")) == 72


def test_tables_and_figures_are_html():
    out = write(doc(figure([plain(s("cap"))], [plain(image([s("alt")], "i.png"))])))
    assert out.startswith("<figure>") and out.endswith("</figure>") and "\n\n" not in out


# --- Notes --------------------------------------------------------------------

def test_notes():
    out = write(doc(para(s("a"), note(para(*words("one two"))), SPACE, s("b"),
                         note(code_block("x", attr("", ["c"]))), SPACE, s("c"), note())))
    assert out == "a[1] b[2] c[3]\n\n[1] one two\n\n[2]\n``` c\nx\n```\n\n[3]"
    # An outer note is numbered before the notes inside it; the first line
    # of a note leaves room for its label.
    out = write(doc(para(s("a"), note(para(s("b"), note(para(s("c"))))))))
    assert out == "a[1]\n\n[1] b[2]\n\n[2] c"
    out = write(doc(para(s("a"), note(para(*words("x" * 6 + " " + "y" * 6))))), columns=12)
    assert out.endswith("[1] xxxxxx\nyyyyyy")


# --- Inlines and escaping -------------------------------------------------------

ESCAPES = [
    ("a*b", "a\\*b"), ("[x]", "\\[x\\]"), ("![x]", "\\![x\\]"), ("a<b>", "a\\<b\\>"),
    ("`x`", "\\`x\\`"), ("\\alpha", "\\alpha"), ("a\\,b", "a\\\\,b"), ("x\\", "x\\\\"),
    ("&amp;", "\\&amp;"), ("&#35;", "\\&#35;"), ("&#x1F;", "\\&#x1F;"), ("&", "&"),
    ("&nosuchname;", "&nosuchname;"), ("#tag", "\\#tag"), ("a#b", "a#b"),
    ("_a", "\\_a"), ("a_b", "a_b"), ("~|$={}", "~|$={}"),
]


@pytest.mark.parametrize("text,expected", ESCAPES)
def test_escape_table(text, expected):
    assert write(doc(para(s("w"), SPACE, s(text)))) == "w " + expected
    back = json.loads(convert("commonmark", "json", write(doc(para(s("w"), SPACE, s(text))))))
    assert back["blocks"][0]["c"][2] == s(text)


# (first word of a paragraph, written as)
LINE_STARTS = [
    ("-", "\\-"), ("+", "\\+"), ("1.", "1\\."), ("123456789)", "123456789\\)"),
    ("1234567890.", "1234567890."), ("(3)", "\\(3\\)"), ("(12345678)", "\\(12345678\\)"),
    ("(123456789)", "(123456789)"), ("-x", "-x"), ("---", "\\---"), ("===", "\\==="),
    ("#", "\\#"), (">", "\\>"),
]


@pytest.mark.parametrize("word,expected", LINE_STARTS)
def test_line_start_table(word, expected):
    d = doc(para(s(word), SPACE, s("x")))
    assert write(d) == expected + " x"
    assert json.loads(convert("commonmark", "json", write(d)))["blocks"] == json.loads(d)["blocks"]


def test_words_that_would_open_a_block_never_start_a_line():
    # Filling at a narrow width would otherwise start a list item, a rule or a
    # heading underline; after a hard break the line-start escapes apply.
    for word in ["1.", "1)", "-", "+", "---", "===", "=", "--"]:
        d = doc(para(*words(f"see {word} and {word}")))
        out = write(d, columns=3)
        assert not any(l.startswith(word) for l in out.split("\n")), (word, out)
        back = json.loads(convert("commonmark", "json", out))["blocks"]
        assert normalise(back) == json.loads(d)["blocks"], word
    d = doc(para(s("a"), BR, s("-"), SPACE, s("b"), BR, s("==="), BR, s("1."), SPACE, s("c")))
    out = write(d)
    assert out == "a\\\n\\- b\\\n\\===\\\n1\\. c"
    assert json.loads(convert("commonmark", "json", out))["blocks"] == json.loads(d)["blocks"]


INLINE_CASES = [
    ("bang before a link", [s("Wow!"), link([s("x")], "u")], "Wow\\![x](u)"),
    ("bang and bracket in link text", [link([s("![x]")], "u")], "[\\!\\[x\\]](u)"),
    ("emph in emph", [wrap("Emph", wrap("Emph", s("a")))], "*_a_*"),
    ("strong in strong", [wrap("Strong", wrap("Strong", s("a")))], "**__a__**"),
    ("empty emph", [s("a"), wrap("Emph")], "a"),
    ("html tags", [wrap("Underline", s("u")), wrap("Strikeout", s("s")),
                   wrap("Superscript", s("p")), wrap("Subscript", s("b")),
                   wrap("SmallCaps", s("c"))],
     '<u>u</u><s>s</s><sup>p</sup><sub>b</sub><span class="smallcaps">c</span>'),
    ("quotes", [quoted([s("a")]), quoted([s("b")], single=True)], "\u201ca\u201d\u2018b\u2019"),
    ("citation content only", [cite([citation("doe")], [s("@doe")])], "@doe"),
    ("code", [code("a`b")], "`` a`b ``"),
    ("raw html and latex", [raw("html", "<b>"), raw("latex", "\\x")], "<b>"),
    ("empty span with attributes", [span([], attr("i"))], '<span id="i"></span>'),
    ("span without attributes", [span([s("a")])], "a"),
    ("plain link", [link([s("t")], "http://x.org/a b", "T")], '[t](<http://x.org/a b> "T")'),
    ("autolink", [link([s("http://x.org")], "http://x.org")], "<http://x.org>"),
    ("link with a class", [link([wrap("Emph", s("w"))], "http://x", a=attr("", ["c"]))],
     '<a href="http://x" class="c"><em>w</em></a>'),
    ("html forms inside an html link",
     [link([s("a<&"), code("c<"), wrap("Strong", s("b")), wrap("Strikeout", s("d")), BR,
            cite([citation("x"), citation("y")], [s("z")]), link([s("in")], "v")], "u",
           a=attr("i"))],
     '<a href="u" id="i">a&lt;&amp;<code>c&lt;</code><strong>b</strong><del>d</del><br />'
     '<span class="citation" data-cites="x y">z</span><span>in</span></a>'),
    ("image", [image([s("alt")], "i.png", "T")], '![alt](i.png "T")'),
    ("image with attributes", [image([s("a\"")], "i.png", "T", attr("i", [], [("width", "50")]))],
     '<img src="i.png" title="T" id="i" width="50" alt="a&quot;" />'),
    ("line break", [s("a"), BR, s("b")], "a\\\nb"),
]


@pytest.mark.parametrize("name,inl,expected", INLINE_CASES, ids=[c[0] for c in INLINE_CASES])
def test_inlines(name, inl, expected):
    assert write(doc(para(*inl)), columns=1000) == expected


def test_html_links_are_laid_out_as_one_unit():
    d = doc(para(*words("aaaa bbbb"), SPACE,
                 link(words("cc dd ee"), "http://x", a=attr("", ["k"])), SPACE, s("z")))
    out = write(d, columns=20)
    assert out == 'aaaa bbbb\n<a href="http://x"\nclass="k">cc dd\nee</a> z'


# (TeX, display, expected text after "a")
MATH_CASES = [
    ("x^2", False, "a *x*<sup>2</sup>"),
    ("x \\leq y", True, "a\n*x*\u2004\u2264\u2004*y*"),
    ("\\frac{a}{b}", False, "a $\\frac{a}{b}$"),
    ("  \\sqrt{x} ", False, "a $\\sqrt{x}$"),
    ("\\frac{a}{b}", True, "a\n$$\\frac{a}{b}$$"),
    # Malformed TeX: the fallback, escaped like any text.
    ("a*b\\", False, "a $a\\*b\\\\$"),
    ("   ", False, "a"),
    ("   ", True, "a"),
]


@pytest.mark.parametrize("tex,display,expected", MATH_CASES)
def test_math_as_text(tex, display, expected):
    out = write(doc(para(s("a"), SPACE if not display else s(""), math(tex, display))))
    assert out.rstrip() == expected


# --- Mended faults ------------------------------------------------------------

@pytest.mark.parametrize("tag", ["script", "style", "pre", "textarea", "SCRIPT"])
def test_blocks_closed_by_their_tag_keep_blank_lines(tag):
    html = f"<{tag}>\nvar a = 1;\n\nvar b = '&#10;';\n</{tag}>\n\nafter\n\nmore\n"
    out = write(doc(raw_block("html", html)))
    assert out == f"<{tag}>\nvar a = 1;\n\nvar b = '&#10;';\n</{tag}>\n&#10;after\n&#10;more"
    # Other blocks still hide their blank lines.
    assert write(doc(raw_block("html", "<div>\n\nx\n</div>\n"))) == "<div>\n&#10;x\n</div>"
    assert write(doc(raw_block("html", "<scripts>\n\nx\n"))) == "<scripts>\n&#10;x"


CMARK = shutil.which("cmark")


@pytest.mark.skipif(CMARK is None, reason="cmark is not installed")
def test_script_block_reaches_cmark_unchanged():
    html = "<script>\nvar a = 1;\n\nvar b = 2;\n</script>\n"
    out = write(doc(raw_block("html", html), para(s("x"))))
    rendered = subprocess.run([CMARK, "--unsafe"], input=out, capture_output=True, text=True,
                              check=True).stdout
    assert rendered == html + "<p>x</p>\n"


# --- Round trips ----------------------------------------------------------------

CORPUS = sorted(
    [ROOT / "README.md"] + list((ROOT / "docs").glob("*.md")) + list((ROOT / "bench").glob("**/README.md"))
    + [p for p in (ROOT / "fuzz" / "corpus" / "markdown").iterdir() if p.is_file()])

OWN_DOCUMENTS = [
    "# Notes\n\nSome *emphasis*, **strong** and `code`.\n\n- one\n- two\n  - nested\n\n"
    "1. first\n2. second\n\n> a quote\n> over lines\n\n```c\nint x;\n```\n",
    "A [link](http://example.com \"title\") and <https://example.org>.\n\n"
    "~~struck~~ text, a_b_c, 2*3*4, a\\\nhard break.\n",
    "Para with a very long line that will certainly be filled into several lines by the "
    "writer at the default width of seventy-two columns, containing 1. and - and + signs "
    "that must not start list items, nor === nor --- rules.\n\nLast.\n",
    "<div>\n<b>raw</b>\n\n</div>\n\n<script>\nlet a;\n\nlet b;\n</script>\n\n"
    "10) ten\n11) eleven\n\n* [x](y) ![i](j)\n",
]


def normalise(x):
    """Soft breaks become spaces, spans without attributes leave their content."""
    if isinstance(x, list):
        out = []
        for v in x:
            if isinstance(v, dict) and v.get("t") == "Span" and v["c"][0] == ["", [], []]:
                out.extend(normalise(v["c"][1]))
            elif isinstance(v, dict) and v == {"t": "RawBlock", "c": ["html", "<!-- -->\n"]}:
                continue  # the separator between adjacent lists
            else:
                out.append(normalise(v))
        return out
    if isinstance(x, dict):
        if x.get("t") == "SoftBreak":
            return {"t": "Space"}
        return {k: normalise(v) for k, v in x.items()}
    return x


def sources():
    return [(f"own{i}", t) for i, t in enumerate(OWN_DOCUMENTS)] + [
        (str(p.relative_to(ROOT)), p.read_text(encoding="utf-8")) for p in CORPUS]


def test_round_trip_through_the_reader():
    failures = []
    for name, src in sources():
        d = convert("commonmark", "json", src)
        for cols in (72, 10):
            back = convert("commonmark", "json", write(d, columns=cols))
            if normalise(json.loads(back)) != normalise(json.loads(d)):
                failures.append((name, cols))
    assert failures == []


def normalise_html(html):
    html = html.replace("<!-- -->", "")
    html = re.sub(r"\s+", " ", html)
    html = re.sub(r"> <", "><", html)
    return html.strip()


@pytest.mark.skipif(CMARK is None, reason="cmark is not installed")
def test_cmark_renders_the_round_trip_alike():
    def render(text):
        return normalise_html(subprocess.run([CMARK, "--unsafe"], input=text, capture_output=True,
                                             text=True, check=True).stdout)
    failures = []
    for name, src in sources():
        for cols in (72, 10):
            if render(src) != render(convert("commonmark", "commonmark", src, columns=cols)):
                failures.append((name, cols))
    assert failures == []


def test_odd_input_writes():
    d = doc(para(s("")), bullets(), ordered(), bullets([]), deflist(), header(3, [SPACE]),
            quote(), para(link([], ""), image([], "")), line_block())
    assert isinstance(write(d), str)
