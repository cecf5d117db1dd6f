"""The DocBook writer: byte-exact tables of documents, the XML checker's and
the schema's verdict, deep documents and the round trip through the reader."""

import json
import os
import pathlib
import re
import shutil
import subprocess
import tempfile

import pytest

import docgen
from _ffi_wrapper import convert


V = [1, 23, 1, 2]
NS = ' xmlns="http://docbook.org/ns/docbook" xmlns:xlink="http://www.w3.org/1999/xlink"'


def doc(*blocks, meta=None):
    return json.dumps({"rizozi-api-version": V, "meta": meta or {}, "blocks": list(blocks)})


def S(t):
    return {"t": "Str", "c": t}


SP = {"t": "Space"}
SB = {"t": "SoftBreak"}
LB = {"t": "LineBreak"}
HR = {"t": "HorizontalRule"}


def words(text):
    out = []
    for i, w in enumerate(text.split(" ")):
        if i:
            out.append(SP)
        out.append(S(w))
    return out


def A(ident="", classes=(), kv=()):
    return [ident, list(classes), [list(p) for p in kv]]


def P(*inl):
    return {"t": "Para", "c": list(inl)}


def PL(*inl):
    return {"t": "Plain", "c": list(inl)}


def H(level, inl, ident="", classes=()):
    return {"t": "Header", "c": [level, A(ident, classes), inl]}


def BQ(*bs):
    return {"t": "BlockQuote", "c": list(bs)}


def BL(*items):
    return {"t": "BulletList", "c": [list(i) for i in items]}


def OL(items, start=1, style="Decimal"):
    return {"t": "OrderedList", "c": [[start, {"t": style}, {"t": "Period"}], [list(i) for i in items]]}


def DL(*items):
    return {"t": "DefinitionList", "c": [[t, [list(d) for d in ds]] for t, ds in items]}


def CB(text, classes=()):
    return {"t": "CodeBlock", "c": [A("", classes), text]}


def RB(fmt, text):
    return {"t": "RawBlock", "c": [fmt, text]}


def LBK(*lines):
    return {"t": "LineBlock", "c": [list(l) for l in lines]}


def DIV(bs, classes=(), ident=""):
    return {"t": "Div", "c": [A(ident, classes), list(bs)]}


def FIG(bs, caption=(), ident=""):
    return {"t": "Figure", "c": [A(ident), [None, list(caption)], list(bs)]}


def LINK(inl, url, ident="", classes=()):
    return {"t": "Link", "c": [A(ident, classes), inl, [url, ""]]}


def IMG(inl, url, title="", kv=()):
    return {"t": "Image", "c": [A("", (), kv), inl, [url, title]]}


def MATH(tex, display=False):
    return {"t": "Math", "c": [{"t": "DisplayMath" if display else "InlineMath"}, tex]}


def NOTE(*bs):
    return {"t": "Note", "c": list(bs)}


def SPAN(inl, ident=""):
    return {"t": "Span", "c": [A(ident), inl]}


def CELL(*bs, rs=1, cs=1):
    return [A(), {"t": "AlignDefault"}, rs, cs, list(bs)]


def ROW(*cells):
    return [A(), list(cells)]


def TABLE(widths, head=(), body=(), foot=(), caption=(), heads=0, aligns=None):
    specs = []
    for i, w in enumerate(widths):
        al = {"t": (aligns[i] if aligns else "AlignDefault")}
        specs.append([al, {"t": "ColWidthDefault"} if w is None else {"t": "ColWidth", "c": w}])
    return {"t": "Table", "c": [A(), [None, list(caption)], specs, [A(), list(head)],
                                [[A(), heads, [], list(body)]], [A(), list(foot)]]}


def db(*blocks, **kw):
    return convert("json", "docbook", doc(*blocks), **kw)


def check(cases, **kw):
    for blocks, expected in cases:
        assert db(*blocks, **kw) == expected, blocks


def test_sections_from_flat_headers():
    check([
        ([], ""),
        ([PL(S("a"))], "a"),
        ([H(1, [S("A")], "a"), P(S("x"))],
         f'<section{NS} xml:id="a">\n  <title>A</title>\n  <para>\n    x\n  </para>\n</section>'),
        # Levels need not be consecutive; deeper sections carry no namespaces.
        ([H(1, [S("A")]), H(3, [S("B")])],
         f"<section{NS}>\n  <title>A</title>\n  <section>\n    <title>B</title>\n    <para>\n    </para>\n"
         "  </section>\n</section>"),
        ([H(1, [S("A")]), H(1, [S("B")])],
         f"<section{NS}>\n  <title>A</title>\n  <para>\n  </para>\n</section>\n"
         f"<section{NS}>\n  <title>B</title>\n  <para>\n  </para>\n</section>"),
        ([H(2, [S("A")], classes=["unnumbered", "unnumbered"])],
         f'<section{NS} role="unnumbered">\n  <title>A</title>\n  <para>\n  </para>\n</section>'),
        ([H(2, [S("A")], classes=["Unnumbered"])], f"<section{NS}>\n  <title>A</title>\n  <para>\n  </para>\n</section>"),
        # Identifiers are XML names: "x" before one that cannot start a name.
        ([H(1, [S("A")], "1a")], f'<section{NS} xml:id="x1a">\n  <title>A</title>\n  <para>\n  </para>\n</section>'),
        # A level-1 header in a quote sets the top level; it is a bridgehead.
        ([BQ(H(1, [S("Q")], "q")), H(2, [S("B")])],
         '<blockquote>\n  <bridgehead xml:id="q">Q</bridgehead>\n</blockquote>\n'
         "<section>\n  <title>B</title>\n  <para>\n  </para>\n</section>"),
    ])
    assert len(NS) == 81


def test_simplesect_from_depth_five():
    out = db(*[H(n, [S(str(n))]) for n in range(2, 9)])
    # A simplesect takes no sections: a header below one is a bridgehead.
    assert [l.strip() for l in out.split("\n") if l.strip().startswith(("<s", "<b"))] == \
        [f"<section{NS}>"] + ["<section>"] * 4 + ["<simplesect>", "<bridgehead>8</bridgehead>"]


def test_leading_chain_ends_sections():
    check([
        ([H(2, [S("A")]), DIV([H(2, [S("B")])]), P(S("x"))],
         f"<section{NS}>\n  <title>A</title>\n  <para>\n  </para>\n</section>\n"
         f"<section{NS}>\n  <title>B</title>\n  <para>\n  </para>\n</section>\n<para>\n  x\n</para>"),
        ([H(2, [S("A")]), DIV([DIV([H(1, [S("B")])])])],
         "<section>\n  <title>A</title>\n  <para>\n  </para>\n</section>\n"
         f"<section{NS}>\n  <title>B</title>\n  <para>\n  </para>\n</section>"),
        # A Div starting with a paragraph does not end the section.
        ([H(1, [S("A")]), DIV([P(S("p")), H(1, [S("B")])])],
         f"<section{NS}>\n  <title>A</title>\n  <para>\n    p\n  </para>\n"
         f"  <section{NS}>\n    <title>B</title>\n    <para>\n    </para>\n  </section>\n</section>"),
        # Identifiers of Div and header differ: an anchor, then the section.
        ([DIV([H(1, [S("A")], "h")], ident="d")],
         f'<anchor xml:id="d" />\n<section{NS} xml:id="h">\n  <title>A</title>\n  <para>\n  </para>\n</section>'),
        ([DIV([H(1, [S("A")])], ident="d")],
         f'<section{NS} xml:id="d">\n  <title>A</title>\n  <para>\n  </para>\n</section>'),
    ])


def test_headers_where_sections_are_not_allowed():
    # A bridgehead wherever the schema takes one; an admonition's title of
    # several blocks is their text, since a title takes no blocks.
    h = H(3, [S("h"), SP, S("i")], "hid")
    bh = '<bridgehead xml:id="hid">h i</bridgehead>'
    strong = '<para xml:id="hid">\n    <emphasis role="strong">h i</emphasis>\n  </para>'
    check([
        ([BQ(h)], f"<blockquote>\n  {bh}\n</blockquote>"),
        ([BL([h])], f"<itemizedlist>\n  <listitem>\n    {bh}\n  </listitem>\n</itemizedlist>"),
        ([DL(([S("t")], [[h]]))], "<variablelist>\n  <varlistentry>\n    <term>\n      t\n    </term>\n"
         f"    <listitem>\n      {bh}\n    </listitem>\n  </varlistentry>\n</variablelist>"),
        ([FIG([h], [PL(S("c"))])], f"<figure>\n  <title>c</title>\n  {bh}\n</figure>"),
        ([P(S("a"), NOTE(h))], f"<para>\n  a<footnote>\n    {bh}\n  </footnote>\n</para>"),
        ([TABLE([None], body=[ROW(CELL(h))])],
         '<informaltable>\n  <tgroup cols="1">\n    <colspec align="left" />\n    <tbody>\n      <row>\n'
         f"        <entry>\n          {bh}\n        </entry>\n      </row>\n    </tbody>\n  </tgroup>\n</informaltable>"),
        ([DIV([DIV([h, P(S("x"))], classes=["title"]), P(S("b"))], classes=["tip"])],
         "<tip>\n  <title>h i\n  x</title>\n  <para>\n    b\n  </para>\n</tip>"),
        # An admonition left with no block holds an empty paragraph.
        ([DIV([DIV([DIV([h]), BQ(h)], classes=["title"])], classes=["tip"])],
         "<tip>\n  <title>h i\n  h i</title>\n  <para>\n  </para>\n</tip>"),
    ])


def test_blocks():
    check([
        ([P(S("a")), HR, P(S("b"))], "<para>\n  a\n</para>\n<para>\n  b\n</para>"),
        # A quote holds paragraphs, never bare text.
        ([BQ(PL(S("a")))], "<blockquote>\n  <para>\n    a\n  </para>\n</blockquote>"),
        ([BL()], '<itemizedlist spacing="compact">\n</itemizedlist>'),
        ([BL([PL(S("a"))], [P(S("b"))])],
         "<itemizedlist>\n  <listitem>\n    <para>\n      a\n    </para>\n  </listitem>\n"
         "  <listitem>\n    <para>\n      b\n    </para>\n  </listitem>\n</itemizedlist>"),
        ([BL([PL(S("a")), P(S("b"))], [BL([PL(S("c"))])])],
         '<itemizedlist spacing="compact">\n  <listitem>\n    <para>\n      a\n    </para>\n'
         "    <para>\n      b\n    </para>\n  </listitem>\n  <listitem>\n"
         '    <itemizedlist spacing="compact">\n      <listitem>\n        <para>\n          c\n'
         "        </para>\n      </listitem>\n    </itemizedlist>\n  </listitem>\n</itemizedlist>"),
        ([OL([], start=1, style="DefaultStyle")], '<orderedlist spacing="compact">\n</orderedlist>'),
        ([OL([], start=0, style="Example")], '<orderedlist numeration="arabic" spacing="compact" startingnumber="0">\n</orderedlist>'),
        ([OL([], start=-3, style="LowerRoman")],
         '<orderedlist numeration="lowerroman" spacing="compact" startingnumber="-3">\n</orderedlist>'),
        ([OL([], style="UpperAlpha")], '<orderedlist numeration="upperalpha" spacing="compact">\n</orderedlist>'),
        ([DL(([S("t")], [[PL(S("a"))], [P(S("b"))]]))],
         "<variablelist>\n  <varlistentry>\n    <term>\n      t\n    </term>\n    <listitem>\n"
         "      <para>\n        a\n      </para>\n      <para>\n        b\n      </para>\n"
         "    </listitem>\n  </varlistentry>\n</variablelist>"),
        ([LBK([S("a")], [], [S("b")])], "<literallayout>a\nb</literallayout>"),
        ([BQ(LBK([S("a")], [S("b")]))], "<blockquote>\n  <literallayout>a\n  b</literallayout>\n</blockquote>"),
        ([RB("DocBook", "<x/>\n\n<y/>\n")], "<x/>\n\n<y/>"),
        ([BQ(RB("docbook", "<x/>\n<y/>"))], "<blockquote>\n  <x/>\n  <y/>\n</blockquote>"),
        ([RB("docbook5", "<x/>"), RB("html", "<x/>"), RB("docbook", "\n\n")], ""),
        ([DIV([P(S("a"))], ident="p1")], '<para xml:id="p1">\n  a\n</para>'),
        ([DIV([PL(S("a"))], ident="p1")], '<anchor xml:id="p1" />\n<para>\n  a\n</para>'),
        ([DIV([PL(S("a"))], classes=["x"])], "<para>\n  a\n</para>"),
        ([DIV([DIV([P(S("T"))], classes=["title"]), P(S("b"))], classes=["note", "x"], ident="n")],
         '<note xml:id="n">\n  <title>T</title>\n  <para>\n    b\n  </para>\n</note>'),
        ([DIV([P(S("b"))], classes=["x", "note"])], "<para>\n  b\n</para>"),
        ([DIV([DIV([], classes=["title"])], classes=["tip"])], "<tip>\n  <title></title>\n  <para>\n  </para>\n</tip>"),
    ])


def test_code_blocks_reach_column_zero():
    check([
        ([CB("")], "<programlisting>\n</programlisting>"),
        ([CB("a\n")], "<programlisting>\na\n</programlisting>"),
        ([CB("a\n\n")], "<programlisting>\na\n\n</programlisting>"),
        ([CB("x<&\x01y", ["foo", "PY"])], '<programlisting language="python">\nx&lt;&amp;y\n</programlisting>'),
        ([CB("x", ["RUST"])], '<programlisting language="RUST">\nx\n</programlisting>'),
        ([BL([CB("  a\nb")])],
         '<itemizedlist>\n  <listitem>\n    <programlisting>\n  a\nb\n</programlisting>\n'
         "  </listitem>\n</itemizedlist>"),
        ([BL([P(S("a"), LB, S("b"))])],
         "<itemizedlist>\n  <listitem>\n<literallayout>a\nb</literallayout>\n  </listitem>\n</itemizedlist>"),
    ])
    # With a template the template step removes the markers, also where
    # it indents the body.
    raw = convert("json", "docbook", doc(BL([CB("a")])), template="$body$")
    assert raw == db(BL([CB("a")]))
    full = convert("json", "docbook", doc(BL([CB("a")])), standalone=True)
    assert "\n      <programlisting>\na\n</programlisting>\n    </listitem>\n" in full


def test_paragraph_with_line_breaks():
    check([
        ([P(S("a"), LB, S("b"))], "<literallayout>a\nb</literallayout>"),
        ([P({"t": "Emph", "c": [S("a"), LB, S("b")]})], "<literallayout><emphasis>a\nb</emphasis></literallayout>"),
        ([P(S("a"), NOTE(PL(S("x"), LB, S("y"))))],
         # A footnote holds blocks, never bare text.
         "<para>\n  a<footnote>\n<literallayout>x\ny</literallayout>\n  </footnote>\n</para>"),
    ])


def RAW(fmt, text):
    return {"t": "RawInline", "c": [fmt, text]}


def test_inlines_and_escaping():
    check([
        ([PL(S('<&"\'>'))], "&lt;&amp;&quot;'&gt;"),
        ([PL(S("a\x01b\ufffec"))], "abc"),
        ([PL({"t": "Strong", "c": [S("a"), SP, S("b")]})], '<emphasis role="strong">a b</emphasis>'),
        ([PL({"t": "Quoted", "c": [{"t": "SingleQuote"}, [S("a")]]}, {"t": "Quoted", "c": [{"t": "DoubleQuote"}, [S("b")]]})],
         "<quote>a</quote><quote>b</quote>"),
        ([PL({"t": "Code", "c": [A("i", ["c"]), "x<y"]})], "<literal>x&lt;y</literal>"),
        ([PL({"t": "RawInline", "c": ["HTML", "<b>"]}, {"t": "RawInline", "c": ["latex", "\\x"]},
             {"t": "RawInline", "c": ["DocBook", "<c/>"]})], "<c/>"),
        # Raw HTML is no DocBook: its text is kept, its tags are not; a break
        # between words stays a word break.
        ([PL(S("a"), RAW("html", "<br>"), S("b"))], "a b"),
        ([PL(RAW("html", "<kbd>"), S("x"), RAW("html", "</kbd>"), SP, RAW("html", "&amp; &#65; &foo; <!-- c -->"))],
         "x &amp; A &amp;foo; "),
        ([PL(RAW("html", "<span>"), S("unclosed"))], "unclosed"),
        # A link to an identifier the document lacks is a link to the
        # fragment, not a cross reference to nothing.
        ([PL(LINK([S("s")], "#sec"))], '<link xlink:href="#sec">s</link>'),
        ([PL(LINK([], "#sec"))], '<link xlink:href="#sec"></link>'),
        ([PL(LINK([S("s")], "#"))], '<link xlink:href="#">s</link>'),
        ([PL(LINK([S("s")], "#2b"))], '<link xlink:href="#2b">s</link>'),
        ([PL(LINK([S("s")], "https://matrix.to/#/#room:matrix.org"))],
         '<link xlink:href="https://matrix.to/#/%23room:matrix.org">s</link>'),
        ([PL(LINK([S("s")], "http://x/?a&b", "l1", ["x", "y"]))],
         '<link xlink:href="http://x/?a&amp;b" xml:id="l1" role="x y">s</link>'),
        ([PL(LINK([S("a@b.c")], "mailto:a@b.c"))], "<email>a@b.c</email>"),
        ([PL(LINK([S("mail")], "mailto:a@b.c"))], "mail (<email>a@b.c</email>)"),
        ([PL(LINK([], "mailto:a@b.c"))], "(<email>a@b.c</email>)"),
        ([PL(LINK([S("m")], "MAILTO:a"))], '<link xlink:href="MAILTO:a">m</link>'),
        ([PL(SPAN([S("a")], "1s"))], '<anchor xml:id="x1s" />a'),
        ([PL(MATH("  ")), PL(MATH("\\frac{"))], "$\\frac{$"),
        ([PL(MATH("\\unknownmacro{", True))], "$$\\unknownmacro{$$"),
        ([PL({"t": "Cite", "c": [[], [S("c")]]})], "c"),
    ])


def test_images_and_dimensions():
    check([
        ([PL(IMG([], "a.png", kv=[("width", "300"), ("height", "50%")]))],
         '<inlinemediaobject>\n  <imageobject>\n    <imagedata fileref="a.png" width="300px" depth="50.0%" />\n'
         "  </imageobject>\n</inlinemediaobject>"),
        ([PL(IMG([S("a<b")], "a.png", "T", kv=[("width", "2in"), ("height", "wide")]))],
         "<inlinemediaobject>\n  <imageobject>\n    <objectinfo>\n      <title>T</title>\n    </objectinfo>\n"
         '    <imagedata fileref="a.png" width="2in" />\n  </imageobject>\n  <textobject>\n'
         "    <phrase>a&lt;b</phrase>\n  </textobject>\n</inlinemediaobject>"),
        ([FIG([PL(IMG([S("alt")], "f.png"))], [PL(S("Cap"))])],
         '<figure>\n  <title>Cap</title>\n  <mediaobject>\n    <imageobject>\n      <imagedata fileref="f.png" />\n'
         "    </imageobject>\n    <textobject><phrase>alt</phrase></textobject>\n  </mediaobject>\n</figure>"),
        ([FIG([P(S("x"))])], "<figure>\n  <title></title>\n  <para>\n    x\n  </para>\n</figure>"),
        ([FIG([], [PL(S("Cap"))])], ""),
        # A table of no columns shows no cell: only what it says around it.
        ([FIG([TABLE([])], [P(S("Cap"))], "f<")], '<anchor xml:id="f_" />\n<para>\n  Cap\n</para>'),
    ])


def test_notes_are_indented_with_their_paragraph():
    check([
        ([BQ(P(S("a"), NOTE(P(S("n"))), S("b")))],
         "<blockquote>\n  <para>\n    a<footnote>\n      <para>\n        n\n      </para>\n    </footnote>b\n"
         "  </para>\n</blockquote>"),
        # A footnote holds at least one block.
        ([PL(S("a"), NOTE())], "a<footnote>\n  <para>\n  </para>\n</footnote>"),
    ])


def test_filling():
    long = words(" ".join(["word"] * 20))
    assert db(P(*long)) == "<para>\n  " + " ".join(["word"] * 14) + "\n  " + " ".join(["word"] * 6) + "\n</para>"
    assert db(P(*long), wrap="none") == "<para>\n  " + " ".join(["word"] * 20) + "\n</para>"
    assert db(P(S("a"), SB, S("b"), SP, S("c")), wrap="preserve") == "<para>\n  a\n  b c\n</para>"
    assert db(P(S("x" * 100))) == "<para>\n  " + "x" * 100 + "\n</para>"
    # Under the template the body starts at column 2 and lines end by 72.
    full = convert("json", "docbook", doc(PL(*long)), standalone=True)
    lines = full.split("\n")
    body = [l for l in lines if "word" in l]
    assert max(len(l) for l in body) <= 72 and len(body) == 2
    # A first word that cannot follow the template's text starts a new line.
    out = convert("json", "docbook", doc(PL(SP, S("x" * 80))), template="ab $body$", columns=20)
    assert out == "ab \n" + "x" * 80


def test_tables():
    t = TABLE([0.25, 0.75], head=[ROW(CELL(PL(S("h1"))), CELL(PL(S("h2")))), ROW(CELL(PL(S("h3"))))],
              body=[ROW(CELL(PL(S("a")), cs=2))], foot=[ROW(CELL(PL(S("f"))))], caption=[P(S("C")), P(S("D"))],
              aligns=["AlignRight", "AlignDefault"])
    def entries(*texts, ind=8):
        return "\n".join(" " * ind + "<entry>\n" + (" " * (ind + 2) + x + "\n" if x else "") + " " * ind + "</entry>"
                         for x in texts)
    def row(*texts):
        return "      <row>\n" + entries(*texts) + "\n      </row>"
    assert db(t) == (
        "<table>\n  <title>C\n  D</title>\n  <tgroup cols=\"2\">\n"
        '    <colspec colwidth="25*" align="right" />\n    <colspec colwidth="75*" align="left" />\n'
        "    <thead>\n" + row("h1", "h2") + "\n    </thead>\n    <tbody>\n"
        + row("h3", "") + "\n" + row("a", "") + "\n" + row("f", "") + "\n    </tbody>\n  </tgroup>\n</table>")
    out = db(TABLE([0.29, -1, None, -1e300]))
    assert '<colspec colwidth="28*" align="left" />\n' in out and out.count('colwidth="0*"') == 2
    assert '<colspec align="left" />' in out
    # An empty first head row gives no thead and disappears; row spans. A
    # row that the span pushes past the last column widens the table, and
    # so does a row longer than the column specifications: no cell is lost.
    out = db(TABLE([None, None], head=[ROW(CELL(), CELL())],
                   body=[ROW(CELL(PL(S("a")), rs=2), CELL(PL(S("b")))), ROW(CELL(PL(S("c"))), CELL(PL(S("x"))))]))
    assert "thead" not in out and '<tgroup cols="3">' in out and out.count('<colspec align="left" />') == 3
    assert out.split("<tbody>\n")[1].split("\n    </tbody>")[0] == row("a", "b", "") + "\n" + row("", "c", "x")
    out = db(TABLE([0.5], body=[ROW(CELL(PL(S("a"))), CELL(PL(S("b")), cs=2))]))
    assert '<tgroup cols="3">\n    <colspec colwidth="50*" align="left" />\n    <colspec align="left" />\n' in out
    assert row("a", "b", "") in out
    # Row-head columns bound a span; a caption of a list flattens to ab.
    out = db(TABLE([None, None, None], body=[ROW(CELL(PL(S("a")), cs=3), CELL(PL(S("b"))))], heads=1,
                   caption=[BL([PL(S("a"))], [PL(S("b"))])]))
    assert "<title>ab</title>" in out and row("a", "b", "") in out


def test_metadata_and_template():
    from_json = convert("json", "docbook", doc(P(S("b")), meta={"title": {"t": "MetaInlines", "c": [S("T"), SP, S("x")]}}),
                        standalone=True)
    assert from_json.startswith('<?xml version="1.0" encoding="utf-8" ?>\n<!DOCTYPE article>\n<article\n')
    assert "    <title>T x</title>\n" in from_json
    assert "\n  <para>\n    b\n  </para>\n</article>" in from_json
    tpl = convert("json", "docbook", doc(), template="$body$")
    assert tpl == ""
    here = os.path.dirname(__file__)
    path = os.path.join(here, "..", "velto-writers", "data", "templates", "default.docbook5")
    with open(path, "rb") as f:
        data = f.read()
    assert len(data) == 698 and data.count(b"\n") == 37


def nested_json(open_, close, leaf, depth):
    return '{"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":[' + open_ * depth + leaf + close * depth + "]}"


def test_deep_documents():
    n = 1_000_000
    leaf = '{"t":"Plain","c":[{"t":"Str","c":"x"}]}'
    for open_, close in (('{"t":"BlockQuote","c":[', "]}"), ('{"t":"BulletList","c":[[', "]]}"),
                         ('{"t":"Plain","c":[{"t":"Note","c":[', "]}]}")):
        with pytest.raises(Exception, match="(?i)output"):
            convert("json", "docbook", nested_json(open_, close, leaf, n))
    out = convert("json", "docbook", nested_json('{"t":"Emph","c":[', "]}", '{"t":"Str","c":"x"}', n)
                  .replace('"blocks":[', '"blocks":[{"t":"Plain","c":[', 1)[:-2] + "]}]}")
    assert out == "<emphasis>" * n + "x" + "</emphasis>" * n


CHECKER_SAMPLES = [
    doc(H(1, [S("A")], "a"), P(S("x"), NOTE(P(S("n")))), BL([PL(S("a"))]), CB("x<y", ["python"]),
        DL(([S("t")], [[PL(S("d"))]])), TABLE([0.5, 0.5], head=[ROW(CELL(PL(S("h"))))], body=[ROW(CELL(PL(S("a"))))]),
        FIG([PL(IMG([S("alt")], "f.png", kv=[("width", "2in")]))], [PL(S("Cap"))]),
        H(2, [S("B")]), OL([[PL(S("x"))]], start=3), BQ(P(S("a"), LB, S("b"))),
        DIV([P(S("w"))], classes=["warning"]), P(LINK([S("l")], "#a"), SP, LINK([S("m")], "mailto:m@x")),
        LBK([S("line")])),
]


def xml_ok(text):
    with tempfile.NamedTemporaryFile("w", suffix=".xml", delete=False) as f:
        f.write(text)
    try:
        return subprocess.run(["xmllint", "--noout", f.name], capture_output=True, text=True)
    finally:
        os.unlink(f.name)


@pytest.mark.skipif(shutil.which("xmllint") is None, reason="xmllint not installed")
def test_output_is_well_formed():
    for d in CHECKER_SAMPLES:
        for standalone in (False, True):
            out = convert("json", "docbook", d, standalone=standalone)
            text = out if standalone else f"<root{NS}>\n{out}\n</root>"
            r = xml_ok(text)
            assert r.returncode == 0, r.stderr


SCHEMA = "/usr/share/xml/docbook/schema/rng/5.0/docbook.rng"


@pytest.mark.skipif(shutil.which("jing") is None or not os.path.exists(SCHEMA), reason="jing or schema missing")
def test_standalone_output_is_valid_docbook():
    for d in CHECKER_SAMPLES:
        out = convert("json", "docbook5", d, standalone=True)
        with tempfile.NamedTemporaryFile("w", suffix=".xml", delete=False) as f:
            f.write(out)
        try:
            r = subprocess.run(["jing", SCHEMA, f.name], capture_output=True, text=True)
        finally:
            os.unlink(f.name)
        assert r.returncode == 0, r.stdout


ROUND_TRIP = [
    "<article><section><title>S</title><para>a <emphasis>b</emphasis></para>"
    "<section><title>T</title><para>c</para></section></section></article>",
    "<article><itemizedlist><listitem><para>one</para></listitem><listitem><para>two</para></listitem>"
    "</itemizedlist><orderedlist><listitem><para>x</para></listitem></orderedlist></article>",
    '<article><para><link xlink:href="http://x.org">l</link> and <link linkend="s">r</link></para>'
    '<section xml:id="s"><title>S</title><para>p</para></section></article>',
    "<article><informaltable><tgroup cols=\"2\"><thead><row><entry>h</entry><entry>i</entry></row></thead>"
    "<tbody><row><entry>a</entry><entry>b</entry></row></tbody></tgroup></informaltable></article>",
]


@pytest.mark.parametrize("source", ROUND_TRIP)
def test_round_trip_through_the_reader(source):
    def blocks(text):
        # Filling turns spaces into line ends and columns are written with
        # their alignment, which the reader keeps.
        out = convert("docbook", "json", text).replace('{"t":"SoftBreak"}', '{"t":"Space"}')
        return json.loads(out.replace("AlignDefault", "AlignLeft"))["blocks"]
    assert blocks(convert("docbook", "docbook", source)) == blocks(source)


# The independent check: the Markdown samples, the inputs of the Markdown
# reader's case tables, the DocBook reader's test documents and one document
# per construct below, written as standalone DocBook 5, checked by the XML
# parser and the DocBook 5.0 schema.
ROOT = pathlib.Path(__file__).resolve().parent.parent
MARKDOWN_SAMPLES = [ROOT / "README.md", ROOT / "docs" / "ARCHITECTURE.md",
                    ROOT / "velto-highlight" / "tests" / "samples" / "markdown.md", *sorted(ROOT.glob("bench/**/README.md"))]
WRITTEN = {
    "article", "info", "title", "subtitle", "authorgroup", "author", "date", "section", "simplesect", "para",
    "literallayout", "programlisting", "blockquote", "itemizedlist", "orderedlist", "listitem", "variablelist",
    "varlistentry", "term", "figure", "mediaobject", "inlinemediaobject", "imageobject", "imagedata", "textobject",
    "phrase", "objectinfo", "anchor", "bridgehead", "footnote", "emphasis", "superscript", "subscript", "quote",
    "literal", "link", "xref", "email", "table", "informaltable", "tgroup", "colspec", "thead", "tbody", "row",
    "entry", "tip", "note", "danger", "warning", "caution", "important",
}
ADMONITIONS = {"tip", "note", "danger", "warning", "caution", "important"}


def names(stack):
    return [name for name, _ in stack]


def parent_is(stack, allowed):
    return len(stack) >= 2 and stack[-2][0] in allowed


def element_named(message):
    m = re.match(r'element "([^"]+)" not allowed (?:here|anywhere)$', message)
    return m.group(1) if m else None


# What the writer is asked to write and the 5.0 schema rejects: (why,
# accepts(message, open start tags as (name, tag text), innermost last)).
SCHEMA_REJECTS = [
    ("an image title is an `objectinfo` in the `imageobject`, an element 5.0 no longer has (the "
     "`info` 5.0 puts there takes no title)",
     lambda m, s: "objectinfo" in names(s) and (element_named(m) is not None or m.endswith("incomplete"))),
]

TAG = re.compile(r"<!--.*?-->|<\?.*?\?>|<!DOCTYPE[^>]*>|<(/?)([^\s/>]+)[^>]*?(/?)>", re.S)


def open_tags(text, line, column):
    """The start tags still open at a line and column the validator names."""
    lines = text.split("\n")
    offset = sum(len(l) + 1 for l in lines[:line - 1]) + column - 1
    stack = []
    for m in TAG.finditer(text, 0, offset):
        if m.group(2) is None:
            continue
        if m.group(3):
            # An empty element counts while the position is at its end.
            if m.end() == offset:
                stack.append((m.group(2), m.group(0)))
            continue
        if m.group(1):
            while stack and stack.pop()[0] != m.group(2):
                pass
        else:
            stack.append((m.group(2), m.group(0)))
    return stack


def without_raw(node):
    if isinstance(node, list):
        return [without_raw(x) for x in node if not (isinstance(x, dict) and x.get("t") in ("RawInline", "RawBlock"))]
    if isinstance(node, dict):
        return {k: without_raw(v) for k, v in node.items()}
    return node


def checked_documents():
    from test_docbook_reader import BLOCKS, ENTITIES, FIXTURES, INLINES, SECTIONS, TOKENIZER
    from test_man import case_inputs
    for name, text in case_inputs():
        yield name, convert("markdown", "json", text)
    for path in MARKDOWN_SAMPLES:
        yield str(path.relative_to(ROOT)), convert("markdown", "json", path.read_text(encoding="utf-8"))
    for table, cases in (("tokenizer", TOKENIZER), ("entities", ENTITIES), ("sections", SECTIONS),
                         ("blocks", BLOCKS), ("inlines", INLINES)):
        for i, (text, _) in enumerate(cases):
            yield f"docbook {table} {i}", convert("docbook", "json", text)
    for path in sorted(FIXTURES.iterdir()):
        yield path.name, convert("docbook", "json", path.read_text(encoding="utf-8"))
    for i, d in enumerate(CHECKER_SAMPLES):
        yield f"checker sample {i}", d
    raw = {"t": "RawInline", "c": ["html", "<b>x</b>"]}
    image = {"t": "Image", "c": [A("iid"), [S("alt")], ["i.png", "T"]]}
    yield from {
        "ids and titles": doc(P(LINK([S("l")], "http://x", ident="lid"), SP, image)),
        "danger": doc(DIV([P(S("x"))], classes=["danger"])),
        "simplesect": doc(*[H(n, [S(str(n))]) for n in range(1, 8)]),
        "admonition section": doc(DIV([P(S("a")), H(2, [S("h")]), P(S("x"))], classes=["note"])),
        "admonition title": doc(DIV([DIV([H(2, [S("h")]), P(S("t"))], classes=["title"]), P(S("b"))], classes=["tip"])),
        "identifiers": doc(H(1, [S("h")], "a b"), P(S("x")), H(1, [S("i")], "a:b"), P(S("y"))),
        "no columns": doc(TABLE([]), TABLE([], body=[ROW()])),
        "raw inline": doc(P(raw)),
        "plain": doc(PL(S("p")), BQ(PL(S("q")))),
        "empty item": doc(BL([])),
    }.items()


def tool_errors(command, paths):
    out = subprocess.run(command + [str(p) for p in paths], capture_output=True, text=True)
    return out.stdout + out.stderr


@pytest.mark.skipif(shutil.which("jing") is None or shutil.which("xmllint") is None or not os.path.exists(SCHEMA),
                    reason="jing, xmllint or the schema missing")
def test_samples_against_the_schema(tmp_path):
    sources = {}
    for i, (name, json_doc) in enumerate(checked_documents()):
        sources[i] = (name, json_doc)
        (tmp_path / f"{i}.xml").write_text(convert("json", "docbook5", json_doc, standalone=True))
        (tmp_path / f"{i}.body.xml").write_text(f"<root{NS}>\n{convert('json', 'docbook5', json_doc)}\n</root>")
    # Raw HTML passes through verbatim, so a raw tag that is not closed
    # breaks the XML; those documents are checked again without raw text.
    log = tool_errors(["xmllint", "--noout"], sorted(tmp_path.iterdir()))
    malformed = {int(n) for n in re.findall(r"^\S*/(\d+)(?:\.body)?\.xml:\d+: parser error", log, re.M)}
    for i in malformed:
        name, json_doc = sources[i]
        assert '"RawInline"' in json_doc or '"RawBlock"' in json_doc, (name, log)
        stripped = json.dumps(without_raw(json.loads(json_doc)))
        (tmp_path / f"{i}.xml").write_text(convert("json", "docbook5", stripped, standalone=True))
        (tmp_path / f"{i}.body.xml").write_text(f"<root{NS}>\n{convert('json', 'docbook5', stripped)}\n</root>")
    log = tool_errors(["xmllint", "--noout"], sorted(tmp_path.iterdir()))
    # The parser checks that an xml:id is a name, which those written as
    # given need not be (see below).
    reports = re.findall(r"^\S*\.xml:\d+: (.*)$", log, re.M)
    assert all("xml:id : attribute value" in r for r in reports), log

    seen, unexpected = set(), []
    log = tool_errors(["jing", SCHEMA], sorted(tmp_path.glob("[0-9]*[0-9].xml")))
    for line in log.splitlines():
        if line.startswith("[warning]"):  # the launcher's, about its class path
            continue
        m = re.match(r"(.*)/(\d+)\.xml:(\d+):(\d+): error: (.*?)(?:; expected .*)?$", line)
        assert m, line
        i, row, column, message = int(m.group(2)), int(m.group(3)), int(m.group(4)), m.group(5)
        stack = open_tags((tmp_path / f"{i}.xml").read_text(), row, column)
        why = next((why for why, accepts in SCHEMA_REJECTS if accepts(message, stack)), None)
        if why is None:
            unexpected.append((sources[i][0], row, message, names(stack)))
        seen.add(why)
    assert unexpected == []
    assert seen == {why for why, _ in SCHEMA_REJECTS}


def unique_identifiers(node, seen=None):
    """The document with every identifier made unique: the generator reuses
    a few names, and XML ids must differ."""
    seen = {} if seen is None else seen
    if isinstance(node, list):
        if (len(node) == 3 and isinstance(node[0], str) and node[0] and isinstance(node[1], list)
                and isinstance(node[2], list) and all(isinstance(c, str) for c in node[1])):
            n = seen[node[0]] = seen.get(node[0], 0) + 1
            return [f"{node[0]}-{n}", node[1], node[2]]
        return [unique_identifiers(x, seen) for x in node]
    if isinstance(node, dict):
        return {k: unique_identifiers(v, seen) for k, v in node.items()}
    return node


def outward_links(node):
    """Links to places the document does not name point outside it: a
    reference to a missing identifier is the document's fault, not the
    writer's."""
    if node["t"] in ("Link", "Image") and node["c"][2][0].startswith("#"):
        node["c"][2][0] = "http://x.org/" + node["c"][2][0]
    return node


# What the generated documents meet besides: a Div led by a header is that
# header's section and ends with the Div, so blocks after it stand after a
# section, where 5.0 takes no blocks.
GENERATED_REJECTS = SCHEMA_REJECTS + [
    ("blocks after a section a Div made",
     lambda m, s: re.fullmatch(r'element "[a-z]+" not allowed here', m) is not None
     and names(s)[:-1] in (["article"], ["article", "section"]) and element_named(m) not in ("section", "simplesect")),
]


# Raw DocBook passes unchecked, so the generated documents hold raw HTML
# and TeX only.
GENERATED = docgen.Profile(raw_formats=("html", "tex"))


@pytest.mark.skipif(shutil.which("jing") is None or not os.path.exists(SCHEMA), reason="jing or the schema missing")
def test_generated_docbook_passes_the_schema(tmp_path):
    docs = [json.dumps(docgen.walk(unique_identifiers(json.loads(d)), outward_links))
            for d in docgen.sample(docgen.documents(GENERATED))]
    for i, d in enumerate(docs):
        (tmp_path / f"{i}.xml").write_text(convert("json", "docbook5", d, standalone=True))
    log = tool_errors(["jing", SCHEMA], sorted(tmp_path.glob("*.xml")))
    unexpected = []
    for line in log.splitlines():
        if line.startswith("[warning]"):
            continue
        m = re.match(r"(.*)/(\d+)\.xml:(\d+):(\d+): error: (.*?)(?:; expected .*)?$", line)
        assert m, line
        i, row, column, message = int(m.group(2)), int(m.group(3)), int(m.group(4)), m.group(5)
        stack = open_tags((tmp_path / f"{i}.xml").read_text(), row, column)
        if not any(accepts(message, stack) for _, accepts in GENERATED_REJECTS):
            unexpected.append((docs[i], row, message, names(stack)))
    assert unexpected == []


# (markdown, what the DocBook holds): identifiers are distinct XML names,
# cross references lead to identifiers the document holds, the rest are
# links with an escaped URI.
IDENTIFIERS = [
    # The heading's identifier ends in U+FE0F, which no name holds.
    ("## Sponsors :heart:\n\nSee [s](#sponsors-\ufe0f).\n", 'xml:id="sponsors-_"'),
    ("## Sponsors :heart:\n\nSee [s](#sponsors-\ufe0f).\n", '<link linkend="sponsors-_">s</link>'),
    ("# A\n\n[a](#a) and [b](#b2)\n", '<link linkend="a">a</link>'),
    ("# A\n\n[a](#a) and [b](#b2)\n", '<link xlink:href="#b2">b</link>'),
    ("# 2 x\n\n[two](#2-x)\n", '<link linkend="x2-x">two</link>'),
]


@pytest.mark.parametrize("markdown,held", IDENTIFIERS)
def test_identifiers_and_cross_references(markdown, held):
    assert held in convert("gfm", "docbook5", markdown, standalone=True)


@pytest.mark.skipif(shutil.which("jing") is None or not os.path.exists(SCHEMA), reason="jing or the schema missing")
def test_readme_like_documents_validate(tmp_path):
    texts = ["## Sponsors \u2764\ufe0f\n\nSee [x](#nowhere) and [m](https://matrix.to/#/#room:matrix.org).\n",
             "# 996 Title\n\n## Sub\n\n[up](#996-title) [a b](<#a b>)\n",
             "# a:b\n\n# a b\n\n[one](#a:b)\n"]
    for i, text in enumerate(texts):
        (tmp_path / f"{i}.xml").write_text(convert("gfm", "docbook5", text, standalone=True))
    log = tool_errors(["jing", SCHEMA], sorted(tmp_path.glob("*.xml")))
    assert [l for l in log.splitlines() if "error" in l] == [], log
