"""The MediaWiki reader: wiki text to the document model, through the pipeline."""
import json

import pytest

import docgen
from _ffi_wrapper import convert
# The model's constructors, shared with the writer's tests.
from test_mediawiki_writer import S, SB, SP, attr, para, plain, t, words

# Heading identifiers are switched off so the cases show the structure only.
FMT = "mediawiki-auto_identifiers"


def read(text, fmt=FMT):
    return json.loads(convert(fmt, "json", text))


def blocks(text, suffix=""):
    return read(text, FMT + suffix)["blocks"]


LB = t("LineBreak")


def P(*inlines):
    return t("Para", list(inlines))


def H(level, *inlines):
    return t("Header", [level, attr(), list(inlines)])


def raw(fmt, text):
    return t("RawInline", [fmt, text])


def rawb(fmt, text):
    return t("RawBlock", [fmt, text])


def code(text, classes=()):
    return t("Code", [attr("", classes), text])


def codeblock(text, classes=()):
    return t("CodeBlock", [attr("", classes), text])


def wl(inlines, url, title):
    return t("Link", [attr("", ["wikilink"]), inlines, [url, title]])


def ext(inlines, url):
    return t("Link", [attr(), inlines, [url, ""]])


def img(inlines, url, title, kvs=()):
    return t("Image", [attr("", (), kvs), inlines, [url, title]])


def figure(caption, image):
    return t("Figure", [attr(), [None, [t("Plain", caption)]], [t("Plain", [image])]])


def bullet(*items):
    return t("BulletList", [list(i) for i in items])


def ordered(*items):
    return t("OrderedList", [[1, t("DefaultStyle"), t("DefaultDelim")], [list(i) for i in items]])


def deflist(*items):
    return t("DefinitionList", [[list(term), [list(d) for d in defs]] for term, defs in items])


def cell(blocks_, align="AlignDefault", rs=1, cs=1, a=attr()):
    return [a, t(align), rs, cs, list(blocks_)]


def table(cols, head, body, caption=()):
    return t("Table", [attr(), [None, list(caption)], [[t(c), t("ColWidthDefault")] for c in cols],
                       [attr(), [[attr(), r] for r in head]],
                       [[attr(), 0, [], [[attr(), r] for r in body]]], [attr(), []]])


EMPTY_CELL = cell([])


NB = "\u00a0"


def check(cases, suffix=""):
    for text, expected in cases:
        assert blocks(text, suffix) == expected, text


def test_preprocessing():
    check([
        (" a\tb", [P(code("a" + NB * 2 + "b"))]),
        (" \tx", [P(code(NB * 3 + "x"))]),
        ("x\n<!-- c -->\ny", [P(S("x"), SB, S("y"))]),
        # The text around a comment joins, as MediaWiki's parser tests expect.
        ("a<!-- c -->b", [para("ab")]),
        ("a <!-- c -->\nb", [P(S("a"), SB, S("b"))]),
        ("<!-- c -->b", [para("b")]),
        ("a<!-- x\ny -->b", [para("ab")]),
        ("a<!-- c -->", [para("a")]),
        ("<!-->", [P(S("<!-->"))]),
        ("<!-- open", [para("<!-- open")]),
        ("<nowiki><!-- x --></nowiki>", [para("<!-- x -->")]),
        ("<pre><!-- x --></pre>", [codeblock("<!-- x -->")]),
        ("a <!-- <pre> --> b", [P(S("a"), SP, S("b"))]),
    ])


def test_behavior_switches():
    cases = [
        ("__NOTOC__\nText", [para("Text")], {"notoc": True}),
        ("__NOTOC__   Text", [para("Text")], {"notoc": True}),
        ("a __TOC__ b", [para("a b")], {"toc": True}),
        ("__notoc__", [P(S("__notoc__"))], {}),
        ("__FOO__", [P(S("__FOO__"))], {}),
        ("___NOTOC___", [P(S("__"))], {"notoc": True}),
        ("__TOC__ __NOTOC__ __TOC__", [], {"notoc": True, "toc": True}),
        ("<pre>__NOTOC__</pre>", [codeblock("__NOTOC__")], {}),
        ("<nowiki>__INDEX__</nowiki>", [para("__INDEX__")], {}),
    ]
    for text, expected, meta in cases:
        doc = read(text)
        assert doc["blocks"] == expected, text
        assert doc["meta"] == {k: t("MetaBool", v) for k, v in meta.items()}, text
    switches = ["TOC", "NOTOC", "FORCETOC", "NOCC", "NOTC", "INDEX", "NOINDEX", "DISAMBIG",
                "NOGLOBAL", "HIDDENCAT", "NOGALLERY", "ARCHIVEDTALK", "NOEDITSECTION",
                "NEWSECTIONLINK", "NONEWSECTIONLINK", "NOTITLECONVERT", "NOCONTENTCONVERT",
                "STATICREDIRECT", "EXPECTUNUSEDCATEGORY", "EXPECTUNUSEDTEMPLATE"]
    doc = read("".join("__%s__" % s for s in switches))
    assert doc["blocks"] == []
    assert sorted(doc["meta"]) == sorted(s.lower() for s in switches)


def test_headings():
    check([
        ("== A ==", [H(2, S("A"))]),
        ("=A=", [H(1, S("A"))]),
        ("====== A ======", [H(6, S("A"))]),
        ("== A = B ==", [P(*words("== A = B =="))]),
        ("== [[A=B]] ==", [H(2, t("Link", [attr("", ["wikilink"]), [S("A=B")], ["A=B", "A=B"]]))]),
        ("== {{x|a=b}} ==", [H(2, raw("mediawiki", "{{x|a=b}}"))]),
        ("=== A ==", [P(*words("=== A =="))]),
        ("== A ===", [H(2, S("A")), para("=")]),
        ("== A == text", [H(2, S("A")), para("text")]),
        ("======= A =======", [P(*words("======= A ======="))]),
        ("======", [para("======")]),
        ("== A\nB ==", [H(2, S("A"), SB, S("B"))]),
        ("== A\n\nB ==", [P(*words("== A")), P(*words("B =="))]),
        ("== ''A'' ==\ntext", [H(2, t("Emph", [S("A")])), para("text")]),
    ])


def test_rules_and_preformatted():
    check([
        ("----", [t("HorizontalRule")]),
        ("----   ", [t("HorizontalRule")]),
        ("------\nx", [t("HorizontalRule"), para("x")]),
        ("---", [para("---")]),
        ("---- x", [P(*words("---- x"))]),
        (" a\n b", [P(code("a"), LB, code("b"))]),
        (" a\n\n b", [P(code("a")), P(code("b"))]),
        (" a ''b'' c", [P(code("a" + NB), t("Emph", [code("b")]), code(NB + "c"))]),
        (" a  b", [P(code("a" + NB + NB + "b"))]),
        (" x\ny", [P(code("x")), para("y")]),
    ])


def test_templates():
    check([
        ("{{Infobox\n|a=b\n}}", [rawb("mediawiki", "{{Infobox\n|a=b\n}}")]),
        ("{{a|{{b}}}}", [rawb("mediawiki", "{{a|{{b}}}}")]),
        ("{{:Page}} after", [rawb("mediawiki", "{{:Page}}"), para("after")]),
        ("{{ x}}", [P(*words("{{ x}}"))]),
        ("{{x", [para("{{x")]),
        ("a {{cite|x}} b", [P(S("a"), SP, raw("mediawiki", "{{cite|x}}"), SP, S("b"))]),
        ("a {{a{{b}}c}}", [P(S("a"), SP, raw("mediawiki", "{{a{{b}}c}}"))]),
        ("a {{{p}}}", [P(S("a"), SP, S("{"), raw("mediawiki", "{{p}}"), S("}"))]),
        ("a {{#if:a|b}} {{open", [P(*words("a {{#if:a|b}} {{open"))]),
    ])


def test_paragraph_ends():
    check([
        ("a\nb\n\nc", [P(S("a"), SB, S("b")), para("c")]),
        ("a\n b", [para("a"), P(code("b"))]),
        ("a\n----", [para("a"), t("HorizontalRule")]),
        ("a\n<pre>x</pre>", [para("a"), codeblock("x")]),
        ("a\n== H ==", [para("a"), H(2, S("H"))]),
        ("a\n== H", [P(S("a"), SB, S("=="), SP, S("H"))]),
        ("a\n{{x}}", [para("a"), rawb("mediawiki", "{{x}}")]),
        ("a\n{{ x}}", [para("a"), P(*words("{{ x}}"))]),
        ("a<p>b", [para("a"), para("b")]),
        ("a<gallery>b", [para("a"), para("b")]),
        # A division is a block of its own, its content wiki text.
        ("text <div>x</div> more", [para("text"), t("Div", [attr(), [para("x")]]), para("more")]),
        ("<references />", [rawb("html", "<references />")]),
        ("<pre>a</pre> b", [codeblock("a"), para("b")]),
    ])


def test_block_bodied_refs():
    [para_] = blocks("a<ref>\nb\n\n----\n</ref>")
    note = para_["c"][1]
    assert note == t("Note", [para("b"), t("HorizontalRule")])
    [para_] = blocks("a<ref>\n* b\n\n* c\n</ref> d")
    assert para_ == P(S("a"), t("Note", [bullet([plain("b")]), bullet([plain("c")])]), SP, S("d"))
    # The wiki takes a closed ref out before it reads lines, so a block line
    # inside one opened in running text stays in the note.
    out = blocks("a<ref>b\n----\n</ref>")
    assert out == [P(S("a"), t("Note", [para("b"), t("HorizontalRule")]))]
    # An unclosed ref is text, and the block line ends the paragraph.
    out = blocks("a<ref>b\n----\n")
    assert out == [P(S("a"), raw("html", "<ref>"), S("b")), t("HorizontalRule")]


def test_block_tags():
    check([
        ("<pre>\ncode\n</pre>", [codeblock("code")]),
        ("<Pre>x</PRE>", [codeblock("x")]),
        ("<pre>abc", [codeblock("abc")]),
        ("<pre/>x\ny", [codeblock("x\ny")]),
        ("<prefix>", [para("<prefix>")]),
        ("<pre>\r\nx\r\n</pre>", [codeblock("x")]),
        # The body's references are decoded, and the line ends they decode
        # to are trimmed like written ones; one left open runs to the end.
        ("<pre>&lt;b&gt; &amp; \u00e9</pre>", [codeblock("<b> & \u00e9")]),
        ("<pre>&#10;x&#10;</pre>", [codeblock("x")]),
        ("<pre>\n&#10;x</pre>", [codeblock("\nx")]),
        ("<pre>a &bogus; &#x1F600; &#xD800;</pre>", [codeblock("a &bogus; \U0001F600 \uFFFD")]),
        ("<pre>\r\n&amp;\u00e9", [codeblock("&\u00e9")]),
        ('<syntaxhighlight lang="c">x</syntaxhighlight>', [codeblock("x", ["c"])]),
        ("<syntaxhighlight lang='c'>x</syntaxhighlight>", [codeblock("x", ["c"])]),
        ("<source lang=c>x</source>", [codeblock("x", ["c"])]),
        ('<source lang="">x</source>', [codeblock("x")]),
        ('<source title="a>b" lang=py>x</source>', [codeblock("x", ["py"])]),
        # Attribute values are read with their character references decoded.
        ('<pre class="a&#10;b c&amp;d">x</pre>', [codeblock("x", ["a", "b", "c&d"])]),
        ('<syntaxhighlight lang="p&#121;">x</syntaxhighlight>', [codeblock("x", ["py"])]),
        ("<blockquote/>", [t("BlockQuote", [])]),
        ("<blockquote>a<blockquote>b</blockquote>c</blockquote>",
         [t("BlockQuote", [para("a"), t("BlockQuote", [para("b")]), para("c")])]),
        ("<ul><li>a</li><li>b</li></ul>", [t("BulletList", [[plain("a")], [plain("b")]])]),
        ("<ul><li>a<li>b</ul>", [t("BulletList", [[plain("a")], [plain("b")]])]),
        ("<ul><li>a<ul><li>b</li></ul></li></ul>",
         [t("BulletList", [[plain("a"), t("BulletList", [[plain("b")]])]])]),
        ("<ul><li>a\n\nb</li></ul>", [t("BulletList", [[plain("a"), para("b")]])]),
        ("<ul>text</ul>", [t("BulletList", []), para("text"), rawb("html", "</ul>")]),
        ("<ul/>", [t("BulletList", [])]),
    ])
    for start, expected in [("3", 3), ("x", 1), ("+", 1), ("-2", -2), (" 7 ", 7),
                            ("2147483648", 1), ("-2147483648", -2147483648), ("&#51;", 3)]:
        out = blocks('<ol start="%s"><li>a</li></ol>' % start)
        assert out == [t("OrderedList", [[expected, t("DefaultStyle"), t("DefaultDelim")], [[plain("a")]]])], start


def test_html_elements_start_on_the_tag_line():
    # An item's, a quote's or a division's content starts on its tag's line,
    # where the wiki starts no heading, list, rule, table or preformatted
    # text; a line of its own may.
    check([
        ("<ul><li>== h ==</li></ul>", [bullet([plain("== h ==")])]),
        ("<ul><li>\n== h ==\n</li></ul>", [bullet([H(2, S("h"))])]),
        ("<ul><li>* a</li></ul>", [bullet([plain("* a")])]),
        ("<ul><li>-----</li></ul>", [bullet([plain("-----")])]),
        ("<ul><li> a</li></ul>", [bullet([plain("a")])]),
        ("<ul><li>{|\n| a\n|}</li></ul>", [bullet([t("Plain", [S("{|"), SB, *words("| a"), SB, S("|}")])])]),
        ("<ul><li>a\n* b</li></ul>", [bullet([plain("a"), bullet([plain("b")])])]),
        ("<ul><li><pre>x</pre></li></ul>", [bullet([codeblock("x")])]),
        ("<dl><dd>== h ==</dd></dl>", [deflist(([], [[plain("== h ==")]]))]),
        ("<blockquote>== h ==</blockquote>", [t("BlockQuote", [para("== h ==")])]),
        ("<blockquote>\n== h ==\n</blockquote>", [t("BlockQuote", [H(2, S("h"))])]),
        ("<div>* a</div>", [t("Div", [attr(), [para("* a")]])]),
    ])


def test_inline_references_and_tags():
    check([
        ("AT&amp;T &#x41; &nosuch; &#65;", [P(*words("AT&T A &nosuch; A"))]),
        ("a \t\nb", [P(S("a"), SB, S("b"))]),
        ("a \r b", [P(S("a"), SP, S("b"))]),
        ("<b>x</b>", [P(raw("html", "<b>"), S("x"), raw("html", "</b>"))]),
        ("<b>x", [P(raw("html", "<b>"), S("x"))]),
        ("<span class=a>x</span>", [P(t("Span", [attr(classes=["a"]), [S("x")]]))]),
        ("<span id=i class='a b' k=\"&amp;\">x</span>",
         [P(t("Span", [attr("i", ["a", "b"], [("k", "&")]), [S("x")]]))]),
        ("<u>x</u> <span>y", [P(t("Underline", [S("x")]), SP, raw("html", "<span>"), S("y"))]),
        ("<code>a &lt; ''b''</code>", [P(code("a < ''b''"))]),
        ("<samp>x</samp> <var>y</var> <tt>z</tt>",
         [P(code("x", ["sample"]), SP, code("y", ["variable"]), SP, code("z"))]),
        ("<code/>x", [P(raw("html", "<code/>"), S("x"))]),
        ("<kbd>Ctrl</kbd><mark>m</mark>",
         [P(t("Span", [attr("", ["kbd"]), [S("Ctrl")]]), t("Span", [attr("", ["mark"]), [S("m")]]))]),
        ("<sup>a<sup>b</sup></sup>", [P(t("Superscript", [S("a"), t("Superscript", [S("b")])]))]),
        ("<SUB>2</sub>", [P(t("Subscript", [S("2")]))]),
        ("<del>a</del><strike>b</strike><s>c</s>",
         [P(t("Strikeout", [S("a")]), t("Strikeout", [S("b")]), t("Strikeout", [S("c")]))]),
        ("<math> x^2 </math>", [P(t("Math", [t("InlineMath"), "x^2"]))]),
        ("<math>a &amp; b</math>", [P(t("Math", [t("InlineMath"), "a &amp; b"]))]),
        ("a<math/>b", [para("ab")]),
        ("<math>x", [P(raw("html", "<math>"), S("x"))]),
        ("<ref>See ''x''.</ref>", [P(t("Note", [t("Plain", [S("See"), SP, t("Emph", [S("x")]), S(".")])]))]),
        ("<ref name=a/>", [P(t("Note", []))]),
        ("<ref>a<ref/>b</ref>", [P(raw("html", "<ref>"), S("a"), t("Note", []), S("b</ref>"))]),
        ("<nowiki>''x'' [[y]]</nowiki>", [P(S("''x''"), SP, S("[[y]]"))]),
        ("a <nowiki>''x''\n<b>", [P(S("a"), SP, S("''x''"), SB, S("<b>"))]),
        ("<br><br/><BR />", [P(LB, LB, LB)]),
        ("</br>", [para("</br>")]),
        ("<foo> <a href=x>", [P(*words("<foo> <a href=x>"))]),
        ("<a title='>'>", [P(S("<a"), SP, S("title='>'>"))]),
    ])


def test_tags_in_inline_text():
    # Heading text is read by the inline parser, where block tags are raw HTML
    # and paragraph breaks vanish.
    check([
        ("== a<div>b<p>c ==", [H(2, S("a"), raw("html", "<div>"), S("bc"))]),
        ("== <pre>x</pre> ==", [H(2, S("<pre>x</pre>"))]),
    ])


def test_emphasis():
    check([
        ("don't", [para("don't")]),
        ("''a''", [P(t("Emph", [S("a")]))]),
        ("'''a'''", [P(t("Strong", [S("a")]))]),
        ("''a'''b'''c''", [P(t("Emph", [S("a"), t("Strong", [S("b")]), S("c")]))]),
        ("'''", [para("'''")]),
        ("''''''", [para("''''''")]),
        ("''a", [para("''a")]),
        ("'' a ''", [P(t("Emph", [S("a")]))]),
        ("<b>''a</b>''", [P(raw("html", "<b>"), S("''a"), raw("html", "</b>"), S("''"))]),
    ])


def E(*inlines):
    return t("Emph", list(inlines))


def B(*inlines):
    return t("Strong", list(inlines))


# Runs of five open or close italics and bold together; an empty nowiki
# parts two runs, which stay two, and a pair of runs around it alone shows
# nothing.  Each row is the wiki's reading of its quotes, but for five
# closing both at once, where the bold is outside (the same text shows).
QUOTE_RUNS = [
    # Five opening both: the one the next run closes is inside.
    ("'''''a'''''", [B(E(S("a")))]),
    ("'''''a'''x'''b'''''", [E(B(S("a")), S("x"), B(S("b")))]),
    ("'''''a'''b''", [E(B(S("a")), S("b"))]),
    ("'''''a''b'''", [B(E(S("a")), S("b"))]),
    ("'''''a''x''b'''''", [B(E(S("a")), S("x"), E(S("b")))]),
    # Five closing both, or closing one and opening the other.
    ("''a'''b'''''", [E(S("a"), B(S("b")))]),
    ("'''a''b'''''", [B(S("a"), E(S("b")))]),
    ("''a'''''b'''", [E(S("a")), B(S("b"))]),
    ("'''a'''''b''", [B(S("a")), E(S("b"))]),
    ("'''a ''a''''' '''a'''", [B(S("a"), SP, E(S("a"))), SP, B(S("a"))]),
    # An empty nowiki between runs.
    ("''<nowiki/>''a", [S("a")]),
    ("'''<nowiki/>'''a", [S("a")]),
    ("'''''<nowiki/>'''''a", [S("a")]),
    ("'''''<nowiki/>'''a''", [E(S("a"))]),
    ("'''''<nowiki/>''a'''", [B(S("a"))]),
    ("''<nowiki/>'''a'''''", [E(B(S("a")))]),
    ("''a'''<nowiki/>'''b''", [E(S("ab"))]),
    ("'''a''<nowiki/>''b'''", [B(S("ab"))]),
    ("''a''<nowiki/>''b''", [E(S("a")), E(S("b"))]),
    ("'''a'''<nowiki></nowiki>''b''", [B(S("a")), E(S("b"))]),
    ("'''''a'''<nowiki/>'''b'''''", [E(B(S("a")), B(S("b")))]),
    ("'''''a''<nowiki/>''b'''''", [B(E(S("a")), E(S("b")))]),
]

# Where the second opinion reads the quotes otherwise: it nests the bold
# inside at five closing both, and it nests italics in italics, or pairs
# the two runs around an empty nowiki, where the wiki closes the italics
# and opens them again.
QUOTE_RUN_DIFFERENCES = {
    "'''''a'''''": "<i><b>a</b></i>",
    "'''''a''x''b'''''": "<i><b>a<i>x</i>b</b></i>",
    "'''''a''<nowiki/>''b'''''": "<i><b>ab</b></i>",
}


def tagged(inlines):
    """Inlines as the wiki's i and b tags around their text."""
    out = []
    for x in inlines:
        if x["t"] in ("Emph", "Strong"):
            tag = "i" if x["t"] == "Emph" else "b"
            out.append(f"<{tag}>{tagged(x['c'])}</{tag}>")
        else:
            out.append(" " if x["t"] == "Space" else x["c"])
    return "".join(out)


def oracle_quotes(text):
    import mwparserfromhell

    def walk(nodes):
        out = []
        for node in nodes:
            if isinstance(node, mwparserfromhell.nodes.Tag):
                inner = walk(node.contents.nodes) if node.contents else ""
                # An empty element shows nothing.
                if node.tag == "nowiki" or not inner:
                    out.append(inner)
                else:
                    out.append(f"<{node.tag}>{inner}</{node.tag}>")
            else:
                out.append(str(node))
        return "".join(out)

    return walk(mwparserfromhell.parse(text).nodes)


def test_quote_runs():
    check([(text, [P(*inlines)]) for text, inlines in QUOTE_RUNS])
    for text, inlines in QUOTE_RUNS:
        assert oracle_quotes(text) == QUOTE_RUN_DIFFERENCES.get(text, tagged(inlines)), text


def test_smart_quotes():
    check([
        ('"a".', [P(t("Quoted", [t("DoubleQuote"), [S("a")]]), S("."))]),
        ('" a"', [P(S('"'), SP, S('a"'))]),
        ('""', [P(t("Quoted", [t("DoubleQuote"), []]))]),
        ('a " b', [P(*words('a " b'))]),
        ("''\"a''\"", [P(t("Emph", [S('"a')]), S('"'))]),
        ("''\"a\"''", [P(t("Emph", [t("Quoted", [t("DoubleQuote"), [S("a")]])]))]),
    ], "+smart")
    check([('"a"', [para('"a"')])])


def test_east_asian_line_breaks():
    check([
        ("漢\n字", [P(S("漢"), S("字"))]),
        ("漢\nabc", [P(S("漢"), SB, S("abc"))]),
        ("''漢''\n字", [P(t("Emph", [S("漢")]), S("字"))]),
    ], "+east_asian_line_breaks")
    check([("漢\n字", [P(S("漢"), SB, S("字"))])])


def test_invalid_utf8_fails():
    with pytest.raises(Exception) as err:
        convert("mediawiki", "json", b"a\xffb")
    assert "UTF-8" in str(err.value) or "utf-8" in str(err.value).lower()


def test_deep_nesting():
    depth = 64
    text = "<blockquote>" * depth + "''x'' [[y]]" + "</blockquote>" * depth
    out = blocks(text)
    for _ in range(depth):
        [out] = out
        assert out["t"] == "BlockQuote"
        out = out["c"]
    assert out == [P(S("''x'' [[y]]"))]
    for open_, close in [("<sup>", "</sup>"), ("<span>", "</span>"), ("<ref>", "</ref>"),
                         ("<blockquote>", "</blockquote>")]:
        text = open_ * 100000 + "x" + close * 100000
        # Past the depth limits the rest reads as its raw text.
        assert "x" + close in convert(FMT, "json", text)
    mixed = "<sup><span><ref><blockquote>" * 25000
    assert "x</blockquote>" in convert(FMT, "json", mixed + "x" + "</blockquote></ref></span></sup>" * 25000)
    assert "x" in convert(FMT, "json", mixed + "x")
    assert '"Strong"' in convert(FMT, "json", "'''a''b" * 50000)


def plain_text(inlines):
    out = []
    for node in inlines:
        if node["t"] == "Str":
            out.append(node["c"])
        elif node["t"] in ("Space", "SoftBreak", "LineBreak"):
            out.append(" ")
        elif node["t"] in ("Emph", "Strong", "Superscript", "Subscript", "Strikeout"):
            out.append(plain_text(node["c"]))
    return "".join(out)


def structure(doc):
    """Headings, template texts and the number of notes, in document order."""
    headings, templates, notes = [], [], 0
    for node in docgen.nodes(doc["blocks"]):
        tag, c = node["t"], node.get("c")
        if tag == "Header":
            headings.append((c[0], plain_text(c[2])))
        elif tag in ("RawInline", "RawBlock") and c[0] == "mediawiki":
            templates.append(c[1])
        elif tag == "Note":
            notes += 1
    return headings, templates, notes


def oracle(text):
    import mwparserfromhell

    code = mwparserfromhell.parse(text)
    headings = [(h.level, str(h.title).strip()) for h in code.filter_headings()]
    every = code.filter_templates(recursive=True)
    outer = [t for t in every
             if not any(u is not t and str(t) in str(u) and len(str(u)) > len(str(t)) for u in every)]
    refs = code.filter_tags(matches=lambda n: str(n.tag).lower() == "ref")
    return headings, [str(t) for t in outer], len(refs)


ORACLE_PAGES = [
    "== Intro ==\nSome text {{cite|a=1}} here.<ref>A note.</ref>\n\n=== Sub ===\n"
    "{{Infobox\n|name=x\n|v={{y}}\n}}\nMore<ref name=r/> text.\n==== Deep ====\nend\n",
    "= One =\n<ref>first</ref><ref>second {{t}}</ref>\n====== Six ======\n{{a}}{{b}}\n",
    "Lead {{lang|fr|oui}}.\n== Notes ==\n<ref>one<sup>2</sup></ref> and ''it'' {{x|{{y|{{z}}}}}}\n"
    "=== Sub ''a'' ===\n<references />\n",
]

# Readings that differ on purpose: a blank after the braces or a parser
# function is text here, and a heading may continue on the next line.
ORACLE_DIFFERENCES = [
    ("a {{ x}} b", ([], [], 0), ([], ["{{ x}}"], 0)),
    ("a {{#if:a|b}}", ([], [], 0), ([], ["{{#if:a|b}}"], 0)),
    ("== A\nB ==", ([(2, "A B")], [], 0), ([], [], 0)),
]


def test_structure_agrees_with_mwparserfromhell():
    for page in ORACLE_PAGES:
        headings, templates, notes = structure(read(page))
        o_headings, o_templates, o_notes = oracle(page)
        assert headings == [(level, title.replace("''", "")) for level, title in o_headings], page
        assert sorted(templates) == sorted(o_templates), page
        assert notes == o_notes, page
    for page, ours, theirs in ORACLE_DIFFERENCES:
        assert structure(read(page)) == ours, page
        assert oracle(page) == theirs, page


ROUND_TRIP = [
    [para("Plain words here."), H(2, S("Title")), H(3, t("Emph", [S("x")]), SP, S("y"))],
    [P(t("Strong", [S("bold")]), SP, t("Emph", [S("it")]), SP, t("Strong", [t("Emph", [S("both")])]))],
    [P(S("a"), t("Superscript", [S("2")]), t("Subscript", [S("i")]))],
    [P(code("x < y"), SP, t("Math", [t("InlineMath"), "x^2"]), SP, S("a&b"))],
    [codeblock("int x;\nreturn x;"), codeblock("print(1)", ["python"]), t("HorizontalRule")],
    [t("BlockQuote", [para("quoted text"), para("second")])],
    [rawb("mediawiki", "{{Infobox\n|a=b\n}}"), P(S("x"), SP, raw("mediawiki", "{{cite|x}}"))],
    [P(wl(words("Main Page"), "Main_Page", "Main Page"), SP, wl([S("label")], "Target", "label"))],
    [P(ext(words("Some text"), "http://a/b"), SP, ext([S("http://c/d")], "http://c/d"))],
    [bullet([plain("a")], [plain("b"), bullet([plain("c")])]), para("gap"), ordered([plain("x")], [plain("y")])],
    [deflist(([S("term")], [[plain("def")]]))],
    [table(["AlignDefault", "AlignDefault"], [[cell([para("A")]), cell([para("B")])]],
           [[cell([para("1")]), cell([para("2")])]])],
    # Attribute values with line feeds and markup characters.
    [table(["AlignDefault"], [], [[cell([para("1")], a=attr(kvs=[("title", 'a\nb & "c" <d>')]))]]),
     codeblock("x", ["q&r"])],
]


def test_writer_round_trip():
    for blocks_ in ROUND_TRIP:
        doc = {"rizozi-api-version": [1, 23, 1, 2], "meta": {}, "blocks": blocks_}
        wiki = convert("json", "mediawiki", json.dumps(doc))
        back = read(wiki)["blocks"]
        assert back == blocks_, wiki


# Forms the writer expresses as markup this reader keeps as raw HTML.
ROUND_TRIP_CHANGES = [
    # The writer's "s" element reads back as Strikeout, as "del" does.
    ([P(t("Strikeout", [S("gone")]))], [P(t("Strikeout", [S("gone")]))]),
    ([P(t("Underline", [S("u")]))], [P(t("Underline", [S("u")]))]),
    # A figure's division reads back as the figure; cells read back as
    # paragraphs.
    ([figure([S("cap")], img([], "x.png", "cap"))], [figure([S("cap")], img([], "x.png", "cap"))]),
    ([table(["AlignDefault"], [], [[cell([plain("1")])]])], [table(["AlignDefault"], [], [[cell([para("1")])]])]),
    # The writer ends the line after a break.
    ([P(S("one"), LB, S("two"))], [P(S("one"), LB, SB, S("two"))]),
    # The notes come back, followed by the list the writer asks for.
    ([P(S("note"), t("Note", [plain("in the note")]), S("."))],
     [P(S("note"), t("Note", [plain("in the note")]), S(".")), rawb("html", "<references />")]),
]


def test_writer_round_trip_changes():
    for blocks_, expected in ROUND_TRIP_CHANGES:
        doc = {"rizozi-api-version": [1, 23, 1, 2], "meta": {}, "blocks": blocks_}
        assert read(convert("json", "mediawiki", json.dumps(doc)))["blocks"] == expected


def heading_ids(text, fmt):
    return [b["c"][1][0] for b in read(text, fmt)["blocks"] if b["t"] == "Header"]


def test_heading_identifiers():
    cases = [
        ("== Hello, World! ==", "mediawiki", ["hello_world"]),
        ("== 1. Introduction ==", "mediawiki", ["introduction"]),
        ("== Foo-bar  baz ==", "mediawiki", ["foo_bar_baz"]),
        ("== a - b ==", "mediawiki", ["a___b"]),
        ("== Ünïcode ==", "mediawiki", ["ünïcode"]),
        ("== Ünïcode ==", "mediawiki+ascii_identifiers", ["unicode"]),
        ("== 123 ==\n== !? ==", "mediawiki", ["section", "section_1"]),
        ("== Notes ==\n== Notes ==\n== Notes ==", "mediawiki", ["notes", "notes_1", "notes_2"]),
        ("== ''Big'' [[x]] ==", "mediawiki", ["big_x"]),
        ("== I love 🍎 ==", "mediawiki+gfm_auto_identifiers", ["i-love-apple"]),
        ("== A ==\n== A ==", "mediawiki+gfm_auto_identifiers", ["a", "a-1"]),
        ("== Ünï 🍎 ==", "mediawiki+gfm_auto_identifiers+ascii_identifiers", ["uni-apple"]),
        ("== A ==\n== A ==", "mediawiki-auto_identifiers", ["", ""]),
    ]
    for text, fmt, expected in cases:
        assert heading_ids(text, fmt) == expected, (text, fmt)


def test_links():
    check([
        ("[[Main Page]]", [P(wl(words("Main Page"), "Main_Page", "Main Page"))]),
        ("[[Main Page|the page]]s", [P(wl(words("the pages"), "Main_Page", "the page"))]),
        ("[[a  b ]]", [P(wl(words("a b"), "a_b", "a b"))]),
        ("[[a]]'s", [P(wl([S("a")], "a", "a"), S("'s"))]),
        ("[[Help:Contents|]]", [P(wl([S("Contents")], "Help:Contents", "Contents"))]),
        ("[[Foo|]]", [P(wl([], "Foo", ""))]),
        ("[[a| b ]]", [P(wl([SP, S("b"), SP], "a", " b "))]),
        ("[[:Category:X]]", [P(wl([S(":Category:X")], ":Category:X", ":Category:X"))]),
        ("x [[Category:Foo bar|key]] y [[ CATEGORY : Z]]",
         [para("x y"), P(wl([S("key")], "Category:Foo_bar", "key"), SP,
                         wl(words("CATEGORY : Z"), "CATEGORY_:_Z", "CATEGORY : Z"))]),
        ("x [[CATEGORY:Foo]] y", [para("x y"), P(wl([S("CATEGORY:Foo")], "CATEGORY:Foo", "CATEGORY:Foo"))]),
        ("[[FİLE:x.png]]", [P(wl([S("FİLE:x.png")], "FİLE:x.png", "FİLE:x.png"))]),
        ("[[ÉTÉ:x]] [[Ätsch:y]]", [P(wl([S("ÉTÉ:x")], "ÉTÉ:x", "ÉTÉ:x"), SP, wl([S("Ätsch:y")], "Ätsch:y", "Ätsch:y"))]),
        ("[[a|b [[c]] d]]",
         [P(wl([S("b"), SP, wl([S("c")], "c", "c"), SP, S("d")], "a", "b c d"))]),
        ("[[a", [para("[[a")]),
        ("[[a|b", [para("[[a|b")]),
        ("[[a]", [para("[[a]")]),
    ])


def test_images():
    check([
        ("[[File:My pic.png]]", [figure([S("My_pic.png")], img([], "My_pic.png", "My_pic.png"))]),
        ("a [[File:x.png]]", [P(S("a"), SP, img([S("x.png")], "x.png", "x.png"))]),
        ("[[Image:x.jpg|thumb|200x100px|left|alt=A|A ''b'' c]] z",
         [P(img([S("A"), SP, t("Emph", [S("b")]), SP, S("c")], "x.jpg", "A b c",
                [("width", "200"), ("height", "100")]), SP, S("z"))]),
        ("[[File:x.png|100px|x50px]] z", [P(img([S("x.png")], "x.png", "x.png", [("width", ""), ("height", "50")]), SP, S("z"))]),
        ("[[File:x.png|200PX|2.5px|px]] z", [P(img([S("px")], "x.png", "px"), SP, S("z"))]),
        ("[[File:x.png|upright=1.5]]", [P(wl([S("upright=1.5")], "File:x.png", "upright=1.5"))]),
        ("[[File:x.png|thumbtime]]", [P(wl([S("thumbtime")], "File:x.png", "thumbtime"))]),
        # A link in the caption keeps its own "|".
        ("[[File:x.png|thumb|See [[Foo|bar]]]] z",
         [P(img([S("See"), SP, wl([S("bar")], "Foo", "bar")], "x.png", "See bar"), SP, S("z"))]),
        ("[[File:x.png|]] [[File:x.png|a|]]", [P(img([], "x.png", ""), SP, img([], "x.png", ""))]),
        ("[[File:]]", [P(wl([S("File:")], "File:", "File:"))]),
    ])


def test_external_links_and_urls():
    check([
        ("[http://a/b Some text]", [P(ext(words("Some text"), "http://a/b"))]),
        ("[http://a/b] [http://c/d] [[x|[http://e] y]] [http://f]",
         [P(ext([S("1")], "http://a/b"), SP, ext([S("2")], "http://c/d"), SP,
            wl([ext([S("3")], "http://e"), SP, S("y")], "x", "3 y"), SP, ext([S("4")], "http://f"))]),
        ("[http://a/b]x", [P(S("["), ext([S("http://a/b]x")], "http://a/b%5Dx"))]),
        ("[not a link]", [P(*words("[not a link]"))]),
        ("[javascript:x y] [doi:10.1/x y]", [P(ext([S("y")], "javascript:x"), SP, ext([S("y")], "doi:10.1/x"))]),
        ("[http://a/b c|d]", [P(ext([S("c|d")], "http://a/b"))]),
        ("http://a/b_(c)).", [P(ext([S("http://a/b_(c)")], "http://a/b_(c)"), S(")."))]),
        ("http://a/b''x''", [P(ext([S("http://a/b")], "http://a/b"), t("Emph", [S("x")]))]),
        ("http://a/{b}}!?", [P(ext([S("http://a/{b}")], "http://a/%7Bb%7D"), S("}!?"))]),
        ("http: and http: x", [P(*words("http: and http: x"))]),
        ("see http://a/b.", [P(S("see"), SP, ext([S("http://a/b")], "http://a/b"), S("."))]),
        ("(http://a/b)", [para("(http://a/b)")]),
        ("HTTP://a", [P(ext([S("HTTP://a")], "HTTP://a"))]),
        ("nosuch://a", [para("nosuch://a")]),
        # A character reference goes on the address, as the character it
        # stands for (percent-encoded where no address holds it); it ends
        # neither the address nor the line, and its ";" is no punctuation.
        ("*irc://&#x0A;a", [bullet([t("Plain", [ext([S("irc://%0Aa")], "irc://%0Aa")])])]),
        ("http://a/?b=1&amp;c=2&#32;d. http://a/&amp;",
         [P(ext([S("http://a/?b=1&c=2%20d")], "http://a/?b=1&c=2%20d"), S("."), SP,
            ext([S("http://a/&")], "http://a/&"))]),
        # But a reference to "<", ">" or a no-break space ends the address,
        # in the forms the wiki looks for, and punctuation before it is
        # still no part of the address.
        ("http://a/b&lt;c http://a/d&gt; http://a/e.&nbsp;f",
         [P(ext([S("http://a/b")], "http://a/b"), S("<c"), SP, ext([S("http://a/d")], "http://a/d"), S(">"), SP,
            ext([S("http://a/e")], "http://a/e"), S(".\u00a0f"))]),
        ("http://a/b&#060;c http://a/d&#x3e; http://a/e&#xA0;f",
         [P(ext([S("http://a/b")], "http://a/b"), S("<c"), SP, ext([S("http://a/d")], "http://a/d"), S(">"), SP,
            ext([S("http://a/e")], "http://a/e"), S("\u00a0f"))]),
        # Not in a form it looks for: the reference stays in the address.
        ("http://a/b&#X3C;c", [P(ext([S("http://a/b%3Cc")], "http://a/b%3Cc"))]),
    ])


def test_lists():
    check([
        ("* a\n* b", [bullet([plain("a")], [plain("b")])]),
        ("# a\n#* b\n# c", [ordered([plain("a"), bullet([plain("b")])], [plain("c")])]),
        ("* a\n# b", [bullet([plain("a")]), ordered([plain("b")])]),
        ("** deep", [bullet([bullet([plain("deep")])])]),
        ("*# item", [P(*words("*# item"))]),
        ("* a\n*# b", [bullet([plain("a"), ordered([plain("b")])])]),
        ("* a\nb", [bullet([plain("a")]), para("b")]),
        ("*   ''a''  ", [bullet([t("Plain", [t("Emph", [S("a")])])])]),
        ("* [[File:x.png]]", [bullet([figure([S("x.png")], img([], "x.png", "x.png"))])]),
        ("; term : def", [deflist(([S("term")], [[plain("def")]]))]),
        ("; term :", [deflist(([S("term")], [[t("Plain", [])]]))]),
        ("; t1\n; t2\n: d", [deflist(([S("t1"), LB, S("t2")], [[plain("d")]]))]),
        (": indented", [deflist(([], [[plain("indented")]]))]),
        ("::: x", [deflist(([], [[deflist(([], [[deflist(([], [[plain("x")]]))]]))]]))]),
        ("; a\n: b\n: c", [deflist(([S("a")], [[plain("b")], [plain("c")]]))]),
        ("; a\n:: b", [deflist(([S("a")], [[deflist(([], [[plain("b")]]))]]))]),
        ("; see http://a/b", [deflist(([S("see"), SP, ext([S("http://a/b")], "http://a/b")], []))]),
        ("; a [[b:c]] : d", [deflist(([S("a"), SP, wl([S("b:c")], "b:c", "b:c")], [[plain("d")]]))]),
        ("; a {{t|x:y}} : d", [deflist(([S("a"), SP, raw("mediawiki", "{{t|x:y}}")], [[plain("d")]]))]),
    ])


def test_list_depth_limit():
    def nest(n, inner):
        for _ in range(n):
            inner = bullet([inner])
        return inner

    # 65 markers: 64 lists, and the innermost item holds the line flattened
    # (a lone image stays an image); with 64 it is an ordinary item.
    image = img([S("x.png")], "x.png", "x.png")
    assert blocks("*" * 65 + " [[File:x.png]]") == [nest(64, t("Plain", [image]))]
    assert blocks("*" * 64 + " [[File:x.png]]") == [nest(64, figure([S("x.png")], img([], "x.png", "x.png")))]


def test_tables():
    D = "AlignDefault"
    check([
        ("{|\n|-\n! A !! B\n|-\n| 1 || 2\n|}",
         [table([D, D], [[cell([para("A")]), cell([para("B")])]], [[cell([para("1")]), cell([para("2")])]])]),
        ("{|\n| a\n! b\n|-\n! c\n|}",
         [table([D, D], [], [[cell([para("a")]), cell([para("b")])], [cell([para("c")]), EMPTY_CELL]])]),
        # A row longer than the first, or pushed right by a row span,
        # widens the table: no cell is dropped.
        ("{|\n| colspan=2 | x\n|-\n| a || b || c\n|}",
         [table([D, D, D], [], [[cell([para("x")], cs=2), EMPTY_CELL],
                                [cell([para("a")]), cell([para("b")]), cell([para("c")])]])]),
        ("{|\n| rowspan=2 | a || bb\n|-\n| cc || dd\n|}",
         [table([D, D, D], [], [[cell([para("a")], rs=2), cell([para("bb")]), EMPTY_CELL],
                                [cell([para("cc")]), cell([para("dd")])]])]),
        ("{|\n| a || b\n|-\n| colspan=3 | w\n|}",
         [table([D, D, D], [], [[cell([para("a")]), cell([para("b")]), EMPTY_CELL],
                                [cell([para("w")], cs=3)]])]),
        ('{|\n| colspan=5000 | x\n|}', [table([D] * 1000, [], [[cell([para("x")], cs=1000)]])]),
        ('{|\n| colspan=0 | y || colspan=x | z || colspan="" | w\n|}',
         [table([D] * 3, [], [[cell([para("y")], a=attr(kvs=[("colspan", "0")])),
                               cell([para("z")], a=attr(kvs=[("colspan", "x")])),
                               cell([para("w")], a=attr(kvs=[("colspan", "")]))]])]),
        ("{|\n| rowspan=3 | a || b\n|-\n| c\n|}",
         [table([D, D], [], [[cell([para("a")], rs=2), cell([para("b")])], [cell([para("c")])]])]),
        ("{|\n| a || b\n|-\n| rowspan=2 | c\n|-\n| d\n|}",
         [table([D, D], [], [[cell([para("a")]), cell([para("b")])], [cell([para("c")], rs=2), EMPTY_CELL],
                             [cell([para("d")])]])]),
        ("{|\n| align=center | x || align=justify | y\n|}",
         [table(["AlignCenter", D], [], [[cell([para("x")], "AlignCenter"),
                                           cell([para("y")], a=attr(kvs=[("align", "justify")]))]])]),
        ("{|\n| id=i class=\"a b\" style=color:red | x\n|}",
         [table([D], [], [[cell([para("x")], a=attr("i", ["a", "b"], [("style", "color:red")]))]])]),
        # Attribute values are read with their character references decoded,
        # before alignment, spans and classes are told apart.
        ('{|\n| title="a&#10;b &amp; &quot;c&quot;" class="x&#32;y" align="&#99;enter" colspan="&#50;" | x\n|}',
         [table(["AlignCenter"] * 2, [], [[cell([para("x")], "AlignCenter", cs=2,
                                                 a=attr("", ["x", "y"], [("title", 'a\nb & "c"')]))]])]),
        ("{|\n| a | b\n|}", [table([D], [], [[cell([P(*words("a | b"))])]])]),
        ("{|\n| colspan = 2 | x\n|}", [table([D], [], [[cell([P(*words("colspan = 2 | x"))])]])]),
        ("{|\n| [[a|b]] || {{t|x}}\n|}",
         [table([D, D], [], [[cell([P(wl([S("b")], "a", "b"))]), cell([rawb("mediawiki", "{{t|x}}")])]])]),
        ("{|\n|+ Caption\n| a\nb\n|}",
         [table([D], [], [[cell([P(S("a"), SB, S("b"))])]], [plain("Caption")])]),
        ("{|\n| * x\n| a\n* b\n|}",
         [table([D, D], [], [[cell([P(S("*"), SP, S("x"))]), cell([para("a"), bullet([plain("b")])])]])]),
        # Text in a row outside any cell stands before the table, as the
        # wiki fosters it.
        ("{|\n| a\n{|\n| inner\n|}\n|-\nfostered\n| b\n|}",
         [para("fostered"),
          table([D], [], [[cell([para("a"), table([D], [], [[cell([para("inner")])]])])], [cell([para("b")])]])]),
        ("{|\n|}", [table([], [], [[]])]),
        ("{|\n| a", [table([D], [], [[cell([para("a")])]])]),
        ("{|\n| a\n|} after", [table([D], [], [[cell([para("a")])]]), para("after")]),
        # A closed ref is taken out before the wiki reads the table: its
        # bars split no cell and its lines end no cell or table.
        ("{|\n| a<ref>x||y</ref> || b\n|}",
         [table([D, D], [], [[cell([P(S("a"), t("Note", [plain("x||y")]))]), cell([para("b")])]])]),
        ("{|\n| a<ref>x\n| y</ref>\n|}",
         [table([D], [], [[cell([P(S("a"), t("Note", [t("Plain", [S("x"), SB, *words("| y")])]))])]])]),
        ("{|\n| a<ref>x\n|}\n</ref>b\n| c\n|}\nafter",
         [table([D, D], [], [[cell([P(S("a"), t("Note", [t("Plain", [S("x"), SB, S("|}")])]), S("b"))]),
                              cell([para("c")])]]), para("after")]),
        ("{|\n| a<ref>x\n| y\n|}",
         [table([D, D], [], [[cell([P(S("a"), raw("html", "<ref>"), S("x"))]), cell([para("y")])]])]),
    ])


def test_table_cell_bound():
    text = "{|\n" + "| colspan=1000 | x\n" * 2000 + "|-\n| y\n" * 2000 + "|}"
    with pytest.raises(RuntimeError) as err:
        convert(FMT, "json", text)
    assert "1,048,576 cells plus 16 per input byte" in str(err.value)


def test_table_rows_are_filled():
    small = blocks("{|\n| colspan=3 | x\n|-\n| y\n|}")
    assert small[0]["c"][4][0][3][1][1] == [cell([para("y")]), EMPTY_CELL, EMPTY_CELL]


def links_and_tables(doc):
    """Wikilink URLs, image URLs, external URLs and table cell texts."""
    wikilinks, images, external, tables = [], [], [], []

    def cell_text(blocks_):
        return " ".join(plain_text(b["c"]) for b in blocks_ if b["t"] in ("Para", "Plain"))

    for node in docgen.nodes(doc["blocks"]):
        tag, c = node["t"], node.get("c")
        if tag == "Link":
            (wikilinks if "wikilink" in c[0][1] else external).append(c[2][0])
        elif tag == "Image":
            images.append(c[2][0])
        elif tag == "Table":
            rows = c[3][1] + [r for body in c[4] for r in body[3]]
            tables.append([[cell_text(cl[4]) for cl in r[1] if cl[4]] for r in rows])
    return sorted(wikilinks), sorted(images), sorted(external), tables


def oracle_links_and_tables(text):
    import mwparserfromhell

    code = mwparserfromhell.parse(text)
    wikilinks, images = [], []
    for link in code.filter_wikilinks():
        title = "_".join(str(link.title).split())
        if title.lower().startswith(("file:", "image:")):
            images.append(title.split(":", 1)[1].strip("_"))
        else:
            wikilinks.append(title)
    external = [str(link.url) for link in code.filter_external_links()]
    tables = []
    for table_tag in code.filter_tags(matches=lambda n: n.tag == "table"):
        rows = []
        for row in table_tag.contents.filter_tags(recursive=False, matches=lambda n: n.tag == "tr"):
            cells = row.contents.filter_tags(recursive=False, matches=lambda n: n.tag in ("td", "th"))
            rows.append([str(c.contents).strip() for c in cells])
        tables.append(rows)
    return sorted(wikilinks), sorted(images), sorted(external), tables


LINK_PAGES = [
    "See [[Main Page|the page]], [[Help:Contents]] and [[a  b]]s.\n"
    "[http://example.org/x Example] and http://example.com/y.\n"
    "[[Category:Foo bar|key]]\n\n[[File:My pic.png|thumb|A caption]] in text.\n",
    "{|\n|-\n! A !! B\n|-\n| 1 || 2\n|-\n| three || four\n|}\n",
    "Intro [[x]]\n{|\n|-\n| style=color:red | red || [[y|why]]\n|-\n| [http://t/u link] || plain\n|}\n",
]


def test_links_and_tables_agree_with_mwparserfromhell():
    for page in LINK_PAGES:
        wikilinks, images, external, tables = links_and_tables(read(page))
        o_wikilinks, o_images, o_external, o_tables = oracle_links_and_tables(page)
        assert wikilinks == o_wikilinks, page
        assert images == o_images, page
        assert external == o_external, page
        # Cell texts: the oracle keeps the markup, the reader its words.
        assert [[len(r) for r in tb] for tb in tables] == [[len(r) for r in tb] for tb in o_tables], page
        plain_cells = [[c for c in r if "[" not in c and "=" not in c] for tb in o_tables for r in tb]
        ours = [r for tb in tables for r in tb]
        for o_row, row in zip(plain_cells, ours):
            assert all(c in row for c in o_row), page
