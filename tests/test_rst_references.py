"""The reStructuredText reader's references, targets, footnotes and
substitutions, as tables of (input, expected blocks)."""

import pytest

from _ffi_wrapper import convert
from rst_json import A0, SP, blocks, s, w


def link(content, url):
    return {"t": "Link", "c": [A0, content if isinstance(content, list) else w(content), [url, ""]]}


def span(text):
    return {"t": "Span", "c": [A0, w(text)]}


def para(*inl):
    return {"t": "Para", "c": list(inl)}


def div(cls, content, ident="", attrs=()):
    return {"t": "Div", "c": [[ident, cls if isinstance(cls, list) else [cls], [list(a) for a in attrs]], content]}


def note(*bs):
    return {"t": "Note", "c": list(bs)}


def destinations(node, out):
    if isinstance(node, dict):
        if node.get("t") in ("Link", "Image"):
            out.append(node["c"][2][0])
        for v in node.values():
            destinations(v, out)
    elif isinstance(node, list):
        for v in node:
            destinations(v, out)
    return out


REFERENCES = [
    # Simple references, resolved at the end, also to a later title.
    ("See Title_.\n\nTitle\n=====\n",
     [para(s("See"), SP, link("Title", "#title"), s(".")),
      {"t": "Header", "c": [1, ["title", [], []], w("Title")]}]),
    # A reference to a name nothing defines is its text, not a link.
    ("a undefined_ b", [para(s("a"), SP, span("undefined"), SP, s("b"))]),
    ("two_words_ x", [para(span("two_words"), SP, s("x"))]),
    ("*x_ y", [para(s("*x_"), SP, s("y"))]),
    ("'x'_ y", [para(s("'x'_"), SP, s("y"))]),
    ("go_ there\n\n.. _go: http://a\n   b\n", [para(link("go", "http://ab"), SP, s("there"))]),
    ("go_\n\n.. _go: http://a b\n", [para(link("go", "http://a%20b"))]),
    ("go_\n\n.. _go: http://a<b>\n", [para(link("go", "http://a%3Cb%3E"))]),
    # Anonymous references take the anonymous targets in order.
    ("a__ b__\n\n__ http://one\n", [para(link("a", "http://one"), SP, span("b"))]),
    ("`a b`__\n\n.. __: http://x\n   /y\n", [para(link("a b", "http://x/y"))]),
    # Phrase references, embedded URIs registered as targets.
    ("`Py <http://py.org>`_ then Py_", [para(link("Py", "http://py.org"), SP, s("then"), SP,
                                              link("Py", "http://py.org"))]),
    ("`x <other_>`_\n\n.. _other: http://o\n", [para(link("x", "http://o"))]),
    ("`x <http://u>`__ x_", [para(link("x", "http://u"), SP, span("x"))]),
    # Indirect targets, chains and cycles.
    ("x a_\n\n.. _a: b_\n.. _b: `c`_\n.. _c: http://c\n", [para(s("x"), SP, link("a", "http://c"))]),
    ("x a_\n\n.. _a: b_\n.. _b: a_\n", [para(s("x"), SP, span("a"))]),
    ("x a_\n\n.. _a: unknown_\n", [para(s("x"), SP, span("a"))]),
    # Standalone links.
    ("(http://x.org/a) http://x.org/b. http://x.org/[a] foo://x",
     [para(s("("), link("http://x.org/a", "http://x.org/a"), s(")"), SP,
           link("http://x.org/b", "http://x.org/b"), s("."), SP,
           link([s("http://x.org/[a]")], "http://x.org/%5Ba%5D"), SP, s("foo://x"))]),
    ("http://x.org/a(b)). http://x.org/&amp;", [para(link("http://x.org/a(b)", "http://x.org/a(b)"), s(")."), SP,
                                                link("http://x.org/", "http://x.org/"), s("&amp;"))]),
    ("mail me@x.org. or me@nodot", [para(s("mail"), SP, link("me@x.org", "mailto:me@x.org"), s("."), SP,
                                         s("or"), SP, s("me@nodot"))]),
    # Inline internal targets.
    ("_`inline target` x", [para({"t": "Span", "c": [["inline-target", [], []], w("inline target")]}, SP, s("x"))]),
]


@pytest.mark.parametrize("text,expected", REFERENCES)
def test_references(text, expected):
    out = blocks(text)
    assert out == expected
    assert not any(d.startswith("\0") for d in destinations(out, []))


TARGETS = [
    (".. _inner:\n\npara\n\n.. _t1:\n.. _t2:\n\nTitle\n=====\n",
     [{"t": "Div", "c": [["inner", [], []], [para(s("para"))]]},
      {"t": "Header", "c": [1, ["t2", [], []], [s("Title"), {"t": "Span", "c": [["t1", [], []], []]}]]}]),
    (".. _a:\n.. _b:\n\n- x", [{"t": "Div", "c": [["a", [], []], [{"t": "Div", "c": [["b", [], []], [
        {"t": "BulletList", "c": [[{"t": "Plain", "c": [s("x")]}]]}]]}]]}]),
    ("x\n\n.. _end:\n", [para(s("x"))]),
    ("see end_\n\n.. _end:\n", [para(s("see"), SP, link("end", "#end"))]),
]


@pytest.mark.parametrize("text,expected", TARGETS)
def test_targets_attach_to_the_next_block(text, expected):
    assert blocks(text) == expected


FOOTNOTES = [
    ("see [1]_ and [#]_ [#]_\n\n.. [1] one\n.. [#] auto\n",
     [para(s("see"), note(para(s("one"))), SP, s("and"), note(para(s("auto"))), SP, s("[#]_"))]),
    ("a [*]_ [#x]_\n\n.. [*] star\n.. [#x] named\n",
     [para(s("a"), note(para(s("star"))), note(para(s("named"))))]),
    # A footnote referred to from inside its own body, directly or through
    # another, is not expanded again: the reference links to the note being
    # made, by the number notes get in the order of their references.
    ("self [1]_\n\n.. [1] again [1]_\n", [para(s("self"), note(para(s("again"), link("[1]", "#fn1"))))]),
    ("Text [1]_.\n\n.. [1] A [2]_.\n.. [2] B [1]_.\n",
     [para(s("Text"), note(para(s("A"), note(para(s("B"), link("[1]", "#fn1"), s("."))), s("."))), s("."))]),
    # A second reference is a note of its own; the cycle in its copy links to it.
    ("x [1]_ y [1]_\n\n.. [1] n [2]_\n.. [2] m [1]_ [2]_\n",
     [para(s("x"), note(para(s("n"), note(para(s("m"), link("[1]", "#fn1"), link("[2]", "#fn2"))))), SP,
           s("y"), note(para(s("n"), note(para(s("m"), link("[3]", "#fn3"), link("[4]", "#fn4"))))))]),
    # Labelled auto-numbered footnotes are numbered in reference order too.
    ("a [#b]_\n\n.. [#a] one [#b]_\n.. [#b] two [#a]_\n",
     [para(s("a"), note(para(s("two"), note(para(s("one"), link("[1]", "#fn1"))))))]),
    # Footnotes inside a directive body are collected like top-level ones.
    ("x [1]_\n\n.. note::\n\n   .. [1] hidden\n",
     [para(s("x"), note(para(s("hidden")))), div("note", [div("title", [para(s("Note"))])])]),
]


@pytest.mark.parametrize("text,expected", FOOTNOTES)
def test_footnotes(text, expected):
    assert blocks(text) == expected


def marker(name):
    return link([s("|" + name + "|")], "##SUBST##|" + name + "|")


SUBSTITUTIONS = [
    ("|a|\n\n.. |a| replace:: word\n", [para(s("word"))]),
    ("|a|\n\n.. |a| replace:: *emph*\n", [para({"t": "Emph", "c": [s("word")]})] and
     [para({"t": "Emph", "c": [s("emph")]})]),
    ("x |a|\n\n.. |a| replace:: two words\n   not this\n", [para(s("x"), SP, {"t": "Span", "c": [A0, w("two words")]})]),
    # A paragraph of one plain span is the span's content.
    ("|a|\n\n.. |a| replace:: two words\n", [para(*w("two words"))]),
    ("|A  b|_\n\n.. |a b| replace:: x\n.. _a b: http://t\n", [para(link([s("x")], "http://t"))]),
    ("|c|_", [para(marker("c"))]),
    ("|r|\n\n.. |r| replace:: x |r|\n", [para(s("x"), SP, marker("r"))]),
    ("||", [para(marker(""))]),
    ("| x|", [{"t": "LineBlock", "c": [[s("x|")]]}]),
    ("a | b", [para(*w("a | b"))]),
    ("|u|\n\n.. |u| unicode:: U+2014 x41 xyz &#x42; .. a comment\n",
     [para(s("\u2014"), SP, s("A"), SP, s("xyz"), SP, s("B"))]),
    ("x |o|\n\n.. |o| other:: x\n", [para(s("x"), SP, {"t": "Span", "c": [A0, []]})]),
]


@pytest.mark.parametrize("text,expected", SUBSTITUTIONS)
def test_substitutions(text, expected):
    assert blocks(text) == expected


def test_hostile_references_read():
    chain = "".join(f".. _n{k}: n{k + 1}_\n" for k in range(100_000)) + ".. _n100000: http://end\n"
    out = convert("rst", "json", "\n".join(["n0_ " * 100_000, "", chain]))
    assert out.count("http://end") == 100_000
    out = convert("rst", "json", "x__ " * 100_000)
    assert out.count('"t":"Span"') == 100_000
    out = blocks("http://x.org/a" + ")" * 1_000_000)
    assert out[0]["c"][0] == link("http://x.org/a", "http://x.org/a")
    out = convert("rst", "json", "|x| " * 250_000 + "\n\n.. |x| replace:: y\n")
    assert out.count('"c":"y"') == 250_000


def test_footnote_doubling_is_bounded():
    # Each footnote refers twice to the next: the expansions are charged to
    # a budget proportional to the input, and past it the read fails.
    limit = "footnote and substitution expansion passed 16 bytes per input byte plus 1 MiB"
    defs = "".join(f".. [{k}] [{k + 1}]_ [{k + 1}]_\n" for k in range(1, 60))
    with pytest.raises(RuntimeError, match=limit):
        convert("rst", "json", "[1]_\n\n" + defs)
    subs = "".join(f".. |s{k}| replace:: |s{k + 1}| |s{k + 1}|\n" for k in range(60))
    with pytest.raises(RuntimeError, match=limit):
        convert("rst", "json", "|s0|\n\n" + subs)
    # Eight levels of doubling stay well within it and read whole.
    subs = "".join(f".. |s{k}| replace:: |s{k + 1}| |s{k + 1}|\n" for k in range(8))
    out = convert("rst", "json", "|s0|\n\n" + subs)
    assert out.count('"c":"|s8|"') == 256


def test_date_substitution_is_today_in_utc():
    import datetime

    before = datetime.datetime.now(datetime.timezone.utc)
    out = blocks("x |d| |y|\n\n.. |d| date::\n.. |y| date:: %Y %%q\n")
    after = datetime.datetime.now(datetime.timezone.utc)
    days = {before.strftime("%Y-%m-%d"), after.strftime("%Y-%m-%d")}
    inl = out[0]["c"]
    assert inl[2]["c"] in days
    years = {before.strftime("%Y"), after.strftime("%Y")}
    assert inl[4] == {"t": "Span", "c": [A0, [s(inl[4]["c"][1][0]["c"]), SP, s("%q")]]}
    assert inl[4]["c"][1][0]["c"] in years


DIRECTIVES = [
    # Directives without their own builder are generic containers, their name as class.
    (".. contents:: Table of  Contents\n   :depth: 2\n", [div("contents", [para(*w("Table of Contents"))], attrs=[("depth", "2")])]),
    (".. sectnum::", [div("sectnum", [])]),
    (".. NOTE:: first\n\n   second", [div("note", [div("title", [para(s("Note"))]), para(s("first")), para(s("second"))])]),
    (".. x::\n   :class: a  b\n   :Class: c\n   :name: n1\n   :name: n2\n   content\n",
     [div(["x", "a", "b"], [para(s("content"))], ident="n2", attrs=[("Class", "c")])]),
    (".. x:: :class: y\n", [div(["x", "y"], [])]),
    (".. parsed-literal::\n\n   *text*", [div("parsed-literal", [para({"t": "Emph", "c": [s("text")]})])]),
    (".. unknown:: arg\n", [div("unknown", [para(s("arg"))])]),
]


@pytest.mark.parametrize("text,expected", DIRECTIVES)
def test_directives(text, expected):
    assert blocks(text) == expected


def test_default_role_directive_is_read():
    # Interpreted text is not read yet; the directive itself produces nothing.
    assert blocks(".. default-role:: math\n\nx") == [para(s("x"))]


# (text, where its first reference leads), the same as in docutils' tree:
# an inline target's identifier, a chained target's URI, a name behind an
# escaped bracket.
DESTINATIONS = [
    ("See xelatex_.\n\nThe _`xelatex` writer.\n", "#xelatex"),
    ("See `the XeTeX writer`_.\n\nThe _`the XeTeX writer` here.\n", "#the-xetex-writer"),
    ("See latex2e_.\n\n.. _latex2e:\n.. _Generating LaTeX: latex.html\n", "latex.html"),
    ("See a_.\n\n.. _a:\n.. _b:\n.. _c: http://c\n", "http://c"),
    ("See `\\<pending>`_ x.\n\n.. _`<pending>`: doctree.html\n", "doctree.html"),
    ("See `this`__.\n\n__\n.. _later: http://l\n", "http://l"),
    ("Text [#]_.\n\n.. [#] See `x`__.\n\n   __ http://x\n", "http://x"),
]


def first_reference(node):
    from docutils import nodes
    for ref in node.findall(nodes.reference):
        if "refuri" in ref:
            return ref["refuri"]
        if "refid" in ref:
            return "#" + ref["refid"]
    return None


@pytest.mark.parametrize("text,expected", DESTINATIONS)
def test_references_lead_where_docutils_leads(text, expected):
    core = pytest.importorskip("docutils.core")
    assert destinations(blocks(text), [])[0] == expected
    tree = core.publish_doctree(text, settings_overrides={"report_level": 5})
    assert first_reference(tree) == expected


# Definitions are not read inside literal blocks: the reference stays text,
# no citation list is made.
@pytest.mark.parametrize("text,first", [
    ("Use |x| here.\n\nExample::\n\n    .. |x| replace:: SECRET\n", "<p>Use |x| here.</p>"),
    ("Example::\n\n    .. [CIT] A citation.\n", "<p>Example:</p>"),
    ("- item::\n\n      .. _go: http://hidden\n\n  go_\n", "<p>go</p>"),
])
def test_literal_blocks_hold_no_definitions(text, first):
    html = convert("rst", "html5", text)
    assert first in html.replace('<a href="##SUBST##|x|">|x|</a>', "|x|").replace("<span>go</span>", "go")
    assert 'class="citation' not in html and 'id="citations' not in html and "http://hidden</a>" not in html


def note_list(html):
    """The footnotes of an HTML page: (identifier, text) in order."""
    import re
    items = re.findall(r'<li id="(fn\d+)">(.*?)</li>', html, re.S)
    return [(i, re.sub(r"<[^>]+>|↩︎", "", t).replace("\n", " ").strip()) for i, t in items]


# (format, text, the notes shown): a note referenced inside a note is a note
# of its own, and every note is listed once with its own text.
NOTES = [
    ("rst", "Text [1]_ and [2]_.\n\n.. [1] First, see [3]_.\n.. [2] Second.\n.. [3] Third.\n",
     [("fn1", "First, see2."), ("fn2", "Third."), ("fn3", "Second.")]),
    ("rst", "A [#]_ B [#]_.\n\n.. [#] One [*]_.\n.. [#] Two.\n.. [*] Three.\n",
     [("fn1", "One2."), ("fn2", "Three."), ("fn3", "Two.")]),
    # A reference back to a note being expanded is a link to it.
    ("rst", "Text [1]_.\n\n.. [1] A [2]_.\n.. [2] B [1]_.\n", [("fn1", "A2."), ("fn2", "B[1].")]),
    # In Markdown a reference back to the open note is a link to its number.
    ("markdown", "A[^1].\n\n[^1]: See[^2].\n\n[^2]: Back[^1].\n", [("fn1", "See2."), ("fn2", "Back[1].")]),
]


@pytest.mark.parametrize("source,text,notes", NOTES)
def test_notes_inside_notes_are_notes_of_their_own(source, text, notes):
    html = convert(source, "html5", text)
    shown = note_list(html)
    assert len({i for i, _ in shown}) == len(shown)
    assert sorted(t for _, t in shown) == sorted(t for _, t in notes)
    assert shown[0] == notes[0]
