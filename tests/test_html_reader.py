"""The HTML reader end to end: blocks and inlines per rule, identifiers, raw
mode, metadata, normalisation, hostile input, and pages written by the HTML
writer read back."""

import json
import random

import pytest

import _ffi_wrapper


def read(html, source="html"):
    return json.loads(_ffi_wrapper.convert(source, "json", html))


def blocks(html, source="html"):
    return read(html, source)["blocks"]


# Constructors of the interchange form, to keep the tables short.
def S(text):
    return {"t": "Str", "c": text}


SP = {"t": "Space"}
SB = {"t": "SoftBreak"}
LB = {"t": "LineBreak"}
HR = {"t": "HorizontalRule"}


def node(t, c=None):
    return {"t": t} if c is None else {"t": t, "c": c}


def attr(ident="", classes=(), pairs=()):
    return [ident, list(classes), [list(p) for p in pairs]]


def para(*c):
    return node("Para", list(c))


def plain(*c):
    return node("Plain", list(c))


def raw_b(text):
    return node("RawBlock", ["html", text])


def raw_i(text):
    return node("RawInline", ["html", text])


def div(a, *content):
    return node("Div", [a, list(content)])


def header(level, ident, *content):
    return node("Header", [level, attr(ident), list(content)])


def span(a, *content):
    return node("Span", [a, list(content)])


def link(a, url, title, *content):
    return node("Link", [a, list(content), [url, title]])


def code(a, text):
    return node("Code", [a, text])


BLOCK_CASES = [
    # Promotion: loose text is Plain unless a paragraph-like block is beside it.
    ("text only", "html", "just text", [plain(S("just"), SP, S("text"))]),
    ("text and p", "html", "a<p>b</p>", [para(S("a")), para(S("b"))]),
    ("whitespace between blocks", "html", "<p>a</p>\n  \n<p>b</p>", [para(S("a")), para(S("b"))]),
    ("empty p", "html", "<p> </p><p></p>", []),
    # Lists.
    ("item text", "html", "<ul><li>a</li></ul>", [node("BulletList", [[plain(S("a"))]])]),
    ("item paragraphs", "html", "<ul><li><p>a</p><p>b</p></li></ul>",
     [node("BulletList", [[para(S("a")), para(S("b"))]])]),
    ("item text and nested list", "html", "<ul><li>a<ul><li>b</li></ul></li></ul>",
     [node("BulletList", [[plain(S("a")), node("BulletList", [[plain(S("b"))]])]])]),
    ("stray text before li", "html", "<ul>x<li>a</li> <li>b</li></ul>",
     [node("BulletList", [[plain(S("x"))], [plain(S("a"))], [plain(S("b"))]])]),
    ("stray element joins last item", "html", "<ul><li>a</li><p>b</p></ul>",
     [node("BulletList", [[para(S("a")), para(S("b"))]])]),
    ("empty list", "html", "<ul></ul><menu><li>m</menu>",
     [node("BulletList", []), node("BulletList", [[plain(S("m"))]])]),
    ("ordered", "html", "<ol start=' 7 ' type=i><li>a</ol>",
     [node("OrderedList", [[7, node("LowerRoman"), node("DefaultDelim")], [[plain(S("a"))]]])]),
    ("ordered start forms", "html", "<ol start=+3></ol><ol start=-2></ol><ol start=3x></ol>"
     "<ol start=99999999999></ol><ol start=- type='i '></ol>",
     [node("OrderedList", [[3, node("DefaultStyle"), node("DefaultDelim")], []]),
      node("OrderedList", [[-2, node("DefaultStyle"), node("DefaultDelim")], []]),
      node("OrderedList", [[1, node("DefaultStyle"), node("DefaultDelim")], []]),
      node("OrderedList", [[1, node("DefaultStyle"), node("DefaultDelim")], []]),
      node("OrderedList", [[1, node("DefaultStyle"), node("DefaultDelim")], []])]),
    ("task list", "html", "<ul><li><p><input type=checkbox checked> done</p></li>"
     "<li><input type=CHECKBOX>todo</li></ul><p><input type=checkbox>x</p>",
     [node("BulletList", [[plain(S("\u2612"), SP, S("done"))], [plain(S("\u2610"), SP, S("todo"))]]),
      para(S("x"))]),
    # Definition lists.
    ("dl grouping", "html", "<dl><dt>a</dt><dt>b</dt><dd>1</dd><dd>2</dd><dt>c<dd>3</dl>",
     [node("DefinitionList", [[[S("a"), LB, S("b")], [[plain(S("1"))], [plain(S("2"))]]],
                              [[S("c")], [[plain(S("3"))]]]])]),
    ("dd first, div inside, stray text a definition", "html",
     "<dl>x<dd>1</dd><div><dt>t</dt><dd><p>2</p></dd></div></dl>",
     [node("DefinitionList", [[[], [[plain(S("x"))], [plain(S("1"))]]], [[S("t")], [[para(S("2"))]]]])]),
    # Line blocks.
    ("line block", "html", "<div class=line-block>a<br>  b c<br></div>",
     [node("LineBlock", [[S("a")], [S("b"), SP, S("c")], []])]),
    ("line block with id is a div", "html", "<div class=line-block id=x>a</div>",
     [div(attr("x", ["line-block"]), plain(S("a")))]),
    ("line block needs the extension", "html-line_blocks", "<div class=line-block>a</div>",
     [div(attr("", ["line-block"]), plain(S("a")))]),
    # Quotations, code, rules.
    ("blockquote", "html", "<blockquote cite=x>a<p>b</p></blockquote>",
     [node("BlockQuote", [para(S("a")), para(S("b"))])]),
    ("pre with code", "html", "<pre id=p class=x><code class='language-foo bar' data-n=1>a\n  b\n</code></pre>",
     [node("CodeBlock", [attr("p", ["x", "foo", "bar"], [("n", "1")]), "a\n  b"])]),
    ("pre keeps one of two line feeds", "html", "<pre>a\n\n</pre><pre></pre>",
     [node("CodeBlock", [attr(), "a\n"]), node("CodeBlock", [attr(), ""])]),
    ("pre text of elements", "html", "<pre>a <b>b</b>\n</pre>", [node("CodeBlock", [attr(), "a b"])]),
    ("rule", "html", "<hr class=x>", [HR]),
    # Divisions.
    ("native div", "html", "<div id=d class='a b' data-x=1 style=s>t</div>",
     [div(attr("d", ["a", "b"], [("x", "1"), ("style", "s")]), plain(S("t")))]),
    ("section as div", "html", "<section class=intro><p>x</p></section><header></header><aside>y</aside>",
     [div(attr("", ["section", "intro"]), para(S("x"))), div(attr("", ["header"])),
      div(attr("", ["aside"]), plain(S("y")))]),
    ("divs unwrapped", "html-native_divs", "<section class=intro>x<p>y</p></section>",
     [para(S("x")), para(S("y"))]),
    # Figures.
    ("figure", "html", "<figure id=f><img src=a.png><figcaption>c1</figcaption><figcaption><p>c2</p></figcaption></figure>",
     [node("Figure", [attr("f"), [None, [para(S("c2"))]],
                      [plain(node("Image", [attr(), [], ["a.png", ""]]))]])]),
    ("figure without caption", "html", "<figure>x</figure>", [node("Figure", [attr(), [None, []], [plain(S("x"))]])]),
    # What vanishes or stays transparent outside raw mode.
    ("unwrapped blocks stay apart", "html", "<article><nav>a</nav><footer>b</footer><main><foo>c</foo></main></article>",
     [plain(S("a")), plain(S("b")), plain(S("c"))]),
    ("style and script vanish, a head in the body does not", "html",
     "<style>x</style><script>y</script><p>w</p><div><head><p>z</p></head></div>",
     [para(S("w")), div(attr(), para(S("z")))]),
    ("math script is inline", "html", "<script type='math/tex; mode=display'>x^2</script>",
     [plain(node("Math", [node("DisplayMath"), "x^2"]))]),
    # Anchors holding blocks.
    ("anchor with div", "html", "<a href=u>x<div>y</div></a>",
     [plain(link(attr(), "u", "", S("x"))), div(attr(), plain(S("y")))]),
    ("anchor with leading block", "html", "<a href=u><p>y</p></a>",
     [para(link(attr(), "u", "")), para(S("y"))]),
]


@pytest.mark.parametrize("source,html,expected", [c[1:] for c in BLOCK_CASES], ids=[c[0] for c in BLOCK_CASES])
def test_blocks(source, html, expected):
    assert blocks(html, source) == expected


RAW_CASES = [
    ("iframe with end tag", "<iframe src=x>a<p>b</p></iframe>",
     [raw_b('<iframe src="x">'), para(S("a")), para(S("b")), raw_b("</iframe>")]),
    ("iframe without end tag", "<iframe>a", [raw_b("<iframe>"), plain(S("a"))]),
    ("lone end tag", "</nav>", [raw_b("</nav>")]),
    ("style and script blocks", "<style media=\"a'b\">p{}</style><script>x<y</script>",
     [raw_b("<style media=\"a'b\">p{}</style>"), raw_b("<script>x<y</script>")]),
    ("comment and unknown inline", "<!-- c --><font color=red>x</font><br/>",
     [plain(raw_i("<!-- c -->"), raw_i('<font color="red">'), S("x"), raw_i("</font>"), LB)]),
    ("void and self-closed unknowns", "<wbr><foo/>x<embed>",
     [plain(raw_i("<wbr>"), raw_i("<foo>"), raw_i("</foo>"), S("x"), raw_i("<embed>"))]),
    ("empty attribute bare, quote escaped", "<video controls title='a\"b'></video>",
     [raw_b('<video controls title="a&quot;b">'), raw_b("</video>")]),
    ("main stays transparent", "<main>a</main>", [plain(S("a"))]),
    ("unknown block-level element", "<foo><p>a</p></foo>",
     [plain(raw_i("<foo>"), node("SoftBreak"), S("a"), node("SoftBreak"), raw_i("</foo>"))]),
    ("anchor with raw block", "<a href=u>x<nav>n</nav></a>y",
     [plain(link(attr(), "u", "", S("x"))), raw_b("<nav>"), plain(S("n")), raw_b("</nav>"),
      plain(raw_i("</a>"), S("y"))]),
]


@pytest.mark.parametrize("html,expected", [c[1:] for c in RAW_CASES], ids=[c[0] for c in RAW_CASES])
def test_raw_mode(html, expected):
    assert blocks(html, "html+raw_html") == expected


def inl(html, source="html"):
    result = blocks("<p>" + html + "</p>", source)
    if not result:
        return []
    assert len(result) == 1, result
    return result[0]["c"]


INLINE_CASES = [
    ("spaces move out of b", "x<b> y </b>z", [S("x"), SP, node("Strong", [S("y")]), SP, S("z")]),
    ("moved space absorbed", "x <b> y</b>", [S("x"), SP, node("Strong", [S("y")])]),
    ("soft break moved", "x<i>y\n</i>z", [S("x"), node("Emph", [S("y")]), SB, S("z")]),
    ("adjacent strong merge", "<b>a</b><strong>b</strong><i>c</i><b>d</b>",
     [node("Strong", [S("a"), S("b")]), node("Emph", [S("c")]), node("Strong", [S("d")])]),
    ("empty b", "x<b></b>", [S("x"), node("Strong", [])]),
    ("b of a space", "x<b> </b>y", [S("x"), SP, node("Strong", []), SP, S("y")]),
    ("formatting kinds", "<s>a</s><del>b</del><u>c</u><ins>d</ins><sup>e</sup><sub>f</sub>",
     [node("Strikeout", [S("a"), S("b")]), node("Underline", [S("c"), S("d")]),
      node("Superscript", [S("e")]), node("Subscript", [S("f")])]),
    ("nested q", "<q>a <q>b</q></q>",
     [node("Quoted", [node("DoubleQuote"), [S("a"), SP, node("Quoted", [node("DoubleQuote"), [S("b")]])]])]),
    ("br", "a<br>b", [S("a"), LB, S("b")]),
    ("anchor space pushed", "x <a href=u> y</a>", [S("x"), SP, SP, link(attr(), "u", "", S("y"))]),
    ("anchor name and id", "<a name=n>a</a><a name=n id=i>b</a><a>c</a>",
     [span(attr("n"), S("a")), span(attr("i"), S("b")), span(attr(), S("c"))]),
    ("anchor attributes", "<a href='a b|c' title=T class=k data-x=1 name=n>t</a>",
     [link(attr("n", ["k"], [("x", "1")]), "a%20b%7Cc", "T", S("t"))]),
    ("note reference without its note", "<a role=doc-noteref href=#n1>1</a>", [node("Note", [])]),
    ("note reference needs a fragment", "<a role=doc-noteref href=n1>1</a>",
     [link(attr("", [], [("role", "doc-noteref")]), "n1", "", S("1"))]),
    ("span", "<span class=c>a</span>", [span(attr("", ["c"]), S("a"))]),
    ("span smallcaps", "<span class='x smallcaps'>a</span><span style='font-variant: Small-Caps'>b</span>",
     [node("SmallCaps", [S("a")]), node("SmallCaps", [S("b")])]),
    ("bdo", "<bdo dir=rtl>a</bdo><bdo>b</bdo>", [span(attr("", [], [("dir", "rtl")]), S("a")), S("b")]),
    ("phrase", "<mark class=m>a</mark><kbd>b</kbd><abbr title=t>c</abbr>",
     [span(attr("", ["mark", "m"]), S("a")), span(attr("", ["kbd"]), S("b")),
      span(attr("", ["abbr"], [("title", "t")]), S("c"))]),
    ("code collapses", "<code>  a \n b  </code>", [code(attr(), " a b ")]),
    ("var and samp classes", "<var class=own>v</var><samp>s</samp><tt>t</tt>",
     [code(attr("", ["variable"]), "v"), code(attr("", ["sample"]), "s"), code(attr(), "t")]),
    ("code with element", "<code id=c>a <b>b</b> c</code>",
     [code(attr("c"), "a "), node("Strong", [code(attr("c"), "b")]), code(attr("c"), " c")]),
    ("code with q", "<code>a<q>b</q></code>",
     [code(attr(), "a"), node("Quoted", [node("DoubleQuote"), [S("b")]])]),
    ("empty code", "<code></code>", [code(attr(), "")]),
    ("image", "<img src='a b.png' alt='x  y' width=3 data-k=v class='c d' title=T>",
     [node("Image", [attr("", ["c", "d"], [("width", "3"), ("k", "v")]), [S("x"), SP, S("y")],
                     ["a%20b.png", "T"]])]),
    ("image without src", "<img>", [node("Image", [attr(), [], ["", ""]])]),
    ("inline style is raw", "a<style>s</style>", [S("a"), raw_i("<style>s</style>")]),
    ("inline script vanishes", "a<script>s</script>", [S("a")]),
    ("inline math script", "<script type='MATH/TeX'>x</script>", [node("Math", [node("InlineMath"), "x"])]),
    ("not math", "<script type='text/math/tex'>x</script>y", [S("y")]),
    ("math without raw mode", "<math><mi>x</mi><mo>+</mo></math>", [S("x"), SP, S("+")]),
    ("unknown unwrapped", "<font>a</font><cite>b</cite>", [S("ab")]),
    ("checkbox outside item", "<input type=checkbox>x", [S("x")]),
    ("comment dropped", "a<!-- c -->b", [S("ab")]),
    ("entities and nbsp", "a&nbsp;b &lt;c&gt;", [S("a\u00a0b"), SP, S("<c>")]),
    ("vertical tab is not space", "a\vb", [S("a\vb")]),
]


@pytest.mark.parametrize("html,expected", [c[1:] for c in INLINE_CASES], ids=[c[0] for c in INLINE_CASES])
def test_inlines(html, expected):
    assert inl(html) == expected


def test_span_needs_native_spans():
    assert inl("<span class=c>a</span>", "html-native_spans") == [S("a")]


def ids(html, source="html"):
    return [b["c"][1][0] for b in blocks(html, source) if b["t"] == "Header"]


@pytest.mark.parametrize("html,source,expected", [
    ("<h1>Intro</h1><h2>Intro</h2><h3>Intro</h3>", "html", ["intro", "intro-1", "intro-2"]),
    ("<h1 id=intro-1>X</h1><h1>Intro</h1><h1>Intro</h1><h1>Intro</h1>", "html",
     ["intro-1", "intro", "intro-2", "intro-3"]),
    ("<h1>!!</h1><h1></h1>", "html", ["section", "section-1"]),
    ("<h1 id=intro>A</h1><h2>Intro</h2>", "html", ["intro", "intro-1"]),
    ("<h1>Hello, World  2!</h1><h1>1. Start</h1>", "html", ["hello-world-2", "start"]),
    ("<h1>Hello, World  2!</h1><h1>1. Start</h1>", "html+gfm_auto_identifiers", ["hello-world-2", "1-start"]),
    ("<h1>A&nbsp; b</h1><h1>A&nbsp; b</h1>", "html+gfm_auto_identifiers", ["a--b", "a--b-1"]),
    ("<h1>A</h1><h1 id=x>B</h1><h1 id=x>C</h1>", "html-auto_identifiers", ["", "x", "x"]),
])
def test_heading_identifiers(html, source, expected):
    assert ids(html, source) == expected


def test_heading_attributes_and_levels():
    assert blocks("<h3 class='a b' data-k=v> x <em>y</em> </h3><h6></h6>") == [
        node("Header", [3, attr("x-y", ["a", "b"], [("k", "v")]), [S("x"), SP, node("Emph", [S("y")])]]),
        node("Header", [6, attr("section"), []]),
    ]


def meta(html):
    return read(html)["meta"]


def mi(*c):
    return node("MetaInlines", list(c))


@pytest.mark.parametrize("html,expected", [
    ("<html><head><title> A  &amp; B </title></head><body><p>x</p></body></html>",
     {"title": mi(S("A"), SP, S("&"), SP, S("B"))}),
    ("<head><title>A</title><meta name=title content=T></head>", {"title": mi(S("T"))}),
    ("<head><meta name=title content=T><title>A</title></head>", {"title": mi(S("A"))}),
    ("<head><title></title></head>", {"title": mi()}),
    ("<head><meta name='' content=x><meta name=n><meta content=c><meta name=a content=''>"
     "<META NAME=Author CONTENT=' me '></head>", {"a": mi(), "Author": mi(SP, S("me"), SP)}),
    ("<p>x</p>", {}),
    ("<title>T</title><p>x</p>", {}),
])
def test_metadata(html, expected):
    assert meta(html) == expected


def test_document_assembly():
    assert read("")["blocks"] == [] and read("")["meta"] == {}
    assert read("\ufeff") == read("")
    assert read("")["rizozi-api-version"] == [1, 23, 1, 2]
    assert blocks("<title>T</title><p>x</p>") == [para(S("T")), para(S("x"))]
    # What follows the body or the html element belongs to the body.
    assert blocks("<!--c--><html><body><p>in</p></body></html>after") == [para(S("in")), para(S("after"))]
    assert blocks("<html><p>a</p></html><html><p>b</p></html>") == [para(S("a")), para(S("b"))]
    assert blocks("<html><head><title>t</title></head><body><p>x</p></body></html>") == [para(S("x"))]


def test_normalisation():
    assert blocks("<pre>a\r\nb\rc\r</pre>") == [node("CodeBlock", [attr(), "a\nb\nc"])]
    assert blocks("<pre>\r\r\nx</pre>") == [node("CodeBlock", [attr(), "\n\nx"])]
    assert blocks("a\ufeffb") == [plain(S("a\ufeffb"))]


@pytest.mark.parametrize("open_tag,close_tag,source", [
    ("<div>", "</div>", "html"), ("<blockquote>", "</blockquote>", "html"), ("<ul><li>", "</li></ul>", "html"),
    ("<b>", "</b>", "html"), ("<span>", "</span>", "html"), ("<a href=x><div>", "</div></a>", "html"),
    ("<code>", "</code>", "html"), ("<math>", "</math>", "html"),
    ("<div>", "</div>", "html+raw_html"), ("<foo>", "</foo>", "html+raw_html"),
    ("<a href=x><nav>", "</nav></a>", "html+raw_html"),
])
def test_million_deep(open_tag, close_tag, source):
    n = 1_000_000
    html = open_tag * n + "deep" + close_tag * n
    doc = _ffi_wrapper.convert(source, "json", html)
    assert "deep" in doc
    assert json.loads(_ffi_wrapper.convert("json", "json", doc)) == json.loads(doc)


def test_malformed_input_gives_a_document():
    pieces = ["<", ">", "</", "<!--", "-->", "<![CDATA[", "]]>", "&", "&#", "&#x", ";", "'", '"', "=",
              "<p", "<a href=", "<script>", "</script", "<title>", "\0", "x", " ", "\n", "<?", "<!",
              "<div>", "</div>", "<li>", "<table>", "<td>", "<b>", "</b>", "\u00e9", "&amp", "<br/>"]
    rng = random.Random(42)
    for source in ("html", "html+raw_html"):
        for _ in range(300):
            text = "".join(rng.choice(pieces) for _ in range(rng.randrange(1, 40)))
            json.loads(_ffi_wrapper.convert(source, "json", text))


ROUND_TRIP_MARKDOWN = """# Intro {#intro}

Some *emph* and **strong**, [a link](http://x.org/a "T"), ![alt text](i.png){width=10},
[a span]{.c key=v} and `code`{.k}.

## Intro

- a
    - b
        1. deep
- c

> quote
>
> > nested

```python
x = 1
```

::: {.note #n}
inside *a* div
:::

<div class="plain">native</div>
"""


def test_round_trip_through_the_html_writer():
    # Ordered lists read back without a delimiter, which HTML does not carry.
    model = _ffi_wrapper.convert("markdown", "json", ROUND_TRIP_MARKDOWN)
    original = json.loads(model.replace('{"t":"Period"}', '{"t":"DefaultDelim"}'))
    for writer in ("html", "html5"):
        page = _ffi_wrapper.convert("json", writer, json.dumps(original), wrap="preserve")
        back = json.loads(_ffi_wrapper.convert("html", "json", page))
        assert back["blocks"] == original["blocks"], writer


def test_round_trip_of_a_standalone_page():
    original = json.loads(_ffi_wrapper.convert("markdown", "json", "# One\n\ntext *x*\n"))
    page = _ffi_wrapper.convert("json", "html", json.dumps(original), standalone=True)
    back = json.loads(_ffi_wrapper.convert("html", "json", page))
    assert back["blocks"] == original["blocks"]


ENDNOTES = ('<section role="doc-endnotes"><hr><ol>'
            '<li id="fn1"><p>One <a href="#r1" role="doc-backlink">\u21a9</a></p></li>'
            '<li id="fn2">two <b>b <a role="doc-backlink" href="#r2">back</a></b></li>'
            '<li id="fn2">not this</li>'
            '</ol></section>')


def note(*blocks_):
    return node("Note", list(blocks_))


NOTE_CASES = [
    ("reference takes the note", "<p>x<a role=doc-noteref href=#fn1>1</a></p>" + ENDNOTES,
     [para(S("x"), note(para(S("One"))))]),
    ("text note, first identifier wins, twice referenced",
     "<p><a role=doc-noteref href=#fn2>2</a><a role=doc-noteref href=#fn2>2</a></p>" + ENDNOTES,
     [para(note(plain(S("two"), SP, node("Strong", [S("b")]))), note(plain(S("two"), SP, node("Strong", [S("b")]))))]),
    ("a section without the role stays", "<section class=footnotes><ol><li id=fn1>a</li></ol></section>",
     [div(attr("", ["section", "footnotes"]), node("OrderedList", [[1, node("DefaultStyle"), node("DefaultDelim")], [[plain(S("a"))]]]))]),
    ("role with a second word", "<div role='doc-endnotes x'><p id=fn1>a</p></div><p><a role=doc-noteref href=#fn1>1</a></p>",
     [div(attr("", [], [("role", "doc-endnotes x")]), para(S("a"))), para(note())]),
    ("section nested in containers is removed", "<blockquote><div><ul><li>x<aside role=doc-endnotes><ol><li id=a>n</li></ol></aside></li></ul></div></blockquote><p><a role=doc-noteref href=#a>1</a></p>",
     [node("BlockQuote", [div(attr(), node("BulletList", [[plain(S("x"))]]))]), para(note(plain(S("n"))))]),
    ("section inside a paragraph is converted with it", "<p>x<span role=doc-endnotes><b id=a>n</b></span><a role=doc-noteref href=#a>1</a></p>",
     [para(S("x"), span(attr("", [], [("role", "doc-endnotes")]), node("Strong", [S("n")])), note())]),
    # A list item ends the paragraph it stands in, as browsers read it: the
    # item is no longer inside the notes, and its text is kept as a list.
    ("note item ends the paragraph", "<p>x<span role=doc-endnotes><li id=a>n</li></span>",
     [para(S("x"), span(attr("", [], [("role", "doc-endnotes")]))), node("BulletList", [[plain(S("n"))]]),
      para(span(attr()))]),
    ("headings of notes first", "<h1>Intro</h1><p><a role=doc-noteref href=#a>1</a></p><div role=doc-endnotes><li id=a><h2>Intro</h2></li></div>",
     [header(1, "intro-1", S("Intro")), para(note(node("Header", [2, attr("intro"), [S("Intro")]])))]),
    ("only the first role attribute counts", "<div role=x role=doc-endnotes><ol><li id=a>n</li></ol></div>"
     "<p><a role=doc-noteref href=#a>1</a></p>",
     [div(attr("", [], [("role", "x"), ("role", "doc-endnotes")]),
          node("OrderedList", [[1, node("DefaultStyle"), node("DefaultDelim")], [[plain(S("n"))]]])), para(note())]),
    ("missing and empty identifiers", "<ol role=doc-endnotes><li>n</li><li id>e</li></ol><p><a role=doc-noteref href=#>1</a>"
     "<a role=doc-noteref href=a>2</a><a role=doc-noteref>3</a></p>",
     [para(note(plain(S("e"))), link(attr("", [], [("role", "doc-noteref")]), "a", "", S("2")),
           span(attr("", [], [("role", "doc-noteref")]), S("3")))]),
    ("back-link inside preformatted text", "<p><a role=doc-noteref href=#a>1</a></p><ol role=doc-endnotes><li id=a>"
     "<pre>p<a role=doc-backlink href=#r>back</a>x</pre></li></ol>",
     [para(note(node("CodeBlock", [attr(), "px"])))]),
    ("references inside notes stay links", "<p><a role=doc-noteref href=#b>1</a></p><div role=doc-endnotes>"
     "<li id=a>A</li><li id=b>B<a role=doc-noteref href=#a>2</a></li></div>",
     [para(note(plain(S("B"), link(attr("", [], [("role", "doc-noteref")]), "#a", "", S("2")))))]),
]


@pytest.mark.parametrize("html,expected", [c[1:] for c in NOTE_CASES], ids=[c[0] for c in NOTE_CASES])
def test_end_notes(html, expected):
    assert blocks(html) == expected


NOTE_LIMIT = "HTML end-note conversion and copies past 8 bytes per input byte plus 1 MiB"


def test_note_ladder_and_nested_items_stay_bounded():
    # Note k holds ten references to note k-1: references inside notes stay
    # links, so nothing multiplies.
    items = ["<li id=n0>x</li>"]
    for k in range(1, 9):
        items.append(f"<li id=n{k}>" + f"<a role=doc-noteref href=#n{k - 1}>r</a>" * 10 + "</li>")
    page = "<p><a role=doc-noteref href=#n8>8</a></p><ol role=doc-endnotes>" + "".join(items) + "</ol>"
    assert len(_ffi_wrapper.convert("html", "json", page)) < 10_000
    # Items nested 10,000 deep: the tree keeps 256 levels, and each of the
    # hundred-odd items left there is converted as a note of its own, which
    # passes the bound on note conversion and copies, so the read fails.
    nested = "<ol role=doc-endnotes>" + "".join(f"<li id=i{k}>t{k}<ol>" for k in range(10_000))
    refs = "".join(f"<a role=doc-noteref href=#i{k}>{k}</a>" for k in range(0, 10_000, 1000))
    with pytest.raises(RuntimeError, match=NOTE_LIMIT):
        _ffi_wrapper.convert("html", "json", "<p>" + refs + "</p>" + nested)
    # Fifty nested items stay within it: every one is a note, holding the
    # items below it as its list.
    nested = "<ol role=doc-endnotes>" + "".join(f"<li id=i{k}>t{k}<ol>" for k in range(50))
    notes = blocks("<p>" + "".join(f"<a role=doc-noteref href=#i{k}>{k}</a>" for k in range(50)) + "</p>" + nested)
    assert [json.dumps(n).count('"t": "OrderedList"') for n in notes[0]["c"]] == list(range(50, 0, -1))


def test_note_copies_past_the_bound_fail():
    def page(refs):
        return ("<p>" + "<a role=doc-noteref href=#a>1</a>" * refs + "</p>"
                "<ol role=doc-endnotes><li id=a>" + "x" * 100_000 + "</li></ol>")
    # Below the bound every reference copies the note.
    assert blocks(page(5)) == [para(*[note(plain(S("x" * 100_000)))] * 5)]
    # Past it the read fails, naming the bound, rather than leave notes out.
    with pytest.raises(RuntimeError, match=NOTE_LIMIT):
        _ffi_wrapper.convert("html", "json", page(100))


def test_note_holding_a_million_deep_element():
    n = 1_000_000
    back = "<a role=doc-backlink href=#r>back</a>"
    for inner in ("<p>p" + back + "</p>" + "<div><i>" * (n // 2) + "deep" + "</i></div>" * (n // 2),
                  "<pre>p" + back + "<b>" * n + "deep" + "</b>" * n + "</pre>"):
        html = "<p><a role=doc-noteref href=#a>1</a></p><ol role=doc-endnotes><li id=a>" + inner + "</li></ol>"
        doc = _ffi_wrapper.convert("html", "json", html)
        assert "deep" in doc and "back" not in doc and "doc-endnotes" not in doc
        assert json.loads(_ffi_wrapper.convert("json", "json", doc)) == json.loads(doc)


NOTES_MARKDOWN = """A[^1] and B[^2], again[^1]; quoted[^3], a list[^4] and code[^5].

[^1]: Note *one*.

    Second para.

[^2]: Two.

[^3]: > quoted
    > more

[^4]: - a
    - b

[^5]: ```
    code
    ```
"""


def test_notes_round_trip_through_the_html_writer():
    # The writer's end-note section, references and back-links read back as
    # the same notes, the back-links gone.
    model = json.loads(_ffi_wrapper.convert("markdown", "json", NOTES_MARKDOWN))
    for writer in ("html", "html5"):
        page = _ffi_wrapper.convert("json", writer, json.dumps(model), wrap="preserve")
        assert "doc-backlink" in page and "doc-endnotes" in page
        back = json.loads(_ffi_wrapper.convert("html", "json", page))
        assert back["blocks"] == model["blocks"], writer


def dq(*c):
    return node("Quoted", [node("DoubleQuote"), list(c)])


def sq(*c):
    return node("Quoted", [node("SingleQuote"), list(c)])


SMART_CASES = [
    ("double quoted word", '"word"', [dq(S("word"))]),
    ("single quoted word", "'word'", [sq(S("word"))]),
    ("apostrophe in a word", "don't", [S("don\u2019t")]),
    ("opening without partner", '"a b', [S("\u201ca"), SP, S("b")]),
    ("single opening without partner", "'a b", [S("\u2019a"), SP, S("b")]),
    ("inches after a number", '5" and 6\'', [S("5\u201d"), SP, S("and"), SP, S("6\u2019")]),
    ("after a parenthesis", '("a")', [S("(\u201da\u201d)")]),
    ("lone quote between elements", '<i>a</i>"<i>b</i>', [node("Emph", [S("a")]), S("\u201d"), node("Emph", [S("b")])]),
    ("inner double closes the outer", '"a "b" c"', [dq(S("a"), SP), S("b\u201d"), SP, S("c\u201d")]),
    ("contraction inside single quotes", "'don't go'", [sq(S("don\u2019t"), SP, S("go"))]),
    ("dash runs", "a-b--c---d----e-----f", [S("a-b\u2013c\u2014d\u2014-e\u2014\u2013f")]),
    ("full-stop runs", "a. b.. c... d....", [S("a."), SP, S("b.."), SP, S("c\u2026"), SP, S("d\u2026.")]),
    ("quote at text start after space", 'x <b>"y"</b>', [S("x"), SP, node("Strong", [dq(S("y"))])]),
    # What may stand before an opening quote: hyphen, full stop, backslash,
    # a curly quote, but not a low quote; and a space after it never opens.
    ("quote after a hyphen", '-"a"', [S("-"), dq(S("a"))]),
    ("quote after a full stop", '."a"', [S("."), dq(S("a"))]),
    ("quote after a backslash", '\\"a"', [S("\\"), dq(S("a"))]),
    ("quote after a curly quote", '\u201c"a"', [S("\u201c"), dq(S("a"))]),
    ("quote after a low quote", '\u201a"a"', [S("\u201a\u201da\u201d")]),
    ("quote before a space", '" a"', [S("\u201d"), SP, S("a\u201d")]),
    ("single quote after a letter", "x'a'", [S("x\u2019a\u2019")]),
    ("single quote closes before a space, not in a word", "'a'b c'", [sq(S("a\u2019b"), SP, S("c"))]),
    ("six hyphens", "a------b", [S("a\u2014\u2014b")]),
    ("five and six full stops", "a.....b a......b", [S("a\u2026..b"), SP, S("a\u2026\u2026b")]),
    ("quotes split by an element in code", '<code>"a <b>b</b>"</code>',
     [code(attr(), "\u201ca "), node("Strong", [code(attr(), "b")]), code(attr(), "\u201d")]),
    ("loose text is not smart", None, None),
]


@pytest.mark.parametrize("html,expected", [c[1:] for c in SMART_CASES if c[1] is not None],
                         ids=[c[0] for c in SMART_CASES if c[1] is not None])
def test_smart_punctuation(html, expected):
    assert inl(html, "html+smart") == expected


def test_smart_leaves_loose_text_and_needs_the_extension():
    assert blocks('<div>"a" b--c</div>', "html+smart") == [div(attr(), plain(S('"a"'), SP, S("b--c")))]
    assert inl('"a" b--c') == [S('"a"'), SP, S("b--c")]


@pytest.mark.parametrize("html,expected", [
    ('<code>"a"  b--c</code>', [code(attr(), "\u201ca\u201d b\u2013c")]),
    ("<code>'x' it's</code>", [code(attr(), "\u2018x\u2019 it\u2019s")]),
    ('<code>a<b>"b"</b></code>', [code(attr(), "a"), node("Strong", [code(attr(), "\u201cb\u201d")])]),
    ('<code>a<q>b</q></code>', [code(attr(), "a"), dq(S("b"))]),
])
def test_smart_code(html, expected):
    assert inl(html, "html+smart") == expected


@pytest.mark.parametrize("html,source,expected", [
    ("<code>a<a href=u>b <i>c</i></a> d</code>", "html",
     [code(attr(), "a"), link(attr(), "u", "", code(attr(), "b "), node("Emph", [code(attr(), "c")])), code(attr(), " d")]),
    ("<code id=k>a<span class=s>b</span><sup>c</sup><img src=i>d</code>", "html+native_spans",
     [code(attr("k"), "a"), span(attr("", ["s"]), code(attr("k"), "b")), node("Superscript", [code(attr("k"), "c")]),
      node("Image", [attr(), [], ["i", ""]]), code(attr("k"), "d")]),
])
def test_codify_around_formatting_and_links(html, source, expected):
    assert inl(html, source) == expected


def test_code_under_a_math_extension_keeps_quotes():
    assert inl('<code>"a"  b--c</code>', "html+tex_math_dollars") == [code(attr(), '"a" b--c')]


def im(tex):
    return node("Math", [node("InlineMath"), tex])


def dm(tex):
    return node("Math", [node("DisplayMath"), tex])


MATH_CASES = [
    ("dollar pair", "html+tex_math_dollars", "a $x^2$ b", [S("a"), SP, im("x^2"), SP, S("b")]),
    ("lone dollar", "html+tex_math_dollars", "costs $5", [S("costs"), SP, S("$5")]),
    ("dollar before space", "html+tex_math_dollars", "$ x$", [S("$"), SP, S("x$")]),
    ("digit after closer", "html+tex_math_dollars", "$1$2", [S("$1$2")]),
    ("empty dollars", "html+tex_math_dollars", "$$$", [S("$$$")]),
    ("display", "html+tex_math_dollars", "$$a+b$$", [dm("a+b")]),
    ("double dollar without partner", "html+tex_math_dollars", "$$x$", [S("$"), im("x")]),
    ("backslash forms off", "html+tex_math_dollars", r"\(x\)", [S(r"\(x\)")]),
    ("single backslash", "html+tex_math_single_backslash", r"\( x \) \[y\]", [im("x"), SP, dm("y")]),
    ("single backslash empty and open", "html+tex_math_single_backslash", r"\(\) \(x", [S(r"\(\)"), SP, S(r"\(x")]),
    ("double backslash", "html+tex_math_double_backslash", r"\\(x\\) \\[y\\]", [im("x"), SP, dm("y")]),
    ("double falls back to single", "html+tex_math_double_backslash+tex_math_single_backslash",
     r"\\(x\)", [S("\\"), im("x")]),
    ("quotes stay without smart", "html+tex_math_dollars", '"a" $x$', [S('"a"'), SP, im("x")]),
    ("smart and math", "html+smart+tex_math_dollars", 'a--b "$x$"', [S("a–b"), SP, dq(im("x"))]),
    ("empty display dollars", "html+tex_math_dollars", "$$$$ and $$ and $",
     [dm(""), SP, S("and"), SP, S("$$"), SP, S("and"), SP, S("$")]),
    ("display dollars close at the first pair", "html+tex_math_dollars", "$$x$$y$$", [dm("x"), S("y$$")]),
    ("single backslash brackets empty and open", "html+tex_math_single_backslash", r"\[\] \[y", [S(r"\[\]"), SP, S(r"\[y")]),
    ("double backslash empty and open", "html+tex_math_double_backslash", r"\\(\\) \\[y",
     [S(r"\\(\\)"), SP, S(r"\\[y")]),
    ("quote may open after math", "html+smart+tex_math_dollars", '$x$"a"', [im("x"), dq(S("a"))]),
    ("single quote closes before math", "html+smart+tex_math_dollars", "'a'$x$ 'b'c",
     [sq(S("a")), im("x"), SP, S("\u2019b\u2019c")]),
    ("math in code", "html+tex_math_dollars", "<code>a $x$ b</code>", [code(attr(), "a "), im("x"), code(attr(), " b")]),
    ("math in quoted code", "html+smart+tex_math_dollars", "<code>'$x$'</code>", [code(attr(), "‘x’")]),
]


@pytest.mark.parametrize("source,html,expected", [c[1:] for c in MATH_CASES], ids=[c[0] for c in MATH_CASES])
def test_tex_math_in_text(source, html, expected):
    assert inl(html, source) == expected


def test_math_scans_stay_linear():
    # Openers that never close, each of which a naive scan would search to
    # the end of the text.
    for source, unit in [("html+tex_math_single_backslash", r"\(a "), ("html+tex_math_double_backslash", r"\\[a "),
                         ("html+tex_math_dollars", r"$a\$"), ("html+tex_math_dollars", "$$a ")]:
        _ffi_wrapper.convert(source, "json", "<p>" + unit * 50_000 + "</p>")


AL = {"l": "AlignLeft", "r": "AlignRight", "c": "AlignCenter", "d": "AlignDefault"}


def cell(text=None, a=None, align="d", rs=1, cs=1, blocks_=None):
    content = blocks_ if blocks_ is not None else ([plain(S(text))] if text else [])
    return [a or attr(), node(AL[align]), rs, cs, content]


def row(*cells):
    return [attr(), list(cells)]


def table_of(html):
    (t,) = blocks(html)
    assert t["t"] == "Table"
    a, caption, specs, head, bodies, foot = t["c"]
    return {"attr": a, "caption": caption, "specs": [(s[0]["t"], s[1].get("c")) for s in specs],
            "head": head[1], "body": bodies[0][3], "row_heads": bodies[0][1], "foot": foot[1]}


def test_table_rows_head_body_foot():
    t = table_of("<table id=t><tr><th>h1<th>h2<tr><td>a<td>b</table>")
    assert t["attr"] == attr("t")
    assert t["head"] == [row(cell("h1"), cell("h2"))] and t["body"] == [row(cell("a"), cell("b"))]
    assert table_of("<table><tr><th>h<td>x</table>")["head"] == []
    t = table_of("<table><thead><tr><td>h</thead><tr><th>x</table>")
    assert t["head"] == [row(cell("h"))] and t["body"] == [row(cell("x"))]
    t = table_of("<table><tbody><tr><th>h</tr><tr><td>x</tbody></table>")
    assert t["head"] == [row(cell("h"))] and t["body"] == [row(cell("x"))]
    t = table_of("<table><tfoot><tr><td>f</tfoot><tbody><tr><td>b</tbody></table>")
    assert t["foot"] == [row(cell("f"))] and t["body"] == [row(cell("b"))]
    t = table_of("<table></table>")
    assert t == {"attr": attr(), "caption": [None, []], "specs": [], "head": [], "body": [], "row_heads": 0,
                 "foot": []}
    t = table_of("<table><caption>one</caption><caption><p>two</p></caption><tr><td></td></table>")
    assert t["caption"] == [None, [para(S("two"))]] and t["body"] == [row(cell())]


def test_table_columns_and_alignments():
    t = table_of("<table><colgroup><col><col><col><col></colgroup><tr><td>a<td>b<tr><td>c<td>d<td>e</table>")
    assert t["specs"] == [("AlignDefault", None)] * 4
    t = table_of("<table><tr><th align=left>h<tr><td colspan=3 align=right>a</table>")
    assert [s[0] for s in t["specs"]] == ["AlignRight"] * 3
    t = table_of("<table><thead><tr><td align=center>h<td>i</thead><tfoot><tr><td align=left>f</tfoot></table>")
    assert [s[0] for s in t["specs"]] == ["AlignCenter", "AlignDefault"]
    t = table_of("<table><tr><td align=justify style='text-align:center'>a<td align=left style='text-align:right'>b</table>")
    assert [c[1]["t"] for c in t["body"][0][1]] == ["AlignCenter", "AlignLeft"]


@pytest.mark.parametrize("cols,widths", [
    ("<col width=25%><col width=*><col width=' * '>", [0.25, 0.375, 0.375]),
    ("<col width=60%><col width=60%><col width=*>", [0.6, 0.6, 0.0]),
    ("<col width=100 style='width: 30%'>", [0.3]),
    ("<col span=3 width=10%>", [0.1, 0.1, 0.1]),
    ("<col width=100px><col width=1e1%>", [None, 0.1]),
])
def test_table_column_widths(cols, widths):
    t = table_of(f"<table><colgroup><col width=50%></colgroup><colgroup>{cols}</colgroup></table>")
    assert [w for _, w in t["specs"]] == widths


@pytest.mark.parametrize("attrs,rs,cs", [
    ("rowspan=0 colspan=-2", 1, 1), ("colspan=5000", 1, 1000), ("rowspan=70000", 1000, 1),
    ("colspan=2x", 1, 1), ("colspan=' +2 '", 1, 2), ("rowspan=99999999999", 1, 1),
])
def test_table_spans(attrs, rs, cs):
    c = table_of(f"<table><tr><td {attrs}>a</table>")["body"][0][1][0]
    assert (c[2], c[3]) == (rs, cs)


def test_table_cell_attributes_and_style():
    cells = table_of("<table><tr><td id=i class='a b' align=left colspan=2 rowspan=1 data-k=v"
                     " style='color:red;text-align:right'>x<td style='TEXT-ALIGN: left'>y<td><div>z</div></table>")["body"][0][1]
    assert cells[0][0] == attr("i", ["a", "b"], [("k", "v"), ("style", "color: red")])
    assert cells[1][0] == attr() and cells[1][1]["t"] == "AlignLeft"
    assert cells[2][4] == [div(attr(), plain(S("z")))]
    # Pieces without a colon or a key go, keys keep their case, values are trimmed.
    c = table_of("<table><tr><td style=' Color : red ;junk; :x ; TEXT-align:left;b:c'>x</table>")["body"][0][1][0]
    assert c[0] == attr("", [], [("style", "Color: red; b: c")]) and c[1]["t"] == "AlignLeft"


@pytest.mark.parametrize("html,count", [
    ("<tr><th>a<td>b<tr><th>c<td>d<tr><th>e<td>f", 1),
    ("<tr><th>a<td>b<tr><td>c<td>d", 0),
    ("<tr><td>x<td>y<tr><th rowspan=2>a<td>b<tr><td>c", 0),
    ("<tr><th rowspan=2>a<td>b<tr><td>c", 1),
    ("<thead><tr><th>h</thead><tr><th>a<th>b<td>c<tr><th>d<th>e<td>f", 2),
])
def test_table_row_head_columns(html, count):
    assert table_of("<table>" + html + "</table>")["row_heads"] == count


def test_tables_round_trip_through_the_html_writer():
    md = """| a | b |
|:--|--:|
| 1 | 2 |
| 3 | 4 |

: caption
"""
    model = json.loads(_ffi_wrapper.convert("markdown", "json", md))
    page = _ffi_wrapper.convert("json", "html", json.dumps(model))
    back = json.loads(_ffi_wrapper.convert("html", "json", page))
    # The writer gives every cell its column's alignment as a style, which
    # reads back as the cell's own alignment; the rest is the same.
    def cells(table):
        a, caption, specs, head, bodies, foot = table["c"]
        rows = head[1] + bodies[0][3] + foot[1]
        return caption, specs, [[(c[2], c[3], c[4]) for c in r[1]] for r in rows], [[c[1]["t"] for c in r[1]] for r in rows]
    m_caption, m_specs, m_cells, _ = cells(model["blocks"][0])
    b_caption, b_specs, b_cells, b_aligns = cells(back["blocks"][0])
    assert (b_caption, b_specs, b_cells) == (m_caption, m_specs, m_cells)
    assert b_aligns == [["AlignLeft", "AlignRight"]] * 3


def test_million_tables_nested_in_cells():
    n = 1_000_000
    html = "<table><tr><td>" * n + "x" + "</td></tr></table>" * n
    doc = _ffi_wrapper.convert("html", "json", html)
    assert "x" in doc


def test_table_parts_and_widths_round_trip_through_the_html_writer():
    def c(text, rs=1, cs=1, align="d"):
        return cell(text, align=align, rs=rs, cs=cs)

    def table(cell_):
        return node("Table", [attr("t"), [None, [para(S("cap"))]],
                              [[node("AlignLeft"), node("ColWidth", 0.25)], [node("AlignCenter"), node("ColWidth", 0.35)],
                               [node("AlignRight"), node("ColWidth", 0.4)]],
                              [attr(), [row(cell_("h", 1, 2, "l"), cell_("i", 1, 1, "r"))]],
                              [[attr(), 0, [], [row(cell_("a", 2, 1, "l"), cell_("b", 1, 1, "c"), cell_("c", 1, 1, "r")),
                                                row(cell_("d", 1, 1, "c"), cell_("e", 1, 1, "r")),
                                                row(cell_("f", 1, 1, "l"), cell_("g", 1, 2, "c"))]]],
                              [attr(), [row(cell_("x", 1, 1, "l"), cell_("y", 1, 1, "c"), cell_("z", 1, 1, "r"))]]])

    model = json.loads(_ffi_wrapper.convert("markdown", "json", "x"))
    model["blocks"] = [table(lambda t, rs, cs, a: c(t, rs, cs))]
    for writer in ("html", "html5"):
        page = _ffi_wrapper.convert("json", writer, json.dumps(model))
        assert "<colgroup>" in page and "<tfoot>" in page
        # Every cell comes back with its column's alignment, which the
        # writer gives it as a style (the row span of "a" shifts "d" and "e").
        assert blocks(page) == [table(c)], writer


def simple_table(*body_rows, head=(), columns=1):
    """A table of one-word cells, no caption, default columns."""
    specs = [[node("AlignDefault"), node("ColWidthDefault")]] * columns
    return node("Table", [attr(), [None, []], specs, [attr(), list(head)],
                          [[attr(), 0, [], list(body_rows)]], [attr(), []]])


def code_block(text, a=None):
    return node("CodeBlock", [a or attr(), text])


def dl(*entries):
    return node("DefinitionList", [list(e) for e in entries])


# Content that browsers show and that the reader once dropped: after the
# body or the html element, between the parts of a definition list, in a
# table outside its rows, and beside or after the first code of a `pre`.
KEPT_CASES = [
    ("content after the html element", "html", "<html><body></body></html><p>All the content</p>",
     [para(S("All"), SP, S("the"), SP, S("content"))]),
    ("content after the body", "html", "<html><head><title>t</title></head><body><p>a</p></body>\n<p>b</p></html>\n",
     [para(S("a")), para(S("b"))]),
    ("a second page's head left out", "html",
     "<html><body><p>a</p></body></html><html><head><title>t</title></head><body><p>b</p></body></html>",
     [para(S("a")), para(S("b"))]),
    ("comments after the page stay outside", "html+raw_html", "<html><body><p>a</p></body></html><!-- c -->\n",
     [para(S("a"))]),
    ("loose text after the page", "html", "<html><body>a</body></html>b", [plain(S("ab"))]),
    ("text before the page", "html", "a <html><body>b</body></html>", [plain(S("a"), SP, S("b"))]),
    ("body content in a second head", "html",
     "<html><head><title>t</title></head><head><p>h2</p></head><body><p>b</p></body></html>",
     [para(S("h2")), para(S("b"))]),
    ("body content in the head", "html",
     "<html><head><title>t</title><script>s</script> text <p>p</p><meta name=a content=b>"
     "<style>x</style></head><body><p>b</p></body></html>",
     [para(S("text")), para(S("p")), para(S("b"))]),
    ("stray text and a paragraph between term and definition", "html",
     "<dl><dt>t</dt> stray text <p>para</p><dd>d</dd></dl>",
     [dl([[S("t")], [[para(S("stray"), SP, S("text")), para(S("para"))], [plain(S("d"))]]])]),
    ("stray content after a definition", "html", "<dl><dt>t<dd>d</dd><b>x</b></dl>",
     [dl([[S("t")], [[plain(S("d"))], [plain(node("Strong", [S("x")]))]]])]),
    ("stray content before the first term", "html", "<dl>x<dt>t<dd>d</dl>",
     [dl([[], [[plain(S("x"))]]], [[S("t")], [[plain(S("d"))]]])]),
    ("a cell after the last row", "html", "<table><tr><td>a</td></tr><td>stray</td></table>",
     [simple_table(row(cell("a")), row(cell("stray")))]),
    ("cells of a row group outside a row", "html", "<table><tbody><td>a<td>b</tbody><tr><td>c</table>",
     [simple_table(row(cell("a"), cell("b")), row(cell("c")), columns=2)]),
    ("header cells outside a row", "html", "<table><th>h</th><tr><td>a</table>",
     [simple_table(row(cell("a")), head=[row(cell("h"))])]),
    ("content outside the cells goes before the table", "html", "<table>text<tr><td>a</td><p>p</p></tr></table>",
     [para(S("text")), para(S("p")), simple_table(row(cell("a")))]),
    ("text in a column group goes before the table", "html", "<table><colgroup><col>t</colgroup><tr><td>x</table>",
     [plain(S("t")), simple_table(row(cell("x")))]),
    ("rows inside a form", "html", "<table><form><tr><td>f</td></tr></form></table>",
     [simple_table(row(cell("f")))]),
    ("two code samples in one pre", "html", "<pre><code>first</code><code>second</code></pre>",
     [code_block("first\nsecond")]),
    ("text beside the code", "html",
     "<pre><code class=language-js>a\n</code><code class=language-py>b</code> <button>copy</button></pre>",
     [code_block("a\nb copy", attr("", ["js"]))]),
    ("text before the code", "html", "<pre>$ <code>ls</code>\n</pre>", [code_block("$ ls")]),
]


@pytest.mark.parametrize("source,html,expected", [c[1:] for c in KEPT_CASES], ids=[c[0] for c in KEPT_CASES])
def test_content_browsers_show_is_kept(source, html, expected):
    assert blocks(html, source) == expected
