"""The AsciiDoc writer: byte-exact tables of documents, and the processor's verdict."""

import html.parser
import json
import re
import shutil
import subprocess
import xml.etree.ElementTree as ET

import pytest

import docgen
from _ffi_wrapper import convert

V = [1, 23, 1, 2]


def doc(*blocks, meta=None):
    return json.dumps({"rizozi-api-version": V, "meta": meta or {}, "blocks": list(blocks)})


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


def P(*inl):
    return {"t": "Para", "c": list(inl)}


def PL(*inl):
    return {"t": "Plain", "c": list(inl)}


def A(ident="", classes=(), kv=()):
    return [ident, list(classes), [list(p) for p in kv]]


def E(*inl):
    return {"t": "Emph", "c": list(inl)}


def ST(*inl):
    return {"t": "Strong", "c": list(inl)}


def H(level, inl, ident=""):
    return {"t": "Header", "c": [level, A(ident), inl]}


def BQ(*bs):
    return {"t": "BlockQuote", "c": list(bs)}


def BL(*items):
    return {"t": "BulletList", "c": [list(i) for i in items]}


def OL(items, start=1, style="Decimal"):
    return {"t": "OrderedList", "c": [[start, {"t": style}, {"t": "Period"}], [list(i) for i in items]]}


def CB(text, classes=()):
    return {"t": "CodeBlock", "c": [A("", classes), text]}


def DIV(bs, classes=(), ident=""):
    return {"t": "Div", "c": [A(ident, classes), list(bs)]}


def LINK(inl, url, title=""):
    return {"t": "Link", "c": [A(), inl, [url, title]]}


def IMG(inl, url, title="", kv=()):
    return {"t": "Image", "c": [A("", (), kv), inl, [url, title]]}


def MATH(tex, display=False):
    return {"t": "Math", "c": [{"t": "DisplayMath" if display else "InlineMath"}, tex]}


def NOTE(*bs):
    return {"t": "Note", "c": list(bs)}


def SPAN(inl, ident="", classes=()):
    return {"t": "Span", "c": [A(ident, classes), inl]}


def K(kind, *inl):
    return {"t": kind, "c": list(inl)}


def Q(*inl):
    return {"t": "Quoted", "c": [{"t": "DoubleQuote"}, list(inl)]}


def CODE(text):
    return {"t": "Code", "c": [A(), text]}


def UL(*inl):
    return K("Underline", *inl)


def SO(*inl):
    return K("Strikeout", *inl)


def SUP(*inl):
    return K("Superscript", *inl)


def adoc(*blocks, columns=72, wrap="auto", **kw):
    return convert("json", "asciidoc", doc(*blocks), columns=columns, wrap=wrap, **kw)


BLOCK_CASES = [
    # A raw block of another format drops out, leaving one blank line.
    ([P(S("a")), {"t": "RawBlock", "c": ["html", "<b>"]}, P(S("b"))], "a\n\nb"),
    ([P(S("a")), {"t": "RawBlock", "c": ["AsciiDoc", "x\n"]}], "a\n\nx"),
    ([H(1, [S("Intro")], "intro")], "== Intro"),
    ([H(1, [S("Intro")], "start")], "[[start]]\n== Intro"),
    ([H(0, [S("T")])], "= T"),
    # Six "=" is the deepest section the processor knows; deeper ones are discrete.
    ([H(1, [S("A")]), H(2, [S("B")]), H(3, [S("C")]), H(4, [S("D")]), H(5, [S("T")])],
     "== A\n\n=== B\n\n==== C\n\n===== D\n\n====== T"),
    ([H(6, [S("T")])], "[discrete]\n====== T"),
    # A run of ":" before a blank would make the title a description-list term.
    ([H(1, words("a:: b"))], "== a:{empty}: b"),
    ([H(9, [S("T")])], "[discrete]\n====== T"),
    # A section more than one level below the one it is in, or inside
    # another block, would be out of sequence: it is discrete.
    ([H(1, [S("A")]), H(3, [S("B")]), H(2, [S("C")])],
     "== A\n\n[discrete]\n==== B\n\n=== C"),
    ([BQ(H(1, [S("A")]))], "____\n[discrete]\n== A\n____"),
    # One line: a title, a term, an alt text.
    ([H(1, [S("a"), LB, S("b")])], "== a b"),
    ([{"t": "DefinitionList", "c": [[[S("a"), LB, S("b")], [[P(S("d"))]]]]}], "a b::\n  d"),
    ([{"t": "Figure", "c": [A(), [None, [PL(S("."), LB, S("c"))]], [PL(IMG([S("x]"), LB, S("y")], "i.png"))]]}],
     ".{empty}. c\nimage::i.png[x\\] y]"),
    # Only text shares the marker's or the term's line; other blocks follow
    # as continuations.
    ([BL([CB("x")], [P(S("a"), MATH("m", True))])],
     "* {empty}\n+\n....\nx\n....\n* {empty}\n+\na\n+\n[latexmath]\n++++\nm\n++++"),
    ([{"t": "DefinitionList", "c": [[[S("t")], [[CB("x")]]]]}], "t::\n  {empty}\n+\n....\nx\n...."),
    # The blocks of a division or a figure of blocks in an item are the
    # item's own: a blank line between them would end the list.
    ([BL([DIV([P(S("a")), P(S("b"))])], [PL(S("c"))])], "* {empty}\n+\na\n+\nb\n* c"),
    ([{"t": "DefinitionList", "c": [[[S("t")], [[P(S("a")), DIV([P(S("b")), P(S("c"))], ident="d")]]],
                                    [[S("u")], [[P(S("e"))]]]]}],
     "t::\n  a\n+\n[[d]]\nb\n+\nc\nu::\n  e"),
    ([BL([P(S("a")), {"t": "Figure", "c": [A(), [None, []], [P(S("b")), P(S("c"))]]},
          DIV([DIV([P(S("d"))]), P(S("e"))])])],
     "* a\n+\nb\n+\nc\n+\nd\n+\ne"),
    ([BL([BQ(DIV([P(S("a")), P(S("b"))]))])], "* {empty}\n+\n____\na\n\nb\n____"),
    # An item opening with a list writes its own marker first.
    ([BL([BL([PL(S("c"))])], [PL(S("e"))])], "* {empty}\n** c\n* e"),
    ([OL([[BL([PL(S("c"))]), P(S("d"))]], 1, "Example")], ". {empty}\n+\n--\n* c\n--\n+\nd"),
    # A list followed by more blocks of its item goes into an open block, or
    # its last item would take them; inside one, a verse takes a delimiter
    # other than the open block's.
    ([BL([P(S("a")), {"t": "DefinitionList", "c": [[[S("t")], [[P(S("c"))]]]]}, BL([P(S("b"))]),
          P(S("d"))], [PL(S("e"))])],
     "* a\n+\n--\nt::\n  c\n--\n+\n--\n** b\n--\n+\nd\n* e"),
    ([{"t": "DefinitionList", "c": [[[S("t")], [[P(S("a")), BL([PL(S("c"))]), P(S("b"))]]],
                                    [[S("u")], [[P(S("e"))]]]]}],
     "t::\n  a\n+\n--\n* c\n--\n+\nb\nu::\n  e"),
    ([BL([P(S("a")), DIV([BL([PL(S("c")), {"t": "LineBlock", "c": [[S("v")]]}])]), P(S("b"))])],
     "* a\n+\n--\n** c\n+\n[verse]\n____\nv\n____\n--\n+\nb"),
    ([CB("x = 1\n", ["numberLines", "python"])], "[source%linesnum,python]\n----\nx = 1\n----"),
    ([CB("x", ["numberLines"])], "[source%linesnum]\n----\nx\n----"),
    ([CB("x")], "....\nx\n...."),
    ([OL([[PL(S("a"))]], 3, "LowerRoman")], "[lowerroman, start=3]\n. a"),
    ([OL([[PL(S("a"))]], 1, "Decimal")], "[arabic]\n. a"),
    ([OL([[PL(S("a"))]], 1, "Example")], ". a"),
    ([BL([P(S("a")), P(S("b"))])], "* a\n+\nb"),
    ([BL([P(S("a")), BL([PL(S("c"))])])], "* a\n** c"),
    ([OL([[PL(S("a")), BL([PL(S("c"))])]])], "[arabic]\n. a\n* c"),
    ([BL([PL(S("\u2612"), SP, S("done"))], [PL(S("\u2610"), SP, S("open"))])],
     "* [x] done\n* [ ] open"),
    ([OL([[PL(S("\u2612"), SP, S("done"))]], 1, "Example")], ". \u2612 done"),
    ([BL([])], "* {empty}"),
    ([DIV([P(S("x"))], ["warning", "note"])], "[WARNING]\n====\nx\n===="),
    ([DIV([P(S("x"))], ["other"], "d")], "[[d]]\nx"),
    ([BQ(P(S("x")))], "____\nx\n____"),
    # The inner quote's delimiter makes the outer one longer.
    ([BQ(BQ(P(S("x"))))], "_____\n____\nx\n____\n_____"),
    ([{"t": "HorizontalRule"}], "'''''"),
    ([{"t": "LineBlock", "c": [[S("a")], [S("b"), SP, S("c")]]}], "[verse]\n--\na\nb c\n--"),
    ([{"t": "DefinitionList", "c": [[[S("t")], [[P(S("a")), P(S("b"))], [P(S("c"))]]],
                                    [[S("u")], []]]}],
     "t::\n  a\n+\nb\n+\nc\nu::"),
    # A term that with its marker would be a block title.
    ([{"t": "DefinitionList", "c": [[[S(".")], [[P(S("d"))]]]]}], "{empty}.::\n  d"),
    # A list in a definition takes the next of the processor's four markers.
    ([{"t": "DefinitionList", "c": [
        [[S("t")], [[P(S("a")), {"t": "DefinitionList", "c": [
            [[S("u")], [[{"t": "DefinitionList", "c": [
                [[S("w")], [[{"t": "DefinitionList", "c": [
                    [[S("x")], [[P(S("b"))]]]]}]]]]}]]]]}]]],
        [[S("v")], [[P(S("c"))]]]]}],
     "t::\n  a\n+\nu:::\n  {empty}\n+\nw::::\n  {empty}\n+\nx;;\n  b\nv::\n  c"),
    # After a continuation an indented paragraph would be a literal block.
    ([{"t": "DefinitionList", "c": [[[S("t")], [[P(S("a")), P(S("b"))]]]]}], "t::\n  a\n+\nb"),
    ([P(S("a"), MATH("x", True), S("b"))], "a\n\n[latexmath]\n++++\nx\n++++\nb"),
    ([{"t": "Figure", "c": [A("f"), [None, [PL(S("Cap"))]], [PL(IMG([], "img/fig.png"))]]}],
     "[[f]]\n.Cap\nimage::img/fig.png[fig]"),
    # A picture's description: a run of ":" before a blank would make the
    # line a term, a quotation mark in front opens a quoted value, and a
    # final "\\" would escape the closing mark.
    ([{"t": "Figure", "c": [A(), [None, []], [PL(IMG(words("ok:: a"), "a.png"))]]}],
     "image::a.png[ok:{empty}: a]"),
    ([{"t": "Figure", "c": [A(), [None, []], [PL(IMG([S("''n(*x1#")], "a.png"))]]}],
     "image::a.png[\"''n(*x1#\"]"),
    ([{"t": "Figure", "c": [A(), [None, []], [PL(IMG([S("a,b\\")], "a.png"))]]}],
     'image::a.png["a,b\\ "]'),
    ([], ""),
]


@pytest.mark.parametrize("blocks,expected", BLOCK_CASES)
def test_blocks(blocks, expected):
    assert adoc(*blocks) == expected


# Lines of the content equal to the delimiter would end the block early.
FENCE_CASES = [
    ([CB("a\n----\nb", ["py"])], "[source,py]\n-----\na\n----\nb\n-----"),
    ([CB("....\n.......")], "........\n....\n.......\n........"),
    ([CB("---")], "....\n---\n...."),
    ([P(MATH("++++", True))], "[latexmath]\n+++++\n++++\n+++++"),
    ([DIV([DIV([P(S("x"))], ["tip"])], ["note"])],
     "[NOTE]\n=====\n[TIP]\n====\nx\n====\n====="),
    ([DIV([CB("====")], ["note"])], "[NOTE]\n=====\n....\n====\n....\n====="),
    ([BQ(BQ(BQ(P(S("x")))))], "______\n_____\n____\nx\n____\n_____\n______"),
    ([BQ(P(S("====")))], "____\n{empty}====\n____"),
]


# Lines of text that would start a block are marked with an empty reference.
GUARD_CASES = [
    ("====", "{empty}===="),
    ("--", "{empty}--"),
    ("__", "++__++"),
    ("'''", "{empty}'''"),
    ("//x", "{empty}//x"),
    ("= a", "{empty}= a"),
    (".T", "{empty}.T"),
    (". a", "{empty}. a"),
    ("- a", "{empty}- a"),
    ("1. a", "{empty}1. a"),
    ("b. a", "{empty}b. a"),
    ("ii) a", "{empty}ii) a"),
    (":k: v", "{empty}:k: v"),
    ("NOTE: a", "{empty}NOTE: a"),
    ("---", "{empty}---"),
    ("***", "++***++"),
    # A run of ":" or ";" before a blank makes a description-list term anywhere in the line.
    ("No:: te", "No:{empty}: te"),
    ("x;; y", "x;{empty}; y"),
    ("a b::: c", "a b::{empty}: c"),
    ("x::", "x:{empty}:"),
    ("a:b::c", "a:b::c"),
    ("a - b", "a - b"),
    ("3.5 a", "3.5 a"),
    ("...a", "...a"),
]


@pytest.mark.parametrize("text,expected", GUARD_CASES)
def test_lines_that_would_start_a_block(text, expected):
    assert adoc(P(*words(text))) == expected
    # The same line reached by filling.
    assert adoc(P(*words("xxxxxxxxx " + text)), columns=10) == "xxxxxxxxx\n" + expected


@pytest.mark.parametrize("blocks,expected", FENCE_CASES)
def test_delimiters_outgrow_their_content(blocks, expected):
    assert adoc(*blocks) == expected


INLINE_CASES = [
    ([S("a_b")], "a++_++b"),
    ([S("C++")], "C{plus}{plus}"),
    ([S("[x]")], "++[++x++]++"),
    ([S("a+*")], "a{plus}++*++"),
    ([S("a*+*b")], "a++*++{plus}++*++b"),
    ([S("2^10^")], "2++^++10++^++"),
    ([S("~x~")], "++~++x++~++"),
    ([S("&amp; & b")], "++&++amp; & b"),
    ([S("&#65;")], "++&#++65;"),
    (words("Note:: this is text"), "Note:{empty}: this is text"),
    ([S("$$x$$ $5")], "++$++$x++$++$ $5"),
    # A letter touching a code span needs the unconstrained form.
    ([S("The"), SP, {"t": "Code", "c": [A(), "mmap"]}, S("ed")], "The ``mmap``ed"),
    ([{"t": "Code", "c": [A(), "Token"]}, S("s")], "``Token``s"),
    ([S("a"), {"t": "Code", "c": [A(), "b"]}], "a``b``"),
    ([S("("), {"t": "Code", "c": [A(), "b"]}, S(")")], "(`b`)"),
    ([E(S("x"))], "_x_"),
    ([S("a"), E(S("x"))], "a__x__"),
    ([E(S("x")), S("b")], "__x__b"),
    ([S("("), E(S("x")), S(")")], "(_x_)"),
    ([E()], "__"),
    ([ST(S("a"), SP, S("b"))], "*a b*"),
    # An emphasis inside another one takes the other form.
    ([E(E(S("x")))], "___x___"),
    ([{"t": "Underline", "c": [S("u")]}], "[.underline]#u#"),
    ([{"t": "Strikeout", "c": [S("u")]}], "[line-through]#u#"),
    ([{"t": "SmallCaps", "c": [S("u")]}], "[smallcaps]#u#"),
    ([{"t": "Superscript", "c": [S("2")]}], "^2^"),
    ([{"t": "Subscript", "c": [S("2")]}], "~2~"),
    ([{"t": "Quoted", "c": [{"t": "DoubleQuote"}, [S("q")]]}], '"`q`"'),
    ([{"t": "Quoted", "c": [{"t": "SingleQuote"}, [S("q")]]}], "'`q`'"),
    ([{"t": "Code", "c": [A(), "a+b"]}], "`a{plus}b`"),
    # "((" and "))" would open and close an index term, in code too.
    ([{"t": "Code", "c": [A(), "(("]}, S(" "), {"t": "Code", "c": [A(), "f(x)))"]}], "`++((++` `f(x++)))++`"),
    ([S("a ((b)) c")], "a ++((++b++))++ c"),
    ([S("a"), LB, S("b")], "a +\nb"),
    ([MATH("\\sqrt[3]{x}")], "latexmath:[\\sqrt[3\\]{x}]"),
    ([{"t": "RawInline", "c": ["asciidoc", "*r*"]}, {"t": "RawInline", "c": ["html", "<i>"]}], "*r*"),
    ([LINK([S("site")], "ftp:a")], "ftp:a[site]"),
    ([LINK([S("p")], "page.html")], "link:page.html[p]"),
    ([LINK([S("ftp:a")], "ftp:a")], "ftp:a"),
    ([LINK([S("page.html")], "page.html")], "page.html"),
    ([LINK([S("me@x.org")], "mailto:me@x.org")], "mailto:me@x.org[me@x.org]"),
    ([LINK([], "https://x.org/a")], "https://x.org/a[]"),
    ([LINK(words("two words"), "https://x.org")], "https://x.org[two words]"),
    ([LINK([S("a b")], "a b")], "link:a%20b[a b]"),
    ([LINK([S("x")], "http://x.org/a[1]|b")], "http://x.org/a%5B1%5D%7Cb[x]"),
    ([IMG([], "a b.png")], "image:a%20b.png[a b]"),
    ([IMG([], "img/fig.png")], "image:img/fig.png[fig]"),
    ([IMG([], "a\\b\\.hidden")], "image:a\\b\\.hidden[]"),
    ([IMG([], "noext", "T")], 'image:noext[noext,title="T"]'),
    ([IMG([S("alt")], "f.png", kv=[("width", "50%")])], "image:f.png[alt,scaledwidth=50.0%]"),
    ([IMG([], "f.png", kv=[("width", "33.3%")])], "image:f.png[f,scaledwidth=33.3%]"),
    ([IMG([], "f.png", kv=[("width", "300px"), ("height", "2in")])], "image:f.png[f,width=300]"),
    ([IMG([], "f.png", kv=[("height", "2.5in")])], "image:f.png[f,height=2.5]"),
    ([NOTE(P(S("n"), SP, S("m")))], "footnote:[n m]"),
    # A line from "[" to "]" would be read as a block's attribute list.
    ([NOTE(P(S("a")), P(S("b")))], "[multiblock footnote omitted]{empty}"),
    ([SPAN([S("t")], "s", ["a", "b"])], "[#s .a .b]#t#"),
    ([SPAN([S("t")])], "t"),
    ([{"t": "Cite", "c": [[], [S("c")]]}], "c"),
]


@pytest.mark.parametrize("inlines,expected", INLINE_CASES)
def test_inlines(inlines, expected):
    assert adoc(P(*inlines)) == expected


# Marks inside marks, and marks next to text that would keep them from
# pairing: (inlines, AsciiDoc, the processor's HTML of the paragraph, with
# "[^]" for a note's mark, and the notes' texts).
NESTING_CASES = [
    # A role span inside another one takes the other form; a third one
    # leaves its mark out.
    ([UL(S("a"), SP, SO(S("b")), SP, S("c"))], "[.underline]#a [line-through]##b## c#",
     '<span class="underline">a <span class="line-through">b</span> c</span>', []),
    ([UL(S("a"), SO(S("b")))], "[.underline]#a[line-through]##b###",
     '<span class="underline">a<span class="line-through">b</span></span>', []),
    ([UL(S("a"), SP, SO(S("b"), SP, K("SmallCaps", S("c"))))], "[.underline]#a [line-through]##b c###",
     '<span class="underline">a <span class="line-through">b c</span></span>', []),
    # A constrained mark closing right before an unconstrained one of its
    # kind is kept apart from it, or the unconstrained one would pair early.
    ([UL(S("a"), SP, SO(S("b"))), S("ok")], "[.underline]##a [line-through]#b#{empty}##ok",
     '<span class="underline">a <span class="line-through">b</span></span>ok', []),
    ([ST(S("a"), SP, ST(S("b"))), S("ok")], "**a *b*{empty}**ok",
     "<strong>a <strong>b</strong></strong>ok", []),
    # A letter next to a role span needs the unconstrained form.
    ([S("a"), UL(S("b"))], "a[.underline]##b##", 'a<span class="underline">b</span>', []),
    ([S("a"), SPAN([S("b")], "", ["c"])], "a[.c]##b##", 'a<span class="c">b</span>', []),
    # A span without a role writes nothing, so its content meets the text around it.
    ([S("word"), SPAN([CODE("x")])], "word``x``", "word<code>x</code>", []),
    # Strong and emphasis each pair on their own.
    ([ST(S("a"), SP, ST(S("b")), SP, S("c"))], "*a **b** c*",
     "<strong>a <strong>b</strong> c</strong>", []),
    ([ST(S("a"), SP, E(S("b"), SP, ST(S("c")), SP, S("d")), SP, S("e"))], "*a _b **c** d_ e*",
     "<strong>a <em>b <strong>c</strong> d</em> e</strong>", []),
    # ":", ";" and "}" (of "{plus}") before a constrained mark keep it from
    # pairing; so does the "_" of emphasis to marks paired before it.
    ([S("a:"), E(S("x"))], "a:__x__", "a:<em>x</em>", []),
    ([S("C+"), E(S("x"))], "C{plus}__x__", "C&#43;<em>x</em>", []),
    ([S("I&"), UL(S("a"))], "I&[.underline]##a##", 'I&amp;<span class="underline">a</span>', []),
    ([E(ST(S("a")))], "_**a**_", "<em><strong>a</strong></em>", []),
    ([E(CODE("a b"))], "_``a b``_", "<em><code>a b</code></em>", []),
    # Quotes have no unconstrained form: where theirs cannot pair, the
    # quotation marks are written; the glyph of an opening one ends in ";".
    ([S("x"), Q(S("a")), S("y")], "x\u201ca\u201dy", "x\u201ca\u201dy", []),
    ([Q(S("a"), SP, Q(S("b")), SP, S("c"))], '"`a \u201cb\u201d c`"',
     "&#8220;a \u201cb\u201d c&#8221;", []),
    ([Q(E(S("a")))], '"`__a__`"', "&#8220;<em>a</em>&#8221;", []),
    # A script holds no blank and no line break; a span's HTML would bring
    # one, and a script inside one of its kind cannot pair.
    ([SUP(S("a"), SP, S("b"))], "^a{sp}b^", "<sup>a b</sup>", []),
    ([SUP(S("a"), LB, S("b"))], "^a{sp}b^", "<sup>a b</sup>", []),
    ([SUP(S("a"), SP, CODE("b"))], "^a{sp}``b``^", "<sup>a <code>b</code></sup>", []),
    ([SUP(UL(S("b")))], "^b^", "<sup>b</sup>", []),
    ([SUP(S("a"), SUP(S("b")))], "^ab^", "<sup>ab</sup>", []),
    # Inside a link's text: a link gives its text, a note's bracket is
    # escaped (and at the end followed by an empty passthrough), a "]" is a
    # character reference, and a role span keeps the constrained form after
    # a guarded "[" or is left out.
    ([LINK([S("a"), SP, LINK([S("b")], "https://y.org")], "https://x.org")], "https://x.org[a b]",
     '<a href="https://x.org">a b</a>', []),
    ([LINK([S("a"), SP, NOTE(P(S("b")))], "https://x.org")], "https://x.org[a footnote:[b\\]pass:[]]",
     '<a href="https://x.org">a [^]</a>', ["b"]),
    ([LINK([S("foo]word#")], "https://x.org")], "https://x.org[foo&#93;word++#++]",
     '<a href="https://x.org">foo&#93;word#</a>', []),
    ([NOTE(P(S("[^1]")))], "footnote:[++[^++1&#93;]", "[^]", ["[^1&#93;"]),
    ([LINK([S("a"), SP, UL(S("b"))], "https://x.org")], "https://x.org[a [.underline]#b#]",
     '<a href="https://x.org">a <span class="underline">b</span></a>', []),
    ([LINK([S("a"), SP, UL(S("b"))], "http://x.org/")], "http://x.org/[a b]",
     '<a href="http://x.org/">a b</a>', []),
    ([LINK([K("SmallCaps", S("b")), S("c")], "a.png")], "link:a.png[bc]", '<a href="a.png">bc</a>', []),
    # A bare address is found only after a blank or a bracket.
    ([S("word%"), LINK([S("a")], "http://x.org/")], "word%link:http://x.org/[a]",
     'word%<a href="http://x.org/">a</a>', []),
    # A bare address in text reaches over what touches it up to a "[",
    # which it takes for its link text.
    ([S("http://x.org"), NOTE(P(S("n")))], "http++:++//x.orgfootnote:[n]", "http://x.org[^]", ["n"]),
    ([S("a_http://x.org"), LINK([S("b")], "http://y.org/")],
     "a++_++http++:++//x.orglink:http://y.org/[b]", 'a_http://x.org<a href="http://y.org/">b</a>', []),
    ([S("x*://y"), E(S("b"))], "x++*:++//y__b__", "x*://y<em>b</em>", []),
    # A bare address is found only after a blank or a bracket, not after a
    # quotation mark's glyph.
    ([Q(LINK([S("n")], "https://x.org/a")), S("b")], "\u201Clink:https://x.org/a[n]\u201Db",
     '\u201C<a href="https://x.org/a">n</a>\u201Db', []),
    # In a paragraph a description's marks and addresses are found before
    # the picture, and so are those of a picture's link.
    ([IMG([S("a##ok;;")], "a.png"), UL(S("b")), S("#")], "image:a.png[a&#35;&#35;ok;;][.underline]##b##++#++",
     '<span class="image"><img src="a.png" alt="a&#35;&#35;ok;;"></span><span class="underline">b</span>#',
     []),
    ([IMG([S("C++&http://x.org")], "a.png", "t")], 'image:a.png[C{plus}{plus}&http&#58;//x.org,title="t"]',
     '<span class="image"><img src="a.png" alt="C&#43;&#43;&amp;http&#58;//x.org" title="t"></span>', []),
    ([LINK([IMG([S("I")], "b.png")], "#sec"), SP, K("SmallCaps", S("c#"))],
     'image:b.png[I,link="&#35;sec"] [smallcaps]#c++#++#',
     '<span class="image"><a class="image" href="&#35;sec"><img src="b.png" alt="I"></a></span> '
     '<span class="smallcaps">c#</span>', []),
    # After a macro's "]" a passthrough would take the brackets for its
    # attribute list.
    ([MATH("a+b"), S("<!--")], "latexmath:[a+b]{empty}++<++!--", "\\(a+b\\)&lt;!--", []),
    ([{"t": "Subscript", "c": [UL(MATH("a+b")), S("<")]}], "~latexmath:[a+b]{empty}++<++~",
     "<sub>\\(a+b\\)&lt;</sub>", []),
    ([IMG([S('a"b\\')], "a.png"), SP, S("x")], 'image:a.png["a\\"b\\ "] x',
     '<span class="image"><img src="a.png" alt="a&quot;b\\ "></span> x', []),
    # A picture is the link's own, and the link's text is split around it;
    # a description is passed through.
    ([LINK([S("a"), SP, IMG([S("p")], "p.png"), SP, S("b")], "https://x.org")],
     'https://x.org[a] image:p.png[p,link="https://x.org"]\nlink:https://x.org[b]',
     '<a href="https://x.org">a</a> <span class="image"><a class="image" href="https://x.org">'
     '<img src="p.png" alt="p"></a></span>\n<a href="https://x.org">b</a>', []),
    # Blanks between two pictures stay outside the link: a link of no text
    # would show its address.
    ([LINK([IMG([S("a")], "a.png"), SP, IMG([S("b")], "b.png")], "a.png")],
     'image:a.png[a,link="a.png"] image:b.png[b,link="a.png"]',
     '<span class="image"><a class="image" href="a.png"><img src="a.png" alt="a"></a></span> '
     '<span class="image"><a class="image" href="a.png"><img src="b.png" alt="b"></a></span>', []),
    ([LINK([IMG([S("a")], "b.png")], "http://x.org")], 'image:b.png[a,link="http://x.org"]',
     '<span class="image"><a class="image" href="http://x.org"><img src="b.png" alt="a"></a></span>',
     []),
    ([IMG([S("a`b"), SP, S("http://x.org")], "i.png"), SP, CODE("c`")],
     "image:i.png[++a`b http://x.org++] `c++`++`",
     '<span class="image"><img src="i.png" alt="a`b http://x.org"></span> <code>c`</code>', []),
    ([IMG([S("ok[x]")], "a.png"), S("_a")], "image:a.png[++ok[x++\\]]{empty}++_++a",
     '<span class="image"><img src="a.png" alt="ok[x]"></span>_a', []),
    ([IMG(words("a+b `c` x]"), "a.png"), SP, CODE("d")], "image:a.png[++a+b `c` x++\\]] `d`",
     '<span class="image"><img src="a.png" alt="a+b `c` x]"></span> <code>d</code>', []),
    ([IMG([S("C++a")], "a.png"), SP, S("b_c")], "image:a.png[C{plus}{plus}a] b++_++c",
     '<span class="image"><img src="a.png" alt="C&#43;&#43;a"></span> b_c', []),
    # Code shows as written: the sequences the processor replaces by
    # typographic signs are passed through.
    ([CODE("x...y (C)")], "`x++...++y ++(C)++`", "<code>x...y (C)</code>", []),
    ([CODE("(R) (TM) -- it's")], "`++(R)++ ++(TM)++ ++--++ it++'++s`", "<code>(R) (TM) -- it's</code>", []),
    ([S("w"), CODE("it's"), S("w")], "w``it++'++s``w", "w<code>it's</code>w", []),
    ([CODE("a-->b 1'2")], "`a++-->++b 1'2`", "<code>a--&gt;b 1'2</code>", []),
    # A line from "[" to "]" would be a block's attribute list.
    ([UL(S("a")), SP, MATH("x")], "[.underline]#a# latexmath:[x]{empty}",
     '<span class="underline">a</span> \\(x\\)', []),
]


@pytest.mark.parametrize("inlines,expected,html,notes", NESTING_CASES)
def test_nested_marks(inlines, expected, html, notes):
    assert adoc(P(*inlines)) == expected


def paragraph_html(page):
    """The first paragraph of a page, its notes' marks as "[^]", and the notes' texts."""
    body = re.search(r'<div class="paragraph">\n<p>(.*?)</p>\n</div>', page, re.S).group(1)
    notes = re.findall(r'<div class="footnote" id="_footnotedef_\d+">\n<a href="#_footnoteref_\d+">'
                       r'\d+</a>\. (.*?)\n</div>', page, re.S)
    return re.sub(r'<sup class="footnote">.*?</sup>', "[^]", body, flags=re.S), notes


# Marks stay glued to their words, so a narrow width breaks only between words.
WRAP_CASES = [
    ([ST(*words("aaa bbb"))], 3, "auto", "*aaa\nbbb*"),
    ([LINK(words("one two"), "https://x.org")], 5, "auto", "https://x.org[one\ntwo]"),
    (words("a b c"), 0, "auto", "a\nb\nc"),
    (words("a b c"), 20, "auto", "a b c"),
    (words("a b c"), 0, "none", "a b c"),
    ([S("a"), SB, S("b")], 72, "auto", "a b"),
    ([S("a"), SB, S("b")], 72, "preserve", "a\nb"),
    ([S("a"), SB, S("b")], 0, "none", "a b"),
    ([S("a"), SB, S("b")], 20, "preserve", "a\nb"),
    ([S("a"), SB, S("b")], 0, "preserve", "a\nb"),
    (words("aa bb cc dd"), 5, "auto", "aa bb\ncc dd"),
    (words("aa bb cc dd"), 5, "none", "aa bb cc dd"),
]


@pytest.mark.parametrize("inlines,columns,wrap,expected", WRAP_CASES)
def test_filling(inlines, columns, wrap, expected):
    assert adoc(P(*inlines), columns=columns, wrap=wrap) == expected


def cell(*bs, align="AlignDefault", rs=1, cs=1):
    return [A(), {"t": align}, rs, cs, list(bs)]


def row(*cells):
    return [A(), list(cells)]


def TABLE(cols, head=(), body=(), foot=(), caption=()):
    specs = [[{"t": a}, {"t": "ColWidthDefault"} if w is None else {"t": "ColWidth", "c": w}]
             for a, w in cols]
    return {"t": "Table", "c": [A(), [None, list(caption)], specs, [A(), list(head)],
                                [[A(), 0, [], list(body)]], [A(), list(foot)]]}


D = "AlignDefault"
TABLE_CASES = [
    (TABLE([(D, None), (D, None)], head=[row(cell(PL(S("A"))), cell(PL(S("B"))))],
           body=[row(cell(PL(S("1"))), cell(PL(S("2"))))]),
     '[cols=",",options="header",]\n|===\n|A |B\n|1 |2\n|==='),
    (TABLE([(D, 0.25), ("AlignRight", 0.5)], body=[row(cell(), cell())]),
     '[width="75%",cols="34%,>66%",]\n|===\n| |\n|==='),
    (TABLE([(D, 0.5), (D, None), (D, 0.5)], body=[row(cell(), cell(), cell())]),
     '[width="100%",cols="50%,,50%",]\n|===\n| | |\n|==='),
    (TABLE([(D, None)] * 4,
           body=[row(cell(PL(S("x")), align="AlignCenter", rs=3, cs=2), cell(PL(S("y")), rs=2),
                     cell(PL(S("w")))),
                 row(cell(PL(S("z")))), row(cell(PL(S("v"))), cell(PL(S("u"))))]),
     '[cols=",,,",]\n|===\n2.3+^|x .2+|y |w\n|z\n|v |u\n|==='),
    (TABLE([(D, None), (D, None)], body=[row(cell(BL([PL(S("i"))])), cell(PL(S("n"))))]),
     '[cols=",",]\n|===\na|\n* i\n |n\n|==='),
    (TABLE([(D, None)], foot=[row(cell(PL(S("f"))))], caption=[PL(S("T"))]),
     '.T\n[cols="",options="footer",]\n|===\n|f\n|==='),
    (TABLE([(D, None)], head=[row(cell())], foot=[row(cell())]),
     '[cols="",options="header,footer",]\n|===\n|\n|\n|==='),
    # A table in a cell is delimited and separated by "!".
    (TABLE([(D, None), (D, None)],
           body=[row(cell(TABLE([(D, None), (D, None)], body=[row(cell(PL(S("a"))), cell(PL(S("b"))))])),
                     cell(PL(S("n"))))]),
     '[cols=",",]\n|===\na|\n[cols=",",]\n!===\n!a !b\n!===\n |n\n|==='),
    # A row longer than the column specifications keeps all its cells.
    (TABLE([(D, None)], body=[row(cell(PL(S("a"))), cell(PL(S("b"))))]),
     '[cols="",]\n|===\n|a |b\n|==='),
]


@pytest.mark.parametrize("table,expected", TABLE_CASES)
def test_tables(table, expected):
    assert adoc(table) == expected


def test_cells_fill_from_the_running_column():
    t = TABLE([(D, None), (D, None)],
              body=[row(cell(PL(*words("aa bb"))), cell(PL(*words("cc dd"))))])
    assert adoc(t, columns=10) == '[cols=",",]\n|===\n|aa bb |cc\ndd\n|==='


def test_template_and_standalone():
    meta = {"title": {"t": "MetaInlines", "c": [S("T")]},
            "author": {"t": "MetaList", "c": [{"t": "MetaInlines", "c": [S("A")]},
                                              {"t": "MetaInlines", "c": [S("B")]}]},
            "lang": {"t": "MetaString", "c": "en"}}
    out = convert("json", "asciidoc", doc(P(S("x")), meta=meta), standalone=True)
    assert out == "= T\nA; B\n:lang: en\n\nx\n"
    out = convert("json", "asciidoc", doc(P(S("x")), meta=meta), standalone=True, toc=True)
    assert ":toc:\n" in out
    # Without an author the date line would read as one: it becomes an attribute.
    dated = {"title": meta["title"], "date": {"t": "MetaInlines", "c": [S("2020-01-02")]}}
    out = convert("json", "asciidoc", doc(P(S("x")), meta=dated), standalone=True)
    assert out == "= T\n:revdate: 2020-01-02\n\nx\n"
    meta["date"] = dated["date"]
    out = convert("json", "asciidoc", doc(P(S("x")), meta=meta), standalone=True)
    assert out.startswith("= T\nA; B\n2020-01-02\n")


def deep(open_, leaf, close, n):
    return ('{"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":['
            + open_ * n + leaf + close * n + "]}")


DEPTH = 1_000_000
PARA = '{"t":"Para","c":[{"t":"Str","c":"x"}]}'


# A tenth of a million levels: the indented output grows with the square of
# the depth, so the budget runs out long before the writer reaches even that
# depth, and a million levels would only spend seconds writing gigabytes up
# to the limit.
@pytest.mark.parametrize("open_,leaf,close,depth", [
    ('{"t":"BlockQuote","c":[', PARA, "]}", DEPTH // 10),
    ('{"t":"BulletList","c":[[' + PARA + ",", PARA, "]]}", DEPTH // 10),
    ('{"t":"OrderedList","c":[[1,{"t":"Decimal"},{"t":"Period"}],[[' + PARA + ",", PARA, "]]]}",
     DEPTH // 10),
    ('{"t":"Div","c":[["",["note"],[]],[', PARA, "]]}", DEPTH // 10),
])
def test_deep_nesting_ends_in_the_budget_error(open_, leaf, close, depth):
    with pytest.raises(RuntimeError, match="far larger than the document"):
        convert("json", "asciidoc", deep(open_, leaf, close, depth))


# Emphasis nests in the processor's two forms only: below that the marks are
# left out and the text is kept.
@pytest.mark.parametrize("open_,close,size", [
    ('{"t":"Emph","c":[', "]}", len("___x___")),
    ('{"t":"Note","c":[{"t":"Para","c":[', "]}]}", len("footnote:[]") * DEPTH + 1),
])
def test_deep_inlines_render_in_full(open_, close, size):
    para = '{"t":"Para","c":[' + open_ * DEPTH + '{"t":"Str","c":"x"}' + close * DEPTH + "]}"
    text = convert("json", "asciidoc", deep("", para, "", 0), wrap="none")
    assert len(text) == size


# The processor's verdict on the writer's output.  One Ruby process renders
# every document with both backends.
ROOT = __import__("pathlib").Path(__file__).resolve().parent.parent
SAMPLES = ["README.md", "docs/ARCHITECTURE.md", "bench/README.md", "bench/markdown/README.md",
           "velto-highlight/tests/samples/markdown.md"]
ADMONITIONS = {"tip", "note", "caution", "warning", "important"}

# Markdown documents of the kinds the writer meets most, read by the
# Markdown reader.
MARKDOWN = [
    "# One\n\nText *em* **strong** `a|b` and a_b.\n\n## Two\n\n> quote\n>\n> > inner\n",
    "- a\n  - b\n    1. c\n\n       more\n- [x] done\n- [ ] open\n",
    "```py\n----\nx = [1]\n```\n\n    ....\n    code\n",
    "| a | b |\n|:--|--:|\n| `x\\|y` | [l](http://x.org) |\n| 1 | 2 |\n",
    "::: warning\nCareful.\n\n::: note\nInner.\n:::\n:::\n",
    "Term\n: Definition one\n\n: Definition two\n",
    "Note[^1] and ![alt](img.png){width=50%}.\n\n[^1]: The note.\n",
    "Math $\\sqrt[3]{x}$ and\n\n$$\\left[ a \\right]$$\n",
    "a\n====\n\n----\n\nb -- c... <https://x.org/a_b>\n",
]


needs_asciidoctor = pytest.mark.skipif(shutil.which("asciidoctor") is None
                                       or shutil.which("ruby") is None,
                                       reason="asciidoctor is missing")


def render_all(texts):
    proc = subprocess.run(["ruby", str(ROOT / "tests/asciidoc/render.rb")],
                          input=json.dumps(texts), capture_output=True, text=True, check=True)
    return json.loads(proc.stdout)


def case_documents():
    docs = [doc(*blocks) for blocks, _ in BLOCK_CASES + FENCE_CASES]
    docs += [doc(P(*inlines)) for inlines, _ in INLINE_CASES]
    docs += [doc(table) for table, _ in TABLE_CASES]
    docs += [doc(P(*words(text))) for text, _ in GUARD_CASES]
    docs += [doc(P(*inlines)) for inlines, *_ in NESTING_CASES]
    return docs


def walk(node, visit):
    """Visits every JSON node of a document, depth first, in order."""
    stack = [node]
    while stack:
        n = stack.pop()
        if isinstance(n, dict):
            if visit(n) is False:
                continue
            stack.extend(reversed(list(n.values())))
        elif isinstance(n, list):
            stack.extend(reversed(n))


def model_counts(document):
    counts = {"sections": 0, "items": 0, "cells": 0, "admonitions": 0, "terms": 0}
    # Sections are top-level headings from level 1 to 5 (level 0 is the
    # document title) at most one level below the section they are in;
    # the rest are discrete headings.
    level = 0
    for b in json.loads(document)["blocks"]:
        if b["t"] == "Header" and 1 <= b["c"][0] <= 5 and b["c"][0] <= level + 1:
            level = b["c"][0]
            counts["sections"] += 1

    def visit(n):
        t = n.get("t")
        if t in ("BulletList",):
            counts["items"] += len(n["c"])
        elif t == "OrderedList":
            counts["items"] += len(n["c"][1])
        elif t == "DefinitionList":
            counts["terms"] += len(n["c"])
        elif t == "Table":
            _, _, _, head, bodies, foot = n["c"]
            rows = head[1] + [r for b in bodies for r in b[2] + b[3]] + foot[1]
            counts["cells"] += sum(len(r[1]) for r in rows)
        elif t == "Div" and ADMONITIONS & set(n["c"][0][1]):
            counts["admonitions"] += 1

    walk(json.loads(document), visit)
    return counts


def model_words(document):
    """The alphanumeric runs of paragraph and heading text, in order."""
    words = []

    def visit(n):
        t = n.get("t")
        if t in ("Image", "Code", "Math", "RawInline", "CodeBlock", "RawBlock", "Table"):
            return False
        if t == "Note" and len(n["c"]) != 1:
            return False  # written as "[multiblock footnote omitted]"
        if t == "Str":
            words.extend("".join(c if c.isalnum() else " " for c in n["c"]).split())
        return None

    walk(json.loads(document)["blocks"], visit)
    return words


def docbook_counts(xml):
    root = ET.fromstring(xml)
    tags = [el.tag.rsplit("}", 1)[-1] for el in root.iter()]
    return {"sections": tags.count("section"),
            "items": tags.count("listitem") - tags.count("varlistentry"),
            "cells": tags.count("entry"),
            "admonitions": sum(tags.count(a) for a in ADMONITIONS),
            "terms": tags.count("varlistentry")}


@needs_asciidoctor
def test_the_processor_nests_the_marks_as_written():
    texts = [adoc(P(*inlines)) for inlines, *_ in NESTING_CASES]
    for (_, _, html, notes), text, result in zip(NESTING_CASES, texts, render_all(texts)):
        assert not result["html5"], (text, result["html5"])
        assert paragraph_html(result["html"]) == (html, notes), text


def in_order(words, text):
    pos = 0
    for w in words:
        found = text.find(w, pos)
        if found < 0:
            return w
        pos = found + len(w)
    return None


# Warnings that follow from output the writer must give.
# (text of the output, part of the warning)
EXPECTED_WARNINGS = [
    # Tables of the cases with a head or foot row and no body row.
    ('[cols="",options="footer",]', "tables must have at least one body row"),
    ('[cols="",options="header,footer",]', "tables must have at least one body row"),
]


def unexpected(text, messages):
    allowed = [w for t, w in EXPECTED_WARNINGS if text.startswith(t) or ("\n" + t) in text]
    return [m for m in messages if not any(w in m for w in allowed)]


@needs_asciidoctor
def test_the_processor_renders_the_cases_without_warnings():
    docs = case_documents()
    texts = [convert("json", "asciidoc", d) for d in docs]
    for text, result in zip(texts, render_all(texts)):
        for backend in ("html5", "docbook5"):
            bad = unexpected(text, result[backend])
            assert not bad, (backend, text, bad)


@needs_asciidoctor
def test_the_processor_keeps_every_section_item_cell_and_word_of_the_samples():
    sources = [(ROOT / name).read_text() for name in SAMPLES] + MARKDOWN
    jsons = [convert("markdown", "json", s) for s in sources]
    texts = [convert("json", "asciidoc", j) for j in jsons]
    texts += [convert("json", "asciidoc", d) for d in case_documents()]
    jsons += case_documents()
    for name, j, text, result in zip(SAMPLES + MARKDOWN + ["case"] * len(jsons), jsons, texts,
                                     render_all(texts)):
        for backend in ("html5", "docbook5"):
            bad = unexpected(text, result[backend])
            assert not bad, (name, backend, bad, text[:2000])
        if any(result[b] for b in ("html5", "docbook5")):
            continue  # an expected warning: the processor dropped something on purpose
        assert docbook_counts(result["docbook"]) == model_counts(j), (name, text[:2000])
        root = ET.fromstring(result["docbook"])
        missing = in_order(model_words(j), " ".join(root.itertext()))
        assert missing is None, (name, missing, text[:2000])


# Generated documents: the processor renders each one without a warning, and
# its HTML holds the words of our own HTML, in order.  Normalisation: a note
# of more than one block is written as a placeholder, so notes hold one block;
# an identifier used twice (which the processor warns of) is kept only where
# it is first used.  The processor numbers the notes of a section title
# before all others, so the notes are compared apart from the text, as a set.
GENERATED = docgen.Profile(raw_formats=(), depth=2, nesting=(("Note", ("Para",)),))


def normalised(blocks):
    seen = set()

    def f(node):
        if node["t"] == "Note" and len(node["c"]) > 1:
            return {"t": "Note", "c": node["c"][:1]}
        return node

    def ids(value):
        # Document order: identifiers are looked at before what they hold.
        if isinstance(value, list):
            if len(value) == 3 and isinstance(value[0], str) and isinstance(value[1], list) \
                    and all(isinstance(c, str) for c in value[1]):
                if value[0] in seen:
                    value[0] = ""
                elif value[0]:
                    seen.add(value[0])
            for v in value:
                ids(v)
        elif isinstance(value, dict):
            for v in value.values():
                ids(v)

    out = docgen.walk(blocks, f)
    ids(out)
    return out


class _Text(html.parser.HTMLParser):
    """The words of an HTML page's body, leaving out what `skip` names: an
    element (tag, attributes) whose content is no text of the document."""

    VOID = {"br", "hr", "img", "col", "input", "meta", "link", "wbr", "source"}
    # Elements that end a word: the rest (links, emphasis, spans) may stand
    # inside one.
    BLOCK = {"p", "div", "li", "td", "th", "tr", "dt", "dd", "pre", "blockquote", "table",
             "caption", "figcaption", "figure", "ul", "ol", "dl", "h1", "h2", "h3", "h4", "h5",
             "h6", "section", "br", "hr", "body"}

    def __init__(self, skip):
        super().__init__(convert_charrefs=True)
        self.skip, self.stack, self.parts = skip, [], []

    def handle_starttag(self, tag, attrs):
        if tag in self.BLOCK:
            self.parts.append(" ")
        if tag in self.VOID:
            return
        hidden = bool(self.stack and self.stack[-1]) or self.skip(tag, dict(attrs))
        self.stack.append(hidden)

    def handle_endtag(self, tag):
        if tag in self.BLOCK:
            self.parts.append(" ")
        if tag not in self.VOID and self.stack:
            self.stack.pop()

    def handle_data(self, data):
        if not (self.stack and self.stack[-1]):
            # Formulas are compared by the words around them: the pages place
            # display formulas differently (in a title the processor writes
            # them in-line).  Both pages write a formula inside one run of
            # text, so a "\" ending one run never pairs with a "[" of the next.
            self.parts.append(re.sub(r"\\\(.*?\\\)|\\\[.*?\\\]", " ", data, flags=re.S))


def html_words(page, skip):
    parser = _Text(skip)
    parser.feed(page)
    parser.close()
    text = "".join(parser.parts)
    return "".join(c if c.isalnum() else " " for c in text).split()


def words_and_notes(page, skip, notes_start, note):
    """The words of a page outside its notes, in order, and each note's words, sorted."""
    text, _, notes = page.partition(notes_start)
    return (html_words(text, skip),
            sorted(tuple(html_words(n, skip)) for n in re.findall(note, notes, re.S)))


def processor_skips(tag, attrs):
    cls = attrs.get("class", "")
    return (tag in ("head", "script", "style") or attrs.get("id") in ("footer", "header")
            or (tag == "td" and cls == "icon")  # an admonition's label
            or (tag == "sup" and "footnote" in cls)
            or (tag == "a" and attrs.get("href", "").startswith("#_footnoteref")))


def our_skips(tag, attrs):
    cls = attrs.get("class", "")
    return tag in ("script", "style") or "footnote-ref" in cls or "footnote-back" in cls


@needs_asciidoctor
def test_generated_documents_render_with_the_words_of_our_html(tmp_path):
    docs = [docgen.doc_json(normalised(json.loads(d)["blocks"]))
            for d in docgen.sample(docgen.documents(GENERATED), 30)]
    texts = [convert("json", "asciidoc", d) for d in docs]
    results = render_all({"texts": texts,
                          "attributes": {"table-caption": None, "figure-caption": None}})
    for d, text, result in zip(docs, texts, results):
        assert not result["html5"], (result["html5"], text)
        ours = words_and_notes(convert("json", "html5", d), our_skips, '<section id="footnotes"',
                               r'<li id="fn\d+">(.*?)</li>')
        theirs = words_and_notes(result["html"], processor_skips, '<div id="footnotes">',
                                 r'<div class="footnote" id="_footnotedef_\d+">(.*?)\n</div>')
        assert theirs == ours, (text, d)


# (format, text, anchor written): anchors the processor accepts, and links
# that follow them.
ANCHORS = [
    ("gfm", "# 996 Title\n\n## Sub\n\n[up](#996-title)\n", "[[_996-title]]"),
    ("gfm", "# 996 Title\n\n## Sub\n\n[up](#996-title)\n", "link:#_996-title[up]"),
    # A variation selector is a mark, which an anchor may hold.
    ("gfm", "## Sponsors :heart:\n\ntext\n", "[[sponsors-\ufe0f]]"),
    ("markdown", "# Title {#1.x}\n\n## Sub {#a/b}\n\n[t](#a/b)\n", "[[_1.x]]"),
    ("markdown", "# Title {#1.x}\n\n## Sub {#a/b}\n\n[t](#a/b)\n", "link:#a_b[t]"),
]


@pytest.mark.parametrize("source,text,anchor", ANCHORS)
def test_anchors_the_processor_accepts(source, text, anchor):
    assert anchor in convert(source, "asciidoc", text, standalone=True)


@needs_asciidoctor
def test_anchored_documents_render_without_warnings():
    texts = [convert(source, "asciidoc", text, standalone=True) for source, text, _ in ANCHORS]
    for (_, _, anchor), text, result in zip(ANCHORS, texts, render_all(texts)):
        for backend in ("html5", "docbook5"):
            assert result[backend] == [], (backend, text)
        # The anchor names the heading, not text of a paragraph.
        if anchor.startswith("[["):
            assert 'id="' + anchor[2:-2] + '"' in result["html"], text
