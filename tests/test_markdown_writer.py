"""The Markdown writer family: the seven dialects' forms, escaping that reads
back, notes, math without a syntax, round trips and a real consumer."""
import json
import re
import shutil
import subprocess
from pathlib import Path
from urllib.parse import unquote

import pytest

from _ffi_wrapper import convert
from markdown_doc import (BR, HR, SOFT, SPACE, attr, bullets, cite, citation, code, code_block,
                          deflist, div, doc, figure, header, image, line_block, link, math,
                          note, ordered, para, plain, quote, quoted, raw, raw_block, s, span,
                          words, wrap)

DIALECTS = ["markdown", "gfm", "commonmark_x", "markdown_strict", "markdown_github",
            "markdown_phpextra", "markdown_mmd"]
ROOT = Path(__file__).resolve().parent.parent


def write(d, to, **kw):
    return convert("json", to, d, **kw)


def blocks_of(fmt, text):
    return json.loads(convert(fmt, "json", text))["blocks"]


# One row per construct of the block matrix: the form each dialect writes.
MATRIX = {
    "code": (doc(code_block("x = 1\n", attr("", ["py"], [("k", "v")]))), [
        '``` {.py k="v"}\nx = 1\n```', "``` py\nx = 1\n```", '``` {.py k="v"}\nx = 1\n```',
        "    x = 1", "``` py\nx = 1\n```", "~~~ py\nx = 1\n~~~", "``` py\nx = 1\n```"]),
    "code with only an identifier": (doc(code_block("x", attr("i"))), [
        "``` {#i}\nx\n```", "```\nx\n```", "``` {#i}\nx\n```", "    x", "```\nx\n```",
        "~~~\nx\n~~~", "```\nx\n```"]),
    "latex raw block": (doc(raw_block("latex", "\\foo\n")), [
        "\\foo", "", "```{=latex}\n\\foo\n```", "", "", "", "```{=latex}\n\\foo\n```"]),
    "heading attributes": (doc(header(2, words("A b"), attr("x", ["c"]))), [
        "## A b {#x .c}", "## A b", "## A b {#x .c}", "## A b", "## A b", "## A b {#x .c}",
        "## A b [x]"]),
    "ordered list": (doc(ordered([plain(s("a"))], [plain(s("b"))], start=5, style="LowerAlpha",
                                 delim="TwoParens")), [
        "(e) a\n(f) b", "5)  a\n6)  b", "(e) a\n(f) b", "1.  a\n2.  b", "1.  a\n2.  b",
        "1.  a\n2.  b", "1.  a\n2.  b"]),
    "task list": (doc(bullets([plain(s("\u2610"), SPACE, s("open"))],
                              [plain(s("\u2612"), SPACE, s("done"))])), [
        "- [ ] open\n- [x] done", "- [ ] open\n- [x] done", "- [ ] open\n- [x] done",
        "- \u2610 open\n- \u2612 done", "- [ ] open\n- [x] done", "- \u2610 open\n- \u2612 done",
        "- \u2610 open\n- \u2612 done"]),
    "definition list": (doc(deflist(([s("T")], [[plain(s("d"))]]))), [
        "T\n: d", "T  \nd", "T\n: d", "T  \nd", "T  \nd", "T\n: d", "T\n: d"]),
    "line block": (doc(line_block([s("a")], [s("b")])), [
        "| a\n| b", "a\\\nb", "a\\\nb", "a  \nb", "a  \nb", "a  \nb", "a  \nb"]),
    "div": (doc(div(para(s("x")), a=attr("", ["warning"]))), [
        "::: warning\nx\n:::", '<div class="warning">\n\nx\n\n</div>', "::: {.warning}\nx\n:::",
        '<div class="warning">\n<p>x</p>\n</div>', '<div class="warning">\n<p>x</p>\n</div>',
        '<div class="warning" markdown="1">\n\nx\n\n</div>',
        '<div class="warning" markdown="1">\n\nx\n\n</div>']),
}
FIGURE_HTML = ('<figure>\n<img src="i.png" alt="cap" />\n'
               '<figcaption aria-hidden="true">cap</figcaption>\n</figure>')
MATRIX["figure"] = (doc(figure([plain(s("cap"))], [plain(image([s("cap")], "i.png"))])), [
    "![cap](i.png)", FIGURE_HTML, FIGURE_HTML, FIGURE_HTML, FIGURE_HTML, FIGURE_HTML,
    "![cap](i.png)"])


@pytest.mark.parametrize("construct", list(MATRIX))
def test_block_forms_per_dialect(construct):
    d, expected = MATRIX[construct]
    assert [write(d, to) for to in DIALECTS] == expected


def P(*inl):
    return doc(para(*inl))


# (inlines, output name, expected text)
INLINE_CASES = [
    (P(wrap("Emph", s("a")), SPACE, wrap("Emph"), SPACE, wrap("Strong")), "gfm", "*a* ** ****"),
    (P(wrap("Underline", s("u"))), "markdown", "[u]{.underline}"),
    (P(wrap("Underline", s("u"))), "gfm", "<u>u</u>"),
    (P(wrap("Strikeout", s("x"))), "gfm", "~~x~~"),
    (P(wrap("Strikeout", s("x"))), "markdown_strict", "<s>x</s>"),
    (P(wrap("Superscript", s("2")), SPACE, wrap("Subscript", s("i"))), "markdown", "^2^ ~i~"),
    (P(wrap("Superscript", s("2")), SPACE, wrap("Subscript", s("i"))), "gfm",
     "<sup>2</sup> <sub>i</sub>"),
    (P(wrap("SmallCaps", s("Sc"))), "commonmark_x", "[Sc]{.smallcaps}"),
    (P(wrap("SmallCaps", s("Sc"))), "gfm", '<span class="smallcaps">Sc</span>'),
    (P(quoted([s("d")]), SPACE, quoted([s("s")], True)), "markdown", "\"d\" 's'"),
    (P(quoted([s("d")]), SPACE, quoted([s("s")], True)), "gfm", "\u201cd\u201d \u2018s\u2019"),
    (P(cite([citation("doe")], [s("x")]), SPACE,
       cite([citation("roe", "AuthorInText")], [s("x")]), SPACE,
       cite([citation("a", "SuppressAuthor")], [s("x")]), SPACE,
       cite([citation("a", prefix=[s("see")], suffix=words(", p. 3")), citation("b")], [s("x")])),
     "markdown", "[@doe] @roe [-@a] [see @a, p. 3; @b]"),
    (P(cite([citation("doe")], [s("cited")])), "gfm", "cited"),
    # The classes follow where the dialect reads code attributes.
    (P(code("a`b", attr("", ["py"]))), "markdown", "`` a`b ``{.py}"),
    (P(code("a`b", attr("", ["py"]))), "gfm", "`` a`b ``"),
    (P(s("a"), BR, s("b")), "gfm", "a\\\nb"),
    (P(s("a"), BR, s("b")), "markdown", "a\\\nb"),
    (P(s("a"), BR, s("b")), "markdown_strict", "a  \nb"),
    (P(raw("html", "<b>"), SPACE, raw("latex", "\\x"), SPACE, raw("HTML", "<i>"), SPACE,
       raw("tex", "a``b")), "markdown", "`<b>`{=html} `\\x`{=latex} `<i>`{=HTML} ``` a``b ```{=tex}"),
    (P(raw("html", "<b>"), SPACE, raw("latex", "\\x"), SPACE, raw("HTML", "<i>")), "gfm", "<b>"),
    (P(link([s("http://a.b")], "http://a.b", a=attr("", ["uri"])), SPACE,
       link([s("me@x.org")], "mailto:me@x.org")), "gfm", "<http://a.b> <me@x.org>"),
    (P(link([s("t")], "http://a.b", a=attr("i", ["uri"]))), "markdown", "[t](http://a.b){#i .uri}"),
    (P(link([s("t")], "http://a.b", a=attr("i", ["uri"]))), "gfm",
     '<a href="http://a.b" id="i" class="uri">t</a>'),
    (P(link([s("a"), SPACE, link([s("b")], "v", a=attr("j"))], "u", a=attr("i"))), "gfm",
     '<a href="u" id="i">a <span id="j">b</span></a>'),
    (P(s("Wow!"), link([s("x")], "u"), SPACE, s("Hi!")), "gfm", "Wow\\![x](u) Hi!"),
    # A paragraph of the image alone would read as a figure.
    (P(image([s("alt")], "i.png", a=attr("", [], [("width", "10")]))), "markdown",
     '![alt](i.png){width="10"}&#32;'),
    (P(image([s("alt")], "i.png", a=attr("", [], [("width", "10")]))), "gfm",
     '<img src="i.png" width="10" alt="alt" />'),
    (P(span([s("x")], attr("i", ["c"])), SPACE, span([s("y")])), "markdown", "[x]{#i .c} y"),
    (P(span([s("x")], attr("i", ["c"])), SPACE, span([s("y")])), "gfm",
     '<span id="i" class="c">x</span> y'),
    (P(math("x^2"), SPACE, math("y", True)), "markdown", "$x^2$ $$y$$"),
    (P(math("x"), SPACE, math("y", True)), "markdown", "$x$ $$y$$"),
    (P(math("x")), "markdown+tex_math_single_backslash-tex_math_dollars", "\\(x\\)"),
]


@pytest.mark.parametrize("d, to, expected", INLINE_CASES)
def test_inline_forms(d, to, expected):
    assert write(d, to) == expected


def test_separators():
    b = bullets([plain(s("a"))])
    o = ordered([plain(s("b"))])
    cases = [
        ([b, b], "- a\n\n<!-- -->\n\n- a"),
        ([o, o], "1.  b\n\n<!-- -->\n\n1.  b"),
        ([b, o], "- a\n\n1.  b"),
        ([b, code_block("c")], "- a\n\n<!-- -->\n\n    c"),
        ([b, code_block("c", attr("", ["x"]))], "- a\n\n``` x\nc\n```"),
        # A block that writes nothing leaves no separator and stays out of
        # the separator rule.
        ([b, raw_block("latex", "x"), b], "- a\n\n<!-- -->\n\n- a"),
        ([para(), para(s("x"))], "x"),
    ]
    for blocks, expected in cases:
        assert write(doc(*blocks), "gfm") == expected


def test_notes_numbering_and_forms():
    inner = note(para(s("inner")))
    d = doc(para(s("a"), note(para(s("one"), inner)), s("b"), note(), s("c"),
                 note(quote(para(s("q"))), para(s("after")))))
    assert write(d, "markdown") == (
        "a[^1]b[^3]c[^4]\n\n[^1]: one[^2]\n\n[^2]: inner\n\n[^3]:\n\n"
        "[^4]:\n    > q\n\n    after")
    assert write(d, "markdown_strict") == (
        "a[1]b[3]c[4]\n\n[1] one[2]\n\n[2] inner\n\n[3]\n\n[4]\n> q\n\nafter")
    long = doc(para(s("x"), note(para(*words("word " * 20)))))
    text = write(long, "markdown_strict", columns=30).split("\n\n")[1]
    assert text.startswith("[1] word") and all(len(l) <= 30 for l in text.splitlines())


def test_columns_and_wrap_modes():
    d = doc(para(*words("aa bb cc"), SOFT, s("dd")), HR)
    # A rule given no width still has its three dashes.
    assert write(d, "markdown", columns=0) == "aa\nbb\ncc\ndd\n\n---"
    assert write(d, "markdown", columns=5) == "aa bb\ncc dd\n\n-----"
    assert write(d, "markdown", columns=5, wrap="none") == "aa bb cc dd\n\n-----"
    assert write(d, "markdown", columns=5, wrap="preserve") == "aa bb cc\ndd\n\n-----"


def test_empty_extension_set_selects_the_defaults():
    d = P(s("a|b"))
    assert write(d, "markdown_strict-raw_html") == write(d, "markdown_strict")
    assert write(P(raw("html", "<b>")), "markdown_strict-raw_html") == "<b>"
    # A set of its own is used alone.
    assert write(P(wrap("Strikeout", s("x"))), "markdown_strict+strikeout-raw_html") == "~~x~~"


def test_lists():
    two = [plain(*words("one two three four"))]
    assert write(doc(bullets(two, [plain(s("b"))])), "gfm", columns=12) == (
        "- one two\n  three four\n- b")
    assert write(doc(bullets([para(s("a")), para(s("b"))], [plain(s("c"))])), "gfm") == (
        "- a\n\n  b\n\n- c")
    tens = [[plain(s(str(i)))] for i in range(1, 101)]
    out = write(doc(ordered(*tens)), "gfm").splitlines()
    assert out[9] == "10. 10" and out[99] == "100. 100"
    assert write(doc(ordered([para(s("a")), para(s("b"))])), "gfm") == "1.  a\n\n    b"
    assert write(doc(bullets([], [plain(s("x"))])), "gfm") == "- \n- x"
    assert write(doc(ordered([])), "gfm") == "1.  "
    assert write(doc(ordered([plain(s("a"))], start=-3)), "gfm") == "-3. a"
    assert write(doc(ordered([plain(s("a"))], [plain(s("b"))], start=9223372036854775807)),
                 "gfm") == "9223372036854775807. a\n9223372036854775807. b"
    assert write(doc(bullets(), ordered(), deflist()), "gfm") == ""
    mixed = doc(bullets([plain(s("\u2610"), SPACE, s("t"))], [plain(s("plain"))]))
    assert write(mixed, "gfm") == "- \u2610 t\n- plain"
    loose = doc(deflist(([s("T")], [[para(s("a")), para(s("b"))], [plain(s("c"))]])))
    assert write(loose, "markdown") == "T\n\n: a\n\n  b\n\n: c"


def test_headings_clamp_and_implicit_identifiers():
    assert write(doc(header(0, [s("a")])), "gfm") == "# a"
    assert write(doc(header(9, [s("a")])), "gfm") == "###### a"
    assert write(doc(header(1, [], attr("x"))), "markdown_phpextra") == "# {#x}"
    assert write(doc(header(1, words("Hello world"), attr("hello-world"))), "markdown") == (
        "# Hello world")
    assert write(doc(header(1, words("Hello world"), attr("hello-world"))), "markdown_phpextra") == (
        "# Hello world {#hello-world}")
    assert write(doc(header(1, [s("a")], attr("", ["c"]))), "markdown_mmd") == "# a []"


# Texts holding the sixteen special characters in several positions.
SPECIALS = "!#$&*<>@[\\]^_`|~"
ESCAPE_TEXTS = (
    [c for c in SPECIALS]
    + ["a" + c + "b" for c in SPECIALS]
    + ["1" + c + "2" for c in SPECIALS]
    + [c + "x" for c in SPECIALS]
    + ["x" + c for c in SPECIALS]
    + ["\\" + c for c in SPECIALS]
    + ["\\\\" + c + "\\" for c in SPECIALS]
    + ["&amp;", "&#35;", "&#x41;", "&nosuch;", "![x]", "~~", "##", "@cite", "a@b", "\\alpha",
       "a\\,b", "$x$", "^sup^", "~sub~", "_a_", "__a__", "`x`", "<b>", "a|b|c", "1.", "12)"]
)


@pytest.mark.parametrize("to", DIALECTS)
def test_escaped_text_reads_back(to):
    failures = []
    for text in ESCAPE_TEXTS:
        # Bare addresses become links whatever their escapes.
        if to in ("gfm", "markdown_github") and re.search(r"\w@\w", text):
            continue
        for d in (doc(para(s(text))), doc(para(s("w"), SPACE, s(text), SPACE, s("w")))):
            out = write(d, to)
            back = blocks_of(to, out)
            if back != json.loads(d)["blocks"]:
                failures.append((text, out, back))
    assert failures == []


@pytest.mark.parametrize("text, to, expected", [
    ("#", "gfm", "\\#"),
    ("a*b", "gfm", "a\\*b"),
    ("![x]", "gfm", "\\!\\[x\\]"),
    ("a_b _c", "gfm", "a_b \\_c"),
    ("a_b", "markdown_strict", "a\\_b"),
    ("\\*", "gfm", "\\\\\\*"),
    ("\\,", "commonmark_x", "\\\\,"),
    ("\\alpha", "gfm", "\\alpha"),
    ("\\alpha", "markdown", "\\\\alpha"),
    ("&amp; & b", "gfm", "\\&amp; & b"),
    ("&amp;", "markdown_strict", "&amp;amp;"),
    ("a|b", "markdown_phpextra", "a&#124;b"),
    ("a|b", "markdown", "a\\|b"),
    ("$5 @x", "markdown", "\\$5 \\@x"),
    ("\u2014 it\u2019s", "markdown", "--- it's"),
])
def test_escape_forms(text, to, expected):
    assert write(P(s(text)), to) == expected


def test_line_starts_that_would_become_blocks():
    """Filling never starts a line with a word that would open a block."""
    # Letter, roman, parenthesised and example markers and definition
    # markers split a paragraph in the readers of some dialects.
    risky = ["-", "+", "1.", "1)", "---", "===", "=", "2.", "s.", "iv.", "(a)", "a)", "B)",
             "(iv)", "(1)", "#.", "@.", "(@)", "(@x)", ":", "~"]
    for to in DIALECTS:
        for w in risky:
            inl = words("aaaa bbbb") + [SPACE, s(w), SPACE] + words("cccc dddd")
            d = doc(para(*inl))
            for cols in (4, 9, 10):
                out = write(d, to, columns=cols)
                assert blocks_of(to, out)[0]["t"] == "Para", (to, w, cols, out)
                assert len(blocks_of(to, out)) == 1, (to, w, cols, out)
    assert write(doc(para(s("-"), SPACE, s("x"))), "gfm") == "\\- x"
    assert write(doc(para(s("---"))), "gfm") == "\\---"
    assert write(doc(para(s("7."))), "gfm") == "7\\."
    assert write(doc(para(s("1.5"), SPACE, s("a."))), "gfm") == "1.5 a."


@pytest.mark.parametrize("to", ["markdown_strict", "markdown_github", "markdown_phpextra"])
@pytest.mark.parametrize("tex, display, expected", [
    # Formulas without a text form keep the dollar fallback, escaped as text.
    ("\\frac{a}{b", False, "$\\frac{a}{b$"),
    ("  \\undefinedthing{  ", False, "$\\undefinedthing{$"),
    ("\\begin{x", True, "$$\\begin{x$$"),
    ("   ", False, ""),
    ("   ", True, ""),
])
def test_math_without_a_syntax(to, tex, display, expected):
    out = write(P(s("a"), SPACE, math(tex, display)), to)
    if not expected:
        assert out == "a"
    elif display:
        assert out == "a\n" + expected
    else:
        assert out == "a " + expected
    # The fallback reads back as the text it shows.
    shown = "".join(i.get("c", " ") for i in blocks_of(to, out)[0]["c"] if i["t"] == "Str")
    assert shown == "a" + tex.strip().join(["$$", "$$"] if display else ["$", "$"]) if expected \
        else shown == "a"


def test_mended_faults():
    # A text backslash before a non-alphanumeric character is doubled.
    assert blocks_of("gfm", write(P(s("\\*")), "gfm")) == [para(s("\\*"))]
    # Titles and URLs that would break the link are escaped.
    for url, title in [("a b", ""), ("a(b", ""), ("u", 'say "x"'), ("u", "ends\\")]:
        d = P(link([s("t")], url, title))
        for to in ("gfm", "markdown"):
            back = blocks_of(to, write(d, to))[0]["c"][0]
            # The reader percent-encodes blanks of a bracketed destination.
            assert back["t"] == "Link", (url, title)
            assert [unquote(back["c"][2][0]), back["c"][2][1]] == [url, title]
    # Fences count runs after up to three spaces.
    d = doc(code_block("  ```\nx", attr("", ["c"])))
    assert write(d, "gfm") == "```` c\n  ```\nx\n````"
    # Raw inline fences are padded; empty raw text writes nothing.
    assert write(P(raw("tex", "`x"), s("y"), raw("tex", "")), "markdown") == "`` `x ``{=tex}y"
    # Inline TeX between dollars is trimmed.
    assert write(P(math(" x ")), "markdown") == "$x$"
    # A figure's HTML has no blank line.
    fig = doc(figure([plain(s("c"))], [code_block("a\n\nb")]))
    assert "\n\n" not in write(fig, "gfm")
    # Keys the braces cannot carry are left out.
    d = doc(header(1, [s("h")], attr("i", [], [("a b", "1"), ("k}", "2"), ("#x", "3"), ("ok", "4")])))
    assert write(d, "markdown") == '# h {#i ok="4"}'


def test_odd_model_input_writes():
    odd = doc(header(0, []), header(99, [s("x")]), bullets(), ordered(start=-5),
              para(note()), deflist(([], [])), line_block(), div(), figure([], []),
              quote(), code_block(""), raw_block("html", ""), para(link([], ""), image([], "")))
    for to in DIALECTS:
        write(odd, to)


def test_standalone_template():
    d = doc(para(s("x")))
    for to in DIALECTS:
        assert convert("json", to, d, standalone=True) == "x\n"


# --- Round trips -------------------------------------------------------------

CORPUS = sorted(
    [ROOT / "README.md"] + list((ROOT / "docs").glob("*.md")) + list((ROOT / "bench").glob("**/README.md"))
    + [p for p in (ROOT / "fuzz" / "corpus" / "markdown").iterdir() if p.is_file()])


def normalise(x):
    """The reductions the writers make on purpose: soft breaks become spaces,
    spans without attributes leave only their content."""
    if isinstance(x, list):
        out = []
        for v in x:
            if isinstance(v, dict) and v.get("t") == "Span" and v["c"][0] == ["", [], []]:
                out.extend(normalise(v["c"][1]))
            else:
                out.append(normalise(v))
        return out
    if isinstance(x, dict):
        if x.get("t") == "SoftBreak":
            return {"t": "Space"}
        return {k: normalise(v) for k, v in x.items()}
    return x


# (dialect, file name): expected differences.  Simple tables under
# "markdown" read back with left alignment where the model had the default,
# and tables that need the multiline or grid form are HTML, which reads back
# as several blocks; the list separator comment reads back as a raw block; a raw TeX inline spanning lines is written as
# a code span, which joins its lines; the bracket of a citation whose suffix
# holds ";" no longer reads as one; a line "key: value" first in a document
# reads as a title block under markdown_mmd; a NUL character before raw HTML
# changes how the reader ends the block; the reader percent-encodes "|" in a
# link written in the inline form; emoji spans are HTML where no span syntax
# exists.
EXPECTED_DIFFERENCES = {
    "docs/ARCHITECTURE.md": {"markdown"}, "bench/README.md": {"markdown"},
    "bench/markdown/README.md": {"markdown"},
    "fuzz/corpus/markdown/blocks.md": set(DIALECTS), "fuzz/corpus/markdown/citations.md": {"markdown"},
    "fuzz/corpus/markdown/html.md": {"markdown", "markdown_phpextra", "markdown_mmd"},
    "fuzz/corpus/markdown/tex_markdown.md": {"markdown"}, "fuzz/corpus/markdown/tex_mmd.md": {"markdown"},
    "fuzz/corpus/markdown/gfm.md": {"gfm", "markdown_github"}, "fuzz/corpus/markdown/spans.md": {"markdown_github"},
    "fuzz/corpus/markdown/bare_links.md": {"markdown_mmd"},
}


@pytest.mark.parametrize("to", DIALECTS)
def test_round_trip_corpus(to):
    failures = []
    for path in CORPUS:
        if to in EXPECTED_DIFFERENCES.get(str(path.relative_to(ROOT)), ()):
            continue
        src = path.read_text(encoding="utf-8")
        d = convert(to, "json", src)
        for cols in (72, 10):
            back = convert(to, "json", write(d, to, columns=cols))
            if normalise(json.loads(back)) != normalise(json.loads(d)):
                failures.append((path.name, cols))
    assert failures == []


# --- A real consumer ------------------------------------------------------

CMARK_GFM = shutil.which("cmark-gfm")
GFM_EXTENSIONS = ["-e", "table", "-e", "strikethrough", "-e", "autolink", "-e", "tasklist"]

# Developers' own documents, beside the project's files.
OWN_DOCUMENTS = [
    "# Notes\n\nSome *emphasis*, **strong** and `code`.\n\n- one\n- two\n  - nested\n\n"
    "1. first\n2. second\n\n> a quote\n> over lines\n\n```c\nint x;\n```\n",
    "A [link](http://example.com \"title\") and <https://example.org>.\n\n"
    "- [ ] open task\n- [x] done task\n\n~~struck~~ text, a_b_c, 2*3*4.\n",
    "Para with a very long line that will certainly be filled into several lines by the "
    "writer at the default width of seventy-two columns, containing 1. and - and + signs "
    "that must not start list items, nor === nor --- rules.\n\nLast.\n",
    "<div>\n<b>raw</b>\n</div>\n\nText with a footnote.[^1]\n\n[^1]: The note.\n",
]


def normalise_html(html):
    html = re.sub(r"\s+", " ", html)
    html = re.sub(r"> <", "><", html)
    return html.strip()


@pytest.mark.skipif(CMARK_GFM is None, reason="cmark-gfm is not installed")
def test_cmark_gfm_renders_the_round_trip_alike():
    def render(text):
        return normalise_html(subprocess.run([CMARK_GFM, "--unsafe", *GFM_EXTENSIONS],
                                             input=text, capture_output=True, text=True,
                                             check=True).stdout)
    # bare_links.md: the reader ends bare links elsewhere than
    # cmark-gfm does; blocks.md: the reader reads a task item after a plain
    # item as a second list, which the writer keeps apart; gfm.md: emoji are
    # the reader's, written as spans.
    exceptions = {"bare_links.md", "blocks.md", "gfm.md"}
    texts = [(f"own{i}", t) for i, t in enumerate(OWN_DOCUMENTS)]
    texts += [(p.name, p.read_text(encoding="utf-8")) for p in CORPUS if p.name not in exceptions]
    failures = []
    for name, text in texts:
        out = convert("gfm", "gfm", text)
        if render(text) != render(out):
            failures.append(name)
    assert failures == []


# (TeX, display, expected text after "a "): formulas shown as Unicode text.
MATH_TEXT_CASES = [
    ("x^2", False, "a *x*<sup>2</sup>"),
    ("\\alpha + \\beta", False, "a *\u03b1*\u2005+\u2005*\u03b2*"),
    ("a_i", True, "a\n*a*<sub>*i*</sub>"),
    ("x \\leq y", True, "a\n*x*\u2004\u2264\u2004*y*"),
    # No text form: the dollar fallback.
    ("\\frac{a}{b}", False, "a $\\frac{a}{b}$"),
    ("\\sqrt{x}", False, "a $\\sqrt{x}$"),
]


@pytest.mark.parametrize("to", ["markdown_strict", "markdown_github", "markdown_phpextra"])
@pytest.mark.parametrize("tex, display, expected", MATH_TEXT_CASES)
def test_math_as_text(to, tex, display, expected):
    assert write(P(s("a"), SPACE, math(tex, display)), to) == expected


# Where an HTML block ends with its element's line, a blank between that
# element's end and the next tag is written as a line feed, so the next
# element opens a block of its own rather than a paragraph; a blank inside
# an element, or before text, stays.
RAW_LINE_CASES = [
    ("<h3>x</h3> <table><tr><td>a</td></tr></table>", "<h3>x</h3>\n<table><tr><td>a</td></tr></table>"),
    ("<!-- c --> <div>a</div>", "<!-- c -->\n<div>a</div>"),
    ("<p>a <b>b</b> <i>c</i></p> <hr>", "<p>a <b>b</b> <i>c</i></p>\n<hr>"),
    ("<p a='>'>x</p>  <hr>", "<p a='>'>x</p>\n<hr>"),
    ("<p>x</p> text", "<p>x</p> text"),
    ("<p>x</p><hr>", "<p>x</p><hr>"),
]


@pytest.mark.parametrize("html, expected", RAW_LINE_CASES)
def test_raw_html_lines_between_elements(html, expected):
    source = doc({"t": "RawBlock", "c": ["html", html]})
    for to in ("markdown_github", "markdown_strict", "markdown_phpextra", "markdown_mmd"):
        written = convert("json", to, source)
        assert written == expected, to
        if expected != html:
            assert '"Para"' not in convert(to, "json", written), to
