"""MediaWiki markup written by the writer reads back, in the wiki parser and
in our reader: cases of content that was lost or corrupted, then generated
documents."""
import json

import pytest
from hypothesis import given

import docgen
from markdown_doc import (HR, attr, bullets, deflist, div, image, line_block, link, math, note, para,
                          plain, quote, s as S, span, wrap)
from _ffi_wrapper import convert

mwparserfromhell = pytest.importorskip("mwparserfromhell")

A0 = docgen.NO_ATTR
SP = {"t": "Space"}
BR = {"t": "LineBreak"}
SPEC = [{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]


def code(text, classes=()):
    return {"t": "CodeBlock", "c": [["", list(classes), []], text]}


def header(level, *inlines, ident=""):
    return {"t": "Header", "c": [level, [ident, [], []], list(inlines)]}


def table(head, *body, block=plain):
    def row(texts):
        return [A0, [[A0, {"t": "AlignDefault"}, 1, 1, [block(S(x))]] for x in texts]]
    n = len(body[0])
    return {"t": "Table", "c": [A0, [None, []], [SPEC] * n, [A0, [row(head)] if head else []],
                                [[A0, 0, [], [row(r) for r in body]]], [A0, []]]}


REFERENCES = {"t": "RawBlock", "c": ["html", "<references />"]}


def wiki(*blocks):
    return convert("json", "mediawiki", docgen.doc_json(list(blocks)))


def read(text):
    return json.loads(convert("mediawiki", "json", text))["blocks"]


def without_ids(blocks):
    """Headings read back carry the identifier the reader makes."""
    def f(node):
        if node["t"] == "Header":
            return {"t": "Header", "c": [node["c"][0], A0, node["c"][2]]}
        return node
    return docgen.walk(blocks, f)


# (blocks written, the markup, the blocks read back)
WRITTEN = [
    # Character references inside pre are decoded, as the wiki shows them,
    # and its class is kept.
    ([code("a&b <x>")], "<pre>a&amp;b &lt;x&gt;</pre>", [code("a&b <x>")]),
    ([code("a&b", ["foo"])], '<pre class="foo">a&amp;b</pre>', [code("a&b", ["foo"])]),
    # The wiki drops one newline after the opening tag and one before the
    # closing tag; the reader expands tabs in the page, but not references.
    ([code("\nx\n")], "<pre>\n\nx\n\n</pre>", [code("\nx\n")]),
    ([code("\ta", ["foo"])], '<pre class="foo">&#9;a</pre>', [code("\ta", ["foo"])]),
    ([code("\nx", ["python"])], '<syntaxhighlight lang="python">\n\nx</syntaxhighlight>',
     [code("\nx", ["python"])]),
    # A bar in a cell would end the attributes or the cell.
    ([table(None, ["a|b", "a||b"])], '{| class="wikitable"\n|-\n| a&#124;b\n| a&#124;&#124;b\n|}',
     [table(None, ["a|b", "a||b"], block=para)]),
    ([table(["a!!b"], ["c"])], '{| class="wikitable"\n|-\n! a&#33;&#33;b\n|-\n| c\n|}',
     [table(["a!!b"], ["c"], block=para)]),
    # A line break in a list line, a term or a heading stays on its line.
    ([bullets([plain(S("a"), BR, S("b"))], [plain(S("c"))])], "* a<br />b\n* c",
     [bullets([plain(S("a"), BR, S("b"))], [plain(S("c"))])]),
    ([header(2, S("a"), BR, S("b"))], "== a<br />b ==", [header(2, S("a"), BR, S("b"))]),
    ([{"t": "DefinitionList", "c": [[[S("t"), BR, S("u")], [[plain(S("d"))]]]]}],
     "; t<br />u\n: d", [{"t": "DefinitionList", "c": [[[S("t"), BR, S("u")], [[plain(S("d"))]]]]}]),
    # An item or a definition that begins with a list shares the nested
    # list's markers; a later such one would continue the one before it
    # (": a" then ":* a" is one definition), and the list is HTML.
    ([bullets([bullets([plain(S("b"))])])], "** b", [bullets([bullets([plain(S("b"))])])]),
    ([bullets([plain(S("a"))], [bullets([plain(S("b"))])])],
     "<ul>\n<li>a</li>\n<li><ul>\n<li>b</li></ul></li></ul>",
     [bullets([plain(S("a"))], [bullets([plain(S("b"))])])]),
    ([{"t": "DefinitionList", "c": [[[S("T")], [[bullets([plain(S("x"))])]]]]}], "; T\n:* x",
     [{"t": "DefinitionList", "c": [[[S("T")], [[bullets([plain(S("x"))])]]]]}]),
    ([deflist(([S("a")], [[para(S("a"))], [bullets([para(S("a"))])]]))],
     "<dl>\n<dt>a</dt>\n<dd><p>a</p></dd>\n<dd><ul>\n<li><p>a</p></li></ul></dd></dl>",
     [deflist(([S("a")], [[plain(S("a"))], [bullets([plain(S("a"))])]]))]),
    # Strikeout is written as "s", which reads back.
    ([para({"t": "Strikeout", "c": [S("x")]})], "<s>x</s>", [para({"t": "Strikeout", "c": [S("x")]})]),
    # A paragraph that begins with a blank is no preformatted text (the
    # wiki, like HTML, drops the blank).
    ([para(S(" lead"))], "<nowiki></nowiki> lead", [para(S("lead"))]),
    # Markup after a line break in a paragraph starts no block.
    ([para(S("a"), BR, S("*"), SP, S("b"))], "a<br />\n<nowiki/>* b",
     [para(S("a"), BR, S("*"), SP, S("b"))]),
    # A division and an HTML definition list read back as blocks, their
    # content wiki text.
    ([div(para(S("a")), a=attr("x", ["c"]))], '<div id="x" class="c">\na\n\n</div>',
     [div(para(S("a")), a=attr("x", ["c"]))]),
    ([deflist(([S("T")], [[code("c")]]))], "<dl>\n<dt>T</dt>\n<dd><pre>c</pre></dd></dl>",
     [deflist(([S("T")], [[code("c")]]))]),
    # Display math, spans and underlines are read, not kept as raw HTML.
    ([para(math("x", display=True), SP, span([S("a")], attr("i")), SP, wrap("Underline", S("b")))],
     '<math display="block">x</math> <span id="i">a</span> <u>b</u>',
     [para(math("x", display=True), SP, span([S("a")], attr("i")), SP, wrap("Underline", S("b")))]),
    # A term's escaped colon does not split it.
    ([deflist(([S("a:b")], [[plain(S("d"))]]))], "; a<nowiki>:</nowiki>b\n: d",
     [deflist(([S("a:b")], [[plain(S("d"))]]))]),
    # The wiki takes a ref out before it reads lines: the blocks of a note
    # in a heading or in running text stay in the note.
    ([header(1, S("a"), note(para(S("b")), header(2, S("c"))))], "= a<ref>b\n\n== c ==</ref> =\n\n<references />",
     [header(1, S("a"), note(para(S("b")), header(2, S("c")))), REFERENCES]),
    ([para(S("a"), note(para(S("b")), HR))], "a<ref>b\n\n-----</ref>\n\n<references />",
     [para(S("a"), note(para(S("b")), HR)), REFERENCES]),
    # A label is one line, which a note's blocks cannot share: the notes of
    # a label follow the link. A label left empty is an empty element, or
    # the wiki would number the link.
    ([para(link([S("a"), note(para(S("b")), para(S("c")))], "http://x.org/"), S("z"))],
     "[http://x.org/ a]<ref>b\n\nc</ref>z\n\n<references />",
     [para(link([S("a")], "http://x.org/"), note(para(S("b")), para(S("c"))), S("z")), REFERENCES]),
    ([para(link([S("a"), note(para(S("b")), para(S("c")))], "Page"))],
     "[[Page|a]]<ref>b\n\nc</ref>\n\n<references />",
     [para(link([S("a")], "Page", "a", attr("", ["wikilink"])), note(para(S("b")), para(S("c")))),
      REFERENCES]),
    ([para(link([note(para(S("b")))], "http://x.org/"))],
     "[http://x.org/ <nowiki/>]<ref>b</ref>\n\n<references />",
     [para(link([], "http://x.org/"), note(plain(S("b")))), REFERENCES]),
    ([para(link([note(para(S("b")))], "x:a b"))],
     "[[x:a b|<nowiki/>]]<ref>b</ref>\n\n<references />",
     [para(link([], "x:a_b", "", attr("", ["wikilink"])), note(plain(S("b")))), REFERENCES]),
    # An image's caption keeps "|", "=" and the words of its options as
    # text; a label's closing bracket stays its own.
    ([para(S("x"), SP, image([S("a|b=c")], "a.png"))], "x [[File:a.png|a&#124;b&#61;c]]",
     [para(S("x"), SP, image([S("a|b=c")], "a.png", "a|b=c"))]),
    ([para(S("x"), SP, image([S("left")], "a.png"), SP, image([S("20px")], "a.png"))],
     "x [[File:a.png|&#108;eft]] [[File:a.png|&#50;0px]]",
     [para(S("x"), SP, image([S("left")], "a.png", "left"), SP, image([S("20px")], "a.png", "20px"))]),
    ([para(S("x"), SP, image([link([S("b")], "http://x.org/")], "a.png"))],
     "x [[File:a.png|[http://x.org/ b]<nowiki/>]]",
     [para(S("x"), SP, image([link([S("b")], "http://x.org/")], "a.png", "b"))]),
    ([para(S("x"), SP, image([image([S("b")], "b.png")], "a.png"))], "x [[File:a.png|[[File:b.png|b]]<nowiki/>]]",
     [para(S("x"), SP, image([image([S("b")], "b.png", "b")], "a.png", "b"))]),
    ([para(link([image([S("a")], "a.png")], "http://x.org/"))], "[http://x.org/ [[File:a.png|a]]]",
     [para(link([image([S("a")], "a.png", "a")], "http://x.org/"))]),
    # Italics do not nest: the inner ones are their text.
    ([para(wrap("Emph", S("a"), SP, wrap("Emph", S("b"))))], "''a b''", [para(wrap("Emph", S("a"), SP, S("b")))]),
    # Runs of quotes side by side would join into one run: an empty nowiki
    # parts a run that opens from the run that closed before it.
    ([para(wrap("Emph", S("a")), wrap("Emph", S("a")), wrap("Emph", S("a")))], "''a''<nowiki/>''a''<nowiki/>''a''",
     [para(wrap("Emph", S("a")), wrap("Emph", S("a")), wrap("Emph", S("a")))]),
    ([para(wrap("Strong", S("a")), wrap("Emph", S("b")))], "'''a'''<nowiki/>''b''",
     [para(wrap("Strong", S("a")), wrap("Emph", S("b")))]),
    ([para(wrap("Emph", wrap("Strong", S("a")), S("b")), wrap("Strong", S("c")))], "'''''a'''b''<nowiki/>'''c'''",
     [para(wrap("Emph", wrap("Strong", S("a")), S("b")), wrap("Strong", S("c")))]),
    # Letters after an internal link join its text, also when the link ends
    # the small capitals (or span) around it.
    ([para(wrap("SmallCaps", link([S("a")], "#sec")), S("a"))], "[[#sec|a]]<nowiki/>a",
     [para({"t": "Link", "c": [attr("", ["wikilink"]), [S("a")], ["#sec", "a"]]}, S("a"))]),
    # A URL that cannot stand bare is an external link with its label:
    # double brackets would make it a page name.
    ([para(link([S("http://e.org/\u00e4")], "http://e.org/\u00e4"))], "[http://e.org/\u00e4 http&#58;//e.org/\u00e4]",
     [para(link([S("http://e.org/\u00e4")], "http://e.org/\u00e4"))]),
    # The wiki knows no Plain: text after text is a paragraph apart.
    ([quote(plain(S("a")), para(S("b")))], "<blockquote>a\n\nb\n</blockquote>", [quote(para(S("a")), para(S("b")))]),
    # In an HTML item a heading or a table has lines of its own.
    ([bullets([header(2, S("h"))], [para(S("a")), para(S("b"))])],
     "<ul>\n<li>\n== h ==\n</li>\n<li><p>a</p>\n<p>b</p></li></ul>",
     [bullets([header(2, S("h"))], [plain(S("a")), para(S("b"))])]),
    # A quote's content starts on the tag's line, where the wiki starts no
    # heading, list or rule: such a content starts on the next line.
    ([quote(header(2, S("h")))], "<blockquote>\n== h ==\n</blockquote>", [quote(header(2, S("h")))]),
    ([quote(bullets([plain(S("a"))]))], "<blockquote>\n* a\n</blockquote>", [quote(bullets([plain(S("a"))]))]),
    ([quote(HR, para(S("a")))], "<blockquote>\n-----\n\na\n</blockquote>", [quote(HR, para(S("a")))]),
    # Code elements keep their tabs; a no-break space is a reference, which
    # no line trims; every line of a line block is guarded.
    ([code("\tx", ["python"])], '<syntaxhighlight lang="python">\tx</syntaxhighlight>', [code("\tx", ["python"])]),
    ([para(S("\u00a0a"))], "&nbsp;a", [para(S("\u00a0a"))]),
    ([line_block([S("#")], [S("*")])], "<nowiki></nowiki>#<br />\n<nowiki></nowiki>*", [para(S("#"), BR, S("*"))]),
    # A line feed in a text would end the line of an item, a term, a
    # heading or a cell, and start a line read afresh: it is a reference.
    ([bullets([plain(S("irc://\na"))], [plain(S("b"))])], "* irc&#58;//&#10;a\n* b",
     [bullets([plain(S("irc://\na"))], [plain(S("b"))])]),
    ([header(2, S("a\nb"))], "== a&#10;b ==", [header(2, S("a\nb"))]),
    ([deflist(([S("t\nu")], [[plain(S("d\n:e"))]]))], "; t&#10;u\n: d&#10;:e",
     [deflist(([S("t\nu")], [[plain(S("d\n:e"))]]))]),
    ([table(["h\n!x"], ["a\n|b"])], '{| class="wikitable"\n|-\n! h&#10;&#33;x\n|-\n| a&#10;&#124;b\n|}',
     [table(["h\n!x"], ["a\n|b"], block=para)]),
    ([bullets([plain({"t": "Code", "c": [A0, "a\nb"]}, SP, math("c\nd"))])],
     '* <code>a&#10;b</code> <math display="inline">c\nd</math>',
     [bullets([plain({"t": "Code", "c": [A0, "a\nb"]}, SP, math("c\nd"))])]),
    ([para(S("a\n*"), SP, S("b"))], "a&#10;* b", [para(S("a\n*"), SP, S("b"))]),
    ([bullets([plain(span([S("x")], attr("i\nd", (), [("data-k", "v\nw")])))])],
     '* <span id="i&#10;d" data-k="v&#10;w">x</span>',
     [bullets([plain(span([S("x")], attr("i\nd", (), [("data-k", "v\nw")])))])]),
    # A target keeps no line feed: it is percent-escaped.
    ([bullets([plain(link([S("x")], "a\nb"), SP, link([S("y")], "http://a.org/\nb"))])],
     "* [[a%0Ab|x]] [http://a.org/%0Ab y]",
     [bullets([plain({"t": "Link", "c": [attr("", ["wikilink"]), [S("x")], ["a%0Ab", "x"]]}, SP,
                     link([S("y")], "http://a.org/%0Ab"))])]),
]


@pytest.mark.parametrize("blocks,text,back", WRITTEN)
def test_written_markup_reads_back(blocks, text, back):
    out = wiki(*blocks)
    assert out == text
    assert docgen.canonical(without_ids(read(out))) == back


# Strings the wiki would read as markup, alone in a paragraph or inside one.
MARKUP_WORDS = [
    "----", "{|", "{{x}}", "__NOTOC__", "[[x]]", "[[x|y]]", "[http://x.org y]", "''a''",
    "'''b'''", "=a=", "== a ==", "*a", "#a", ":a", ";a", "~~~~", "http://x.org",
    "a|b", "'x", "x'", "<b>", "&amp;", "[x]", "}}", "|}",
]


@pytest.mark.parametrize("word", MARKUP_WORDS)
def test_markup_lookalikes_read_back_as_text(word):
    words = []
    for i, w in enumerate(word.split(" ")):
        words += ([SP] if i else []) + [S(w)]
    for doc in ([para(*words)], [para(S("p"), SP, *words, SP, S("q"))]):
        text = wiki(*doc)
        assert read(text) == doc, text
        parsed = mwparserfromhell.parse(text)
        assert not parsed.filter_wikilinks() and not parsed.filter_templates(), text
        assert not parsed.filter_external_links() and not parsed.filter_headings(), text
        assert {str(tag.tag) for tag in parsed.filter_tags()} <= {"nowiki"}, text
        assert not read(text)[0]["t"] == "Header"
        metadata = json.loads(convert("mediawiki", "json", text))["meta"]
        assert metadata == {}


def test_the_wiki_parser_reads_the_rows():
    code_ = mwparserfromhell.parse(wiki(bullets([plain(S("a"), BR, S("b"))], [plain(S("c"))])))
    assert [str(t.wiki_markup) for t in code_.filter_tags() if str(t.tag) == "li"] == ["*", "*"]
    assert [str(t.tag) for t in code_.filter_tags()] == ["li", "br", "li"]
    heading = mwparserfromhell.parse(wiki(header(2, S("a"), BR, S("b")))).filter_headings()
    assert [(h.level, str(h.title)) for h in heading] == [(2, " a<br />b ")]
    nested = mwparserfromhell.parse(wiki(bullets([bullets([plain(S("b"))])])))
    assert [str(t.wiki_markup) for t in nested.filter_tags()] == ["*", "*"]
    cells = mwparserfromhell.parse(wiki(table(["a!!b"], ["a|b", ])))
    assert [str(t.tag) for t in cells.filter_tags()] == ["table", "tr", "th", "tr", "td"]
    pre = mwparserfromhell.parse(wiki(code("a&b", ["foo"]))).filter_tags()
    assert [(str(t.tag), str(t.get("class").value)) for t in pre] == [("pre", "foo")]
    tab = mwparserfromhell.parse(wiki(code("\ta"))).filter_tags()[0]
    assert [e.normalize() for e in tab.contents.filter_html_entities()] == ["\t"]
    item = mwparserfromhell.parse(wiki(bullets([header(2, S("h"))], [para(S("a")), para(S("b"))])))
    assert [(h.level, str(h.title)) for h in item.filter_headings()] == [(2, " h ")]
    noted = mwparserfromhell.parse(wiki(header(1, S("a"), note(para(S("b")), header(2, S("c"))))))
    assert [h.level for h in noted.filter_headings(recursive=False)] == [1]
    fed = mwparserfromhell.parse(wiki(bullets([plain(S("a\n* b"))]), header(2, S("c\nd"))))
    assert [str(t.wiki_markup) for t in fed.filter_tags() if str(t.tag) == "li"] == ["*"]
    assert [str(h.title) for h in fed.filter_headings()] == [" c&#10;d "]
    caption = mwparserfromhell.parse(wiki(para(S("x"), SP, image([S("a|b=c")], "a.png"))))
    assert [str(w.text) for w in caption.filter_wikilinks()] == ["a&#124;b&#61;c"]
    division = mwparserfromhell.parse(wiki(div(header(2, S("h")), a=attr("x"))))
    assert [str(t.tag) for t in division.filter_tags()] == ["div"]
    assert [str(h.title) for h in division.filter_headings()] == [" h "]
    edges = mwparserfromhell.parse(wiki(code("\nx\n"))).filter_tags()[0]
    assert str(edges.contents) == "\n\nx\n\n"
    quoted = mwparserfromhell.parse(wiki(quote(header(2, S("h")))))
    assert [str(h.title) for h in quoted.filter_headings()] == [" h "]
    runs = mwparserfromhell.parse(wiki(para(wrap("Emph", S("a")), wrap("Emph", S("a")), wrap("Strong", S("a")))))
    assert [str(t.tag) for t in runs.filter_tags() if str(t.tag) != "nowiki"] == ["i", "i", "b"]
    url = mwparserfromhell.parse(wiki(para(link([S("http://e.org/\u00e4")], "http://e.org/\u00e4"))))
    assert not url.filter_wikilinks() and [str(x.url) for x in url.filter_external_links()] == ["http://e.org/\u00e4"]


def test_heading_anchors_do_not_pile_up():
    once = convert("mediawiki", "mediawiki", "== Notes ==\n\n== Notes ==\n\n== Other name ==")
    assert once == "== Notes ==\n\n== Notes ==\n\n== Other name =="
    assert convert("mediawiki", "mediawiki", once) == once
    # An identifier of another text still gets its anchor.
    assert wiki(header(2, S("Notes"), ident="x")) == '<span id="x"></span>\n== Notes =='


def deep(kind, depth):
    head, tail = ('{"t":"BulletList","c":[[', "]]}") if kind == "BulletList" else (
        '{"t":"BlockQuote","c":[', "]}")
    blocks = head * depth + json.dumps(plain(S("b"))) + tail * depth
    return convert("json", "mediawiki",
                   '{"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":[' + blocks + "]}")


def test_a_deep_list_writes_what_it_makes():
    # An item that begins with a list shares one line with it: 3,000 levels
    # are one line of 3,000 markers, as 3,000 quotes write in full.
    assert deep("BulletList", 3000) == "*" * 3000 + " b"
    assert deep("BlockQuote", 3000).count("<blockquote>") == 3000


# ---------------------------------------------------------------- generated

QUOTES = {"SingleQuote": ("\u2018", "\u2019"), "DoubleQuote": ("\u201c", "\u201d")}


def _title_text(inlines):
    """The plain text the wiki shows as an image's title: its caption's."""
    out = []
    for x in inlines:
        t, c = x["t"], x.get("c")
        if t == "Str":
            out.append(c)
        elif t in ("Math", "Code"):
            out.append(c[1])
        elif t in ("Space", "SoftBreak", "LineBreak"):
            out.append(" ")
        elif t in ("Link", "Image", "Span", "Cite", "Quoted"):
            out.append(_title_text(c[1]))
        elif t not in ("RawInline", "Note"):
            out.append(_title_text(c))
    return "".join(out)


def _image(content, url):
    return {"t": "Image", "c": [A0, content, [url.replace(" ", "_"), _title_text(content)]]}


def _unnested(inlines, kind):
    """The inlines with every `kind` below them, outside notes, replaced by
    its content."""
    out = []
    for x in inlines:
        if x["t"] == kind:
            out += _unnested(x["c"], kind)
        elif x["t"] == "Note" or not isinstance(x.get("c"), list):
            out.append(x)
        else:
            out.append({"t": x["t"], "c": _unnested_value(x["c"], kind)})
    return out


def _unnested_value(value, kind):
    if isinstance(value, list):
        if value and all(isinstance(y, dict) and "t" in y for y in value):
            return _unnested(value, kind)
        return [_unnested_value(y, kind) for y in value]
    return value


def _without_notes(value):
    """The value without the notes in it (not looking into them), and those
    notes in their order."""
    notes = []

    def strip(v):
        if isinstance(v, list):
            out = []
            for y in v:
                if isinstance(y, dict) and y.get("t") == "Note":
                    notes.append(y)
                else:
                    out.append(strip(y))
            return out
        if isinstance(v, dict):
            return {k: strip(y) for k, y in v.items()}
        return v
    return strip(value), notes


def _read_back_node(x):
    t, c = x["t"], x.get("c")
    if t in ("Emph", "Strong"):
        c = _unnested(c, t)
        if t == "Emph" and len(c) == 1 and c[0]["t"] == "Strong":
            # Five quotes open (or close) both: the bold one is outside.
            return {"t": "Strong", "c": [{"t": "Emph", "c": c[0]["c"]}]}
        return {"t": t, "c": c}
    if t == "Image":
        return _image(c[1], c[2][0])
    if t == "RawBlock" and c == ["html", "<references />"]:
        return []
    if t == "Figure":
        # A paragraph holding one image reads back as a figure.
        [image] = c[2][0]["c"]
        return {"t": "Para", "c": [_image(c[1][1][0]["c"], image["c"][2][0])]}
    if t in ("SmallCaps", "Span"):
        return c if t == "SmallCaps" else c[1]
    if t == "Quoted":
        start, end = QUOTES[c[0]["t"]]
        return [S(start), *c[1], S(end)]
    if t == "Cite":
        return c[1]
    if t == "Link":
        inner = docgen.walk(c[1], lambda y: y["c"][1] if y["t"] == "Link" else y)
        label, notes = _without_notes(inner)
        return [{"t": t, "c": [A0, label, [c[2][0].replace(" ", "_"), ""]]}, *notes]
    if t == "Code":
        return {"t": t, "c": [A0, *c[1:]]}
    if t in ("Plain", "Para"):
        # A heading's anchor reads back as a paragraph of an empty span.
        return {"t": "Para", "c": c} if c else []
    if t == "Header":
        return {"t": t, "c": [c[0], A0, c[2]]}
    if t == "OrderedList":
        return {"t": t, "c": [[1, {"t": "DefaultStyle"}, {"t": "DefaultDelim"}], c[1]]}
    if t == "CodeBlock":
        return {"t": t, "c": [["", c[0][1][:1], []], c[1]]}
    if t == "Div":
        return c[1]
    if t == "LineBlock":
        lines = []
        for i, line in enumerate(c):
            lines += ([BR] if i else []) + line
        return {"t": "Para", "c": lines}
    if t == "Table":
        def cells(row):
            return [A0, [[A0, {"t": "AlignDefault"}, k[2], k[3], k[4]] for k in row[1]]]
        return {"t": t, "c": [A0, c[1], [SPEC for _ in c[2]],
                              [A0, [cells(r) for r in c[3][1]]],
                              [[A0, b[1], [cells(r) for r in b[2]], [cells(r) for r in b[3]]]
                               for b in c[4]],
                              [A0, [cells(r) for r in c[5][1]]]]}
    return x


def _read_back_normal(blocks):
    """What MediaWiki cannot hold, on both sides of the read-back:
    - italics and bold do not nest: an Emph inside an Emph is its content,
      and a Strong inside a Strong, unless a note stands between them; an
      Emph holding just a Strong is that Strong around an Emph;
    - small caps, spans and divisions are their content, quotes the curly
      quote characters, citations their text;
    - inline code, images, links and headings keep no attributes (the
      reader makes heading identifiers); code blocks keep their first
      class;
    - links have no title, and a link inside a link's text is its text;
      the notes in a link's text follow the link (a label is one line);
      an image's title is the plain text of its
      caption; page and file names have no blanks (the wiki's names take
      "_" for a blank); a paragraph
      holding only an image is a figure of it;
    - the list of notes the writer ends with is no block of the document,
      nor is the empty span that anchors a heading's identifier;
    - a Plain is a paragraph, and so is a line block, its lines apart by
      line breaks; numbered lists keep no start, style or delimiter;
      tables and their cells keep no attributes or alignments."""
    return docgen.canonical(docgen.walk(blocks, _read_back_node))


READ_BACK = docgen.Profile(raw_formats=()).without("Figure")


@given(docgen.documents(READ_BACK))
@docgen.examples(30)
def test_generated_mediawiki_reads_back(doc):
    docgen.assert_round_trip(doc, "mediawiki", normalise=_read_back_normal)
