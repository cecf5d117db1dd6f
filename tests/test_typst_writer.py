"""Typst output end to end: the default template, compiling body and
standalone output with the pinned compiler, and the round trip through this
project's Typst reader."""
import base64
import json

import pytest

from _ffi_wrapper import convert

VERSION = [1, 23, 1, 2]

# A one-pixel PNG, written beside the sources that name images.
PNG = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="
)

CORPUS = r"""---
title: The *corpus*
---

# Heading one {#intro}

## Unnumbered {.unnumbered}

# An identifier with a slash {#a/b}

A paragraph with *emphasis*, **strong**, ~~strike~~, ^sup^, ~sub~,
[small caps]{.smallcaps}, [marked]{.mark}, [under]{.underline}, `code`,
`` a`b ``, "quoted", 'single', a link <http://example.com>, [text](http://example.com "t"),
a note[^1], math $x^2 + \alpha$ and $\frac{$, an image ![alt](img.png){width=50%},
a no-break space, a[span]{#sp} with a label, (parens), a-?b, 5$, it's -- and ---.

\- not a bullet, and

1\. starts no item

$$\int_0^1 f(x)\,dx$$

Line one\
line two

| line block
| second

> A quote
>
> > nested

- tight
- list
  - nested

1. one
2. two

3) three
4) four

(a) alpha
(b) beta

loose

:   definition

Term: with colon
:   def

```lua
local x = `1`
```

````
```
````

<div id="d">
Inside a div
</div>

* * *

![A figure](img.png){height=300}

| Left | Right | Center |
|:-----|------:|:------:|
| a    | b     | c      |
| a longer cell with many words that will have to wrap somewhere | e | f |

: A table caption {#tbl}

```{=typst}
#text(red)[raw typst]
```

[^1]: The note, with *emphasis*.

    And a second paragraph.
"""


def typst_of(text, **options):
    return convert("markdown", "typst", text, **options)


@pytest.fixture
def compile_typst(tmp_path):
    typst = pytest.importorskip("typst")

    def run(source):
        (tmp_path / "img.png").write_bytes(PNG)
        main = tmp_path / "main.typ"
        main.write_text(source)
        pdf, warnings = typst.compile_with_warnings(str(main), root=str(tmp_path), format="pdf")
        unexpected = [w.message for w in warnings if "font" not in w.message]
        assert unexpected == [], source
        return pdf

    return run


A0 = ["", [], []]


def cell(text, rows=1, cols=1):
    return [A0, {"t": "AlignDefault"}, rows, cols, [{"t": "Plain", "c": [{"t": "Str", "c": text}]}]]


def row(*cells):
    return [A0, list(cells)]


SPEC = [{"t": "AlignDefault"}, {"t": "ColWidth", "c": 0.4}]
SPANS = {"t": "Table", "c": [
    ["spans", [], []], [None, [{"t": "Para", "c": [{"t": "Str", "c": "one"}]},
                               {"t": "Para", "c": [{"t": "Str", "c": "two"}]}]],
    [SPEC, [{"t": "AlignRight"}, {"t": "ColWidthDefault"}]],
    [A0, [row(cell("h1"), cell("h2"))]],
    [[A0, 0, [row(cell("bh", 1, 2))], [row(cell("r", 2, 1), cell("x")), row(cell("y"))]]],
    [A0, [row(cell("f1"), cell("f2"))]]]}


def test_body_and_standalone_compile(compile_typst):
    body = typst_of(CORPUS)
    for mended in ["#line(length: 100%)", '#label("a/b")', "\\- not a bullet", "1\\. starts", "a-\\?b",
                   "\\$\\\\frac{\\$", "<intro>"]:
        assert mended in body
    compile_typst(body)
    compile_typst(typst_of(CORPUS, standalone=True, toc=True, number_sections=True))
    # Forms Typst refuses as the plain rules would write them: a link to the
    # empty URL, an enumeration starting below zero.
    refused = [{"t": "Para", "c": [{"t": "Link", "c": [A0, [{"t": "Str", "c": "a"}], ["", ""]]}]},
               {"t": "OrderedList", "c": [[-2, {"t": "Decimal"}, {"t": "Period"}],
                                          [[{"t": "Plain", "c": [{"t": "Str", "c": "b"}]}]]]}]
    spans = json.dumps({"rizozi-api-version": VERSION, "meta": {}, "blocks": [SPANS] + refused})
    compile_typst(convert("json", "typst", spans))


@pytest.mark.parametrize("lang, expected", [("en", ["en", None]), ("en-US", ["en", "US"]),
                                            ("pt-BR", ["pt", "BR"]), ("zh-Hant-TW", ["zh", "TW"])])
def test_languages_with_regions_compile(compile_typst, lang, expected):
    typst = pytest.importorskip("typst")
    out = typst_of("# A\n\nText\n", standalone=True, metadata=[("lang", lang)])
    compile_typst(out)
    probe = out + "#context [#metadata((text.lang, text.region)) <probe>]\n"
    assert json.loads(typst.query(probe.encode(), "<probe>", field="value")) == [expected]


# The function of the default template that gives the document's strings
# the plain text of their content.
PLAIN_TEXT_HELPER = '#let velto-plain-text(it) = {\n  if type(it) == str { it } else if it == [ ] { " " } else if it.func() == smartquote { if it.double { "\\"" } else { "\'" } } else if it.has("text") { it.text } else if it.has("children") { it.children.map(velto-plain-text).sum(default: "") } else if it.has("body") { velto-plain-text(it.body) } else { "" }\n}\n'


def test_authors_compile_as_strings(compile_typst):
    meta = {"title": {"t": "MetaInlines", "c": [{"t": "Str", "c": "T"}]},
            "author": {"t": "MetaList", "c": [
                {"t": "MetaInlines", "c": [{"t": "Str", "c": "Ann"}]},
                {"t": "MetaMap", "c": {"name": {"t": "MetaInlines", "c": [{"t": "Str", "c": "Bob"}]}}}]}}
    doc = json.dumps({"rizozi-api-version": VERSION, "meta": meta, "blocks": []})
    out = convert("json", "typst", doc, standalone=True)
    assert out.startswith(PLAIN_TEXT_HELPER + "#set document(title: [T], author: "
                          "(velto-plain-text([Ann]), velto-plain-text([Bob])))\n")
    assert "#align(center)[Ann]\n#align(center)[Bob]\n" in out
    compile_typst(out)


def test_template_renders():
    settings = ('#set page(numbering: "1", number-align: center)\n'
                '#set text(font: ("Linux Libertine",), lang: "en".split("-").first(), '
                'region: "en".split("-").slice(1).find(tag => tag.len() == 2))\n'
                "#set par(justify: true)\n#set heading(numbering: none)\n\n")
    assert typst_of("x", standalone=True) == settings + "x\n"
    titled = typst_of("x", standalone=True, metadata=[("title", "T")])
    assert titled == (PLAIN_TEXT_HELPER + "#set document(title: [T])\n" + settings +
                      '#align(center)[#block[\n#text(weight: "bold", size: 1.75em)[T]\n]]\nx\n')
    toc = typst_of("# A\n", standalone=True, toc=True)
    assert "#outline(title: auto, depth: 3)\n= A\n<a>\n" in toc


# Markdown to Typst and back through the Typst reader.  Markup forms come
# back whole; forms written as function calls need the reader to evaluate
# code, which it does not yet, so for them only their words survive now and
# the full check is expected to fail until it does.
MARKUP_FORMS = [
    ("# Title {#intro}\n", "Header", lambda c: c[0] == 1 and c[1][0] == "intro"),
    ("1. one\n2. two\n", "OrderedList", lambda c: c[0][0] == 1 and len(c[1]) == 2),
    ("- a\n- b\n", "BulletList", lambda c: len(c) == 2),
    ("```lua\nx = 1\n```\n", "CodeBlock", lambda c: c[0][1] == ["lua"] and c[1] == "x = 1"),
    ("a `b` $x$\n", "Para", lambda c: [i["t"] for i in c if i["t"] != "Space"] == ["Str", "Code", "Math"]),
]

CALL_FORMS = [
    ("*a* **b** ~~c~~\n", "abc", "Para",
     lambda c: [i["t"] for i in c if i["t"] != "Space"] == ["Emph", "Strong", "Strikeout"]),
    ("3. three\n4. four\n", "threefour", "OrderedList", lambda c: c[0][0] == 3 and len(c[1]) == 2),
    ("> quoted\n", "quoted", "BlockQuote", lambda c: c[0]["t"] == "Para"),
    ("[a](http://x.y)\n", "a", "Para", lambda c: c[0]["t"] == "Link" and c[0]["c"][2][0] == "http://x.y"),
    ("a[^1]\n\n[^1]: note\n", "anote", "Para", lambda c: c[1]["t"] == "Note"),
    ("* * *\n", "", "HorizontalRule", lambda c: True),
    ("+---+---+\n| a | b |\n+===+===+\n| c | d |\n+---+---+\n", "abcd", "Table",
     lambda c: len(c[3][1]) == 1),
]


def read_back(markdown):
    return json.loads(convert("typst", "json", typst_of(markdown)))["blocks"]


def words_of(node):
    """The letters of the document's texts, in order."""
    if isinstance(node, dict):
        if node.get("t") in ("Str", "Code"):
            text = node["c"] if node["t"] == "Str" else node["c"][1]
            return "".join(ch for ch in text if ch.isalnum())
        return words_of(node.get("c", []))
    if isinstance(node, list):
        return "".join(words_of(n) for n in node)
    return ""


@pytest.mark.parametrize("markdown, kind, keeps", MARKUP_FORMS)
def test_round_trip_markup_forms(markdown, kind, keeps):
    blocks = read_back(markdown)
    assert blocks[0]["t"] == kind, blocks
    assert keeps(blocks[0]["c"]), blocks


@pytest.mark.parametrize("markdown, words, kind, keeps", CALL_FORMS)
def test_round_trip_call_forms_keep_their_words(markdown, words, kind, keeps):
    text = words_of(read_back(markdown))
    at = 0
    for ch in words:
        at = text.index(ch, at) + 1


# Quotes, links, styles, lists, notes, rules and tables read back whole now
# that the reader builds them.
READ_BACK_WHOLE = {"> quoted\n", "[a](http://x.y)\n", "*a* **b** ~~c~~\n", "3. three\n4. four\n",
                   "a[^1]\n\n[^1]: note\n", "* * *\n",
                   "+---+---+\n| a | b |\n+===+===+\n| c | d |\n+---+---+\n"}
CALL_FORM_CASES = [
    pytest.param(*form, marks=() if form[0] in READ_BACK_WHOLE else pytest.mark.xfail(
        reason="the Typst reader does not build this function yet", strict=True))
    for form in CALL_FORMS]


@pytest.mark.parametrize("markdown, words, kind, keeps", CALL_FORM_CASES)
def test_round_trip_call_forms(markdown, words, kind, keeps):
    blocks = read_back(markdown)
    kinds = [b["t"] for b in blocks]
    assert kind in kinds, blocks
    assert keeps(blocks[kinds.index(kind)].get("c")), blocks


# Typst loads images from files only: one behind a URL is written as a link
# to it, so that the document compiles.
IMAGE_TARGETS = [
    ("![logo](https://example.com/logo.png)\n", '#link("https://example.com/logo.png")[logo]'),
    ("a ![](//x.org/a.png) b\n", 'a #link("//x.org/a.png") b'),
    ("![](data:image/png;base64,AAA)\n", '#link("data:image/png;base64,AAA")'),
    # Files, a drive letter among them, stay images.
    ("![alt](img/a.png)\n", '#box(image("img/a.png", alt: "alt"))'),
    ("![alt](C:/a.png)\n", '#box(image("C:/a.png", alt: "alt"))'),
]


@pytest.mark.parametrize("markdown, expected", IMAGE_TARGETS)
def test_image_targets(markdown, expected):
    assert convert("gfm", "typst", markdown).strip() == expected


def test_remote_figure_image_is_a_link():
    doc = {"rizozi-api-version": [1, 23, 1, 2], "meta": {}, "blocks": [{"t": "Figure", "c": [
        ["", [], []], [None, [{"t": "Plain", "c": [{"t": "Str", "c": "Cap"}]}]],
        [{"t": "Plain", "c": [{"t": "Image", "c": [["", [], []], [{"t": "Str", "c": "A"}],
                                                   ["https://x.org/a.png", ""]]}]}]]}]}
    out = convert("json", "typst", json.dumps(doc))
    assert out.startswith('#figure(link("https://x.org/a.png")[A],')


def nested(level, n, leaf):
    """`leaf` inside `n` levels of `level` (a function of the block a level
    holds), as JSON text: deeper than Python's own encoder goes."""
    mark = {"t": "Plain", "c": [{"t": "Str", "c": "@@"}]}
    before, after = json.dumps(level(mark)).split(json.dumps(mark))
    return ('{"rizozi-api-version": [1, 23, 1, 2], "meta": {}, "blocks": ['
            + before * n + json.dumps(leaf) + after * n + "]}")


def para(text, *inlines):
    return {"t": "Para", "c": [{"t": "Str", "c": text}, *inlines]}


def noted(*blocks):
    return para("n", {"t": "Note", "c": list(blocks)})


# Notes in notes, ten thousand deep: each note's text is written (and
# charged) once rather than again at every level above it, so the whole
# renders; indentation that does grow with the square of the depth runs
# into the budget's error instead.
DEEP_NOTES = [
    ("alone", lambda b: noted(b), lambda n: "n#footnote[" * n + "x" + "]" * n),
    ("with a paragraph after", lambda b: noted(b, para("s")),
     lambda n: "n#footnote[" * n + "x" + "\n\ns]" * n),
    ("in emphasis", lambda b: para("n", {"t": "Emph", "c": [{"t": "Note", "c": [b]}]}),
     lambda n: "n#emph[#footnote[" * n + "x" + "]]" * n),
    ("in list items, with a paragraph after", lambda b: noted({"t": "BulletList", "c": [[b, para("s")]]}),
     None),
]


@pytest.mark.parametrize("name,level,expected", DEEP_NOTES, ids=[c[0] for c in DEEP_NOTES])
def test_deep_notes(name, level, expected):
    leaf = {"t": "Plain", "c": [{"t": "Str", "c": "x"}]}
    if expected is None:
        with pytest.raises(RuntimeError, match="far larger than the document"):
            convert("json", "typst", nested(level, 10_000, leaf))
        return
    for n in (1, 3, 10_000):
        assert convert("json", "typst", nested(level, n, leaf)) == expected(n)
