"""The OPML reader end to end: the scanner's rules, head fields, outline
levels and links, notes read as Markdown with a fixed extension set, smart
punctuation of outline text, and deep or unclosed nesting."""

import json

import pytest

import _ffi_wrapper


def read(text, source="opml"):
    return json.loads(_ffi_wrapper.convert(source, "json", text))


def outlines(body, source="opml"):
    return read("<opml><body>" + body + "</body></opml>", source)["blocks"]


def S(text):
    return {"t": "Str", "c": text}


SP = {"t": "Space"}
SB = {"t": "SoftBreak"}


def node(t, c=None):
    return {"t": t} if c is None else {"t": t, "c": c}


ATTR = ["", [], []]


def h(level, *content):
    return node("Header", [level, ATTR, list(content)])


def para(*content):
    return node("Para", list(content))


def dq(*c):
    return node("Quoted", [node("DoubleQuote"), list(c)])


def sq(*c):
    return node("Quoted", [node("SingleQuote"), list(c)])


SCANNER_CASES = [
    ("processing instructions", '<?xml version="1.0"?><opml><body><?pi x?><outline text="a"/></body></opml>', [h(1, S("a"))]),
    ("a comment ends at the first -->, searched from <",
     '<opml><body><!--><outline text="a"/><!-- <outline text="no"/> --></body></opml>', [h(1, S("a"))]),
    ("declarations", '<!DOCTYPE opml><opml><body><!x y><outline text="a"/></body></opml>', [h(1, S("a"))]),
    ("unquoted values are further names", '<opml><body><outline text=a b="x"/></body></opml>', [h(1)]),
    ("the later attribute wins", '<opml><body><outline text="a" text=\'b\'/></body></opml>', [h(1, S("b"))]),
    ("a stray end tag closes the current element",
     '<opml><body><outline text="a"></foo><outline text="b"></outline></body></opml>', [h(1, S("a")), h(1, S("b"))]),
    ("unclosed elements", '<opml><body><outline text="a"><outline text="b">', [h(1, S("a")), h(2, S("b"))]),
    ("a start tag cut by the end", '<opml><body><outline text="a"', [h(1, S("a"))]),
    ("escaped markup in text is read as HTML", '<opml><body><outline text="&lt;b&gt;x&lt;/b&gt;"/></body></opml>',
     [h(1, node("Strong", [S("x")]))]),
    ("elements other than outline drop their content",
     '<opml><body><outline text="a"><x><outline text="no"/></x><outline text="b"/></outline><p/></body></opml>',
     [h(1, S("a")), h(2, S("b"))]),
    ("no text", '<opml><body><outline/></body></opml>', [h(1)]),
    ("link outlines", '<opml><body><outline text="a" type="LINK" url="x"/><outline text="b" type="link"/>'
     '<outline text="c" type="rss" url="y"/></body></opml>',
     [h(1, node("Link", [ATTR, [S("a")], ["x", ""]])), h(1, node("Link", [ATTR, [S("b")], ["", ""]])), h(1, S("c"))]),
    ("levels follow the nesting", '<opml><body><outline text="a"><outline text="b"><outline text="c"/></outline>'
     '</outline><outline text="d"/></body></opml>', [h(1, S("a")), h(2, S("b")), h(3, S("c")), h(1, S("d"))]),
    ("body found as a child of the first element", '<x/><opml><body><outline text="a"/></body></opml>', [h(1, S("a"))]),
    ("a note of two paragraphs", '<opml><body><outline text="a" _note="p&#10;&#10;*q*"/></body></opml>',
     [h(1, S("a")), para(S("p")), para(node("Emph", [S("q")]))]),
]


@pytest.mark.parametrize("text,expected", [c[1:] for c in SCANNER_CASES], ids=[c[0] for c in SCANNER_CASES])
def test_outlines(text, expected):
    assert read(text)["blocks"] == expected


def mi(*c):
    return node("MetaInlines", list(c))


@pytest.mark.parametrize("head,title,date,author", [
    ("", [], [], []),
    ("<title>A\n  B</title><dateModified>d</dateModified><ownerName>Ann</ownerName>",
     [S("A"), SB, S("B")], [S("d")], [mi(S("Ann"))]),
    ("<title>A  B</title><ownerName></ownerName>", [S("A"), SP, S("B")], [], [mi()]),
    ("<title> a </title><title>second</title>", [SP, S("a"), SP], [], []),
    # Only the XML references are decoded; an HTML name stays as written.
    ("<title>&amp;nbsp;&nbsp;&lt;&#65;&#x42;</title>", [S("&nbsp;&nbsp;<AB")], [], []),
    # A CDATA section is cut at its first ">".
    ("<title><![CDATA[x>y]]></title>", [S("y]]>")], [], []),
    # Text content wins over an attribute of the text's own name.
    ("<title __text='attr'>text</title>", [S("text")], [], []),
])
def test_head_fields(head, title, date, author):
    meta = read("<opml><head>" + head + "</head></opml>")["meta"]
    assert meta == {"title": mi(*title), "date": mi(*date), "author": node("MetaList", author)}


def test_notes_use_the_fixed_extension_set():
    table = '<outline text="t" _note="| a |&#10;|---|&#10;| b |"/>'
    for source in ("opml", "opml-pipe_tables"):
        blocks = outlines(table, source)
        assert [b["t"] for b in blocks] == ["Header", "Table"], source


def test_a_bad_yaml_block_in_a_note_fails_the_read():
    with pytest.raises(RuntimeError, match="could not parse YAML metadata block"):
        outlines('<outline text="a"/><outline _note="---&#10;a: [&#10;---&#10;x"/>')


SMART_CASES = [
    ("double quotes pair", 'He said, "hi"', [S("He"), SP, S("said,"), SP, dq(S("hi"))]),
    ("apostrophe in a word", "don't", [S("don\u2019t")]),
    ("apostrophe that opens and never closes", "'90s", [S("\u201990s")]),
    ("two single quotations", "'a' and 'b'", [sq(S("a")), SP, S("and"), SP, sq(S("b"))]),
    ("two apostrophes in a row", "''", [S("\u2019\u2019")]),
    ("emphasis is a barrier", '"<i>a</i>"', [S("\u201d"), node("Emph", [S("a")]), S("\u201d")]),
    ("a quote between spaces", 'a " b', [S("a"), SP, S("\u201d"), SP, S("b")]),
    ("dashes", "a -- b a---b a----b a-b", [S("a"), SP, S("\u2013"), SP, S("b"), SP, S("a\u2014b"), SP,
                                           S("a\u2014-b"), SP, S("a-b")]),
    ("ellipses", "... ....", [S("\u2026"), SP, S("\u2026.")]),
    ("code gets curly quotes as characters", "<code>'x' --</code>", [node("Code", [ATTR, "\u2018x\u2019 \u2013"])]),
    ("quotes pair inside strong, not across it", '<b>"a"</b> "b', [node("Strong", [dq(S("a"))]), SP, S("\u201cb")]),
    ("an opener after a dash", '\u2014"a"', [S("\u2014"), dq(S("a"))]),
    ("an opener with nothing after it", 'a "', [S("a"), SP, S("\u201d")]),
    ("nested quotations", "\"a 'b' c\"", [dq(S("a"), SP, sq(S("b")), SP, S("c"))]),
]


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


@pytest.mark.parametrize("text,expected", [c[1:] for c in SMART_CASES], ids=[c[0] for c in SMART_CASES])
def test_smart_outline_text(text, expected):
    (header,) = outlines('<outline text="' + escape(text) + '"/>')
    assert header["c"][2] == expected


def test_head_fields_and_notes_are_not_smart():
    doc = read('<opml><head><title>"a" -- b</title></head><body><outline text="x" _note="`a--b`"/></body></opml>')
    assert doc["meta"]["title"] == mi(S('"a"'), SP, S("--"), SP, S("b"))
    assert doc["blocks"][1] == para(node("Code", [ATTR, "a--b"]))


@pytest.mark.parametrize("make,headers", [
    (lambda n: "<opml><body>" + '<outline text="x">' * n + "</outline>" * n + "</body></opml>", 1_000_000),
    (lambda n: "<opml><body>" + '<outline text="x">' * n, 1_000_000),
    (lambda n: '<opml><body><outline text="' + "&lt;b&gt;" * n + "deep" + "&lt;/b&gt;" * n + '"/></body></opml>', 1),
], ids=["closed", "unclosed", "bold in text"])
def test_million_deep(make, headers):
    # Nesting is walked with stacks of open elements, not the call stack;
    # the result is compared as text, since a million headers are slow to
    # load into Python.
    doc = _ffi_wrapper.convert("opml", "json", make(1_000_000))
    assert doc.count('{"t":"Header"') == headers
    assert _ffi_wrapper.convert("json", "json", doc) == doc


def test_values_match_elementtree():
    # Well-formed outlines with references, comments and processing
    # instructions in a title and in link URLs: the scanner's values are
    # ElementTree's.
    import random
    import xml.etree.ElementTree as ET

    rng = random.Random(7)
    pieces = ["a", "B", "7", "\u00e9", "\u4e2d", "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#65;", "&#x1F600;",
              "/", "=", "'", '"', "?", "!", "-"]

    def value(quote, least=0):
        allowed = [p for p in pieces if p != quote]
        return "".join(rng.choice(allowed) for _ in range(rng.randrange(least, 8)))

    for _ in range(200):
        title = " ".join(value("", 1) for _ in range(rng.randrange(1, 4)))
        title_xml = title.replace('"', "&quot;").replace("'", "&apos;")
        if rng.random() < 0.5:
            title_xml += "<!-- c -->x<?pi d?>"
        urls = []
        body = []
        for _ in range(rng.randrange(1, 5)):
            quote = rng.choice(['"', "'"])
            url = value(quote)
            urls.append(url)
            body.append(f'<outline  text="t" type="link"\n url={quote}{url}{quote} />')
        text = ('<?xml version="1.0"?>\n<opml version="2.0"><head><title>' + title_xml + "</title></head><body>"
                + "".join(body) + "</body></opml>")
        root = ET.fromstring(text)
        doc = read(text)
        got_title = "".join(x["c"] if x["t"] == "Str" else " " for x in doc["meta"]["title"]["c"])
        assert got_title == root.find("head/title").text, text
        got_urls = [b["c"][2][0]["c"][2][0] for b in doc["blocks"]]
        assert got_urls == [o.get("url") for o in root.iter("outline")], text
