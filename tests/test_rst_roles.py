"""The reStructuredText reader's interpreted text and roles, and the
directives that build their own blocks (code, math, raw, admonitions,
topics, quotes, containers, "class", "role", "line-block"), and the citation
list, as tables of (input, expected)."""

import json
import time

import pytest

from _ffi_wrapper import convert
from rst_json import A0, SP, blocks, s, w


def para(*inl):
    return {"t": "Para", "c": list(inl)}


def attr(ident="", classes=(), attrs=()):
    return [ident, list(classes), [list(a) for a in attrs]]


def span(classes, *inl):
    return {"t": "Span", "c": [attr(classes=classes), list(inl)]}


def code(text, a=A0):
    return {"t": "Code", "c": [a, text]}


def div(classes, content, ident="", attrs=()):
    return {"t": "Div", "c": [attr(ident, classes, attrs), content]}


def title(name):
    return div(["title"], [para(s(name))])


def tag(t, c):
    return {"t": t, "c": c}


def classes_in(node, out):
    if isinstance(node, dict):
        if node.get("t") in ("Div", "Span", "Code", "CodeBlock"):
            out.extend(node["c"][0][1])
        for v in node.values():
            classes_in(v, out)
    elif isinstance(node, list):
        for v in node:
            classes_in(v, out)
    return out


def read(text):
    out = blocks(text)
    # The pending-class marker never reaches a document.
    assert not any(c.startswith("\0") for c in classes_in(out, []))
    return out


def inline(text):
    out = read(text)
    assert len(out) >= 1 and out[-1]["t"] == "Para", out
    return out[-1]["c"]


ROLES = [
    # The standard roles, prefix and suffix.
    (":emphasis:`x`", [tag("Emph", [s("x")])]),
    ("`x`:emphasis:", [tag("Emph", [s("x")])]),
    (":strong:`a b`", [tag("Strong", w("a b"))]),
    (":sub:`2`", [tag("Subscript", [s("2")])]),
    ("`2`:subscript:", [tag("Subscript", [s("2")])]),
    (":sup:`2`", [tag("Superscript", [s("2")])]),
    (":superscript:`2`", [tag("Superscript", [s("2")])]),
    # A backslash escapes the character after it, as in docutils.
    (":literal:`a \\b`", [code("a b")]),
    (":literal:`a\\`b\\\\`", [code("a`b\\")]),
    (":code:`x`", [code("x")]),
    (":math:`\\alpha`", [tag("Math", [{"t": "InlineMath"}, "\\alpha"])]),
    ("`\\alpha`:math:", [tag("Math", [{"t": "InlineMath"}, "\\alpha"])]),
    (":raw:`<b>`", [tag("RawInline", ["", "<b>"])]),
    (":t:`x`", [span(["title-ref"], s("x"))]),
    (":title:`x`", [span(["title-ref"], s("x"))]),
    (":title-reference:`*x*`", [span(["title-ref"], tag("Emph", [s("x")]))]),
    ("`x`", [span(["title-ref"], s("x"))]),
    (":unknown:`x`", [code("x", attr(classes=["interpreted-text"], attrs=[("role", "unknown")]))]),
    (":Emphasis:`x`", [code("x", attr(classes=["interpreted-text"], attrs=[("role", "Emphasis")]))]),
    # Role names: alphanumerics and "+-._"; a blank is none.
    (":a+b-c.d_e:`x`", [code("x", attr(classes=["interpreted-text"], attrs=[("role", "a+b-c.d_e")]))]),
    (":a b:`x`", [s(":a"), SP, s("b:"), span(["title-ref"], s("x"))]),
    # Quotes around interpreted text: only what follows the start-string
    # is compared with what comes before it.
    ("'`x`:emphasis:'", [s("'"), tag("Emph", [s("x")]), s("'")]),
    ("'`x`:emphasis:.", [s("'"), tag("Emph", [s("x")]), s(".")]),
    ("'`x`'", [s("'"), span(["title-ref"], s("x")), s("'")]),
    ("'`'", [s("'`'")]),
]


@pytest.mark.parametrize("text,expected", ROLES)
def test_standard_roles(text, expected):
    assert inline(text) == expected


CUSTOM = [
    (".. role:: custom\n\n:custom:`x`", [span(["custom"], s("x"))]),
    (".. role:: custom(emphasis)\n   :class: c\n\n:custom:`x`", [tag("Emph", [s("x")])]),
    (".. role:: c2(code)\n   :language: py\n   :language: rb\n\n:c2:`x`", [code("x", attr(classes=["c2", "py"]))]),
    (".. role:: r(raw)\n   :format:\n   :format: html\n\n:r:`<b>`", [tag("RawInline", ["", "<b>"])]),
    (".. role:: r(raw)\n   :format: html\n\n:r:`<b>`", [tag("RawInline", ["html", "<b>"])]),
    (".. role:: t2(title)\n   :class: k\n\n:t2:`x`", [span(["k", "title-ref"], s("x"))]),
    # Chains take the first format and language; cycles end in a Span.
    (".. role:: a(b)\n   :class: ca\n.. role:: b(code)\n   :language: l\n.. role:: c(a)\n\n:c:`x`",
     [code("x", attr(classes=["c", "ca", "b", "l"]))]),
    (".. role:: a(b)\n.. role:: b(a)\n   :class: cb\n\n:a:`x`", [span(["a", "cb"], s("x"))]),
    # Declared twice: the second wins; used before its declaration: unknown.
    (".. role:: d(strong)\n.. role:: d(emphasis)\n\n:d:`x`", [tag("Emph", [s("x")])]),
    (":late:`x`\n\n.. role:: late(emphasis)\n",
     [code("x", attr(classes=["interpreted-text"], attrs=[("role", "late")]))]),
    # A role without a name declares nothing.
    (".. role:: (emphasis)\n\n:emphasis:`x`", [tag("Emph", [s("x")])]),
    # The default role in document order.
    ("`a`\n\n.. default-role:: emphasis\n\n`b`", [tag("Emph", [s("b")])]),
    (".. default-role:: emphasis\n\n.. default-role::\n\n`b`", [span(["title-ref"], s("b"))]),
]


@pytest.mark.parametrize("text,expected", CUSTOM)
def test_custom_and_default_roles(text, expected):
    assert inline(text) == expected


def test_default_role_and_roles_stay_in_their_file(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "inc.rst").write_text(".. default-role:: emphasis\n.. role:: mine(strong)\n\n`in`\n\n.. class:: gone\n")
    out = read(".. include:: inc.rst\n\n`out` :mine:`x`\n")
    assert out[0] == para(tag("Emph", [s("in")]))
    assert out[1] == para(span(["title-ref"], s("out")), SP,
                          code("x", attr(classes=["interpreted-text"], attrs=[("role", "mine")])))


def test_role_chains_are_charged_to_the_expansion_budget():
    # A long chain used many times would collect chain × uses classes.
    n = 20_000
    chain = "".join(f".. role:: r{k + 1}(r{k})\n" for k in range(n)) + ".. role:: r0\n\n"
    start = time.perf_counter()
    with pytest.raises(RuntimeError, match="expansion passed"):
        convert("rst", "json", chain + (":r" + str(n) + ":`x` ") * 2_000)
    assert time.perf_counter() - start < 30
    # A short chain used often reads whole.
    out = convert("rst", "json", ".. role:: b(a)\n.. role:: a\n\n" + ":b:`x` " * 1_000)
    assert out.count('["b","a"]') == 1_000


DIRECTIVES = [
    # Code: the language as one class, "number-lines" with and without a value.
    (".. code:: sql\n   :number-lines: 10\n   :class: k\n   :name: n\n   :other: v\n\n   select 1\n\n\n",
     [tag("CodeBlock", [attr("n", ["sql", "numberLines", "k"], [("startFrom", "10"), ("other", "v")]), "select 1"])]),
    (".. code-block:: two words\n   :number-lines:\n   :number-lines:\n\n     x\n   y\n",
     [tag("CodeBlock", [attr(classes=["two words", "numberLines", "numberLines"]), "  x\ny"])]),
    (".. sourcecode::\n", [tag("CodeBlock", [A0, ""])]),
    # Math pieces, and the Span options add.
    (".. math:: E = mc^2\n\n   a\n   b\n\n   c\n",
     [para(*[tag("Math", [{"t": "DisplayMath"}, t]) for t in ("E = mc^2", "a\nb", "c")])]),
    (".. math:: x\n   :class: eq\n", [para(span(["eq"], tag("Math", [{"t": "DisplayMath"}, "x"])))]),
    (".. math::\n", [para()]),
    # Raw keeps its format's case and its text.
    (".. raw:: HTML\n\n   <b>\n\n   x\n", [tag("RawBlock", ["HTML", "<b>\n\nx"])]),
    # The nine admonitions: a title, the first line as content, options.
    (".. note:: first\n   more\n", [div(["note"], [title("Note"), para(*w("first"), {"t": "SoftBreak"}, s("more"))])]),
    (".. warning::\n   :class: x\n   :name: w\n\n   body\n", [div(["warning", "x"], [title("Warning"), para(s("body"))], ident="w")]),
    (".. warning:: text\n   :class: x\n",
     [div(["warning", "x"], [title("Warning"), para(s("text"), {"t": "SoftBreak"}, s(":class:"), SP, s("x"))])]),
    (".. attention:: a", [div(["attention"], [title("Attention"), para(s("a"))])]),
    (".. caution:: a", [div(["caution"], [title("Caution"), para(s("a"))])]),
    (".. danger:: a", [div(["danger"], [title("Danger"), para(s("a"))])]),
    (".. error:: a", [div(["error"], [title("Error"), para(s("a"))])]),
    (".. hint:: a", [div(["hint"], [title("Hint"), para(s("a"))])]),
    (".. important:: a", [div(["important"], [title("Important"), para(s("a"))])]),
    (".. tip:: a", [div(["tip"], [title("Tip"), para(s("a"))])]),
    # Titles of "admonition", "topic", "sidebar"; "rubric".
    (".. admonition:: Be careful\n   :class: ignored\n\n   text\n", [div(["admonition"], [para(*w("Be careful")), para(s("text"))])]),
    (".. sidebar:: Facts\n   :subtitle: More\n\n   text\n",
     [div(["sidebar"], [para(tag("Strong", w("Facts: More"))), para(s("text"))], attrs=[("subtitle", "More")])]),
    (".. topic:: Facts\n   :subtitle: More\n\n   text\n",
     [div(["topic"], [para(tag("Strong", [s("Facts")])), para(s("text"))], attrs=[("subtitle", "More")])]),
    (".. topic::\n\n   text\n", [div(["topic"], [para(s("text"))])]),
    (".. rubric:: A *b*\n", [para(tag("Strong", [s("A"), SP, tag("Emph", [s("b")])]))]),
    (".. rubric::\n", [para(tag("Strong", []))]),
    # The quote family and "compound" keep the text of their first line.
    (".. epigraph:: First line\n\n   Second\n", [tag("BlockQuote", [para(*w("First line")), para(s("Second"))])]),
    (".. highlights::\n\n   h\n", [tag("BlockQuote", [para(s("h"))])]),
    (".. pull-quote:: p\n", [tag("BlockQuote", [para(s("p"))])]),
    (".. compound:: one\n\n   two\n", [para(s("one")), para(s("two"))]),
    (".. container:: x y\n\n   c\n", [div(["container", "x", "y"], [para(s("c"))])]),
    # "line-block": the first line too, indentation kept as no-break
    # spaces (docutils nests the line), inner blank lines.
    (".. line-block:: first\n      indented\n\n   last\n\n\n",
     [tag("LineBlock", [[s("first")], [s("\u00a0\u00a0\u00a0indented")], [], [s("last")]])]),
    # "class" with content, and as a marker for the next construct.
    (".. class:: a b\n\n   c\n", [div(["a", "b"], [para(s("c"))])]),
    (".. class:: a b\n\nnext\n\nafter\n", [div(["a", "b"], [para(s("next"))]), para(s("after"))]),
    (".. class:: a\n.. class:: b\n\nnext\n", [div(["a", "b"], [para(s("next"))])]),
    ("x\n\n.. class:: a\n", [para(s("x"))]),
    ("- item\n\n  .. class:: a\n\n- next\n", [tag("BulletList", [[{"t": "Plain", "c": [s("item")]}],
                                                                [{"t": "Plain", "c": [s("next")]}]])]),
    # A target before a marker waits for the construct after it.
    (".. _t:\n.. class:: a\n\nnext\n", [div([], [div(["a"], [para(s("next"))])], ident="t")]),
]


@pytest.mark.parametrize("text,expected", DIRECTIVES)
def test_directives(text, expected):
    assert read(text) == expected


def test_citations_end_the_document():
    out = read("[b]_ and [a]_\n\n.. [b] Bee.\n.. [a] Ay.\n.. [b] Again.\n")
    assert out[0] == para(tag("Link", [attr(classes=["citation"]), [s("[b]")], ["#b", ""]]), SP, s("and"), SP,
                          tag("Link", [attr(classes=["citation"]), [s("[a]")], ["#a", ""]]))

    def item(label, text):
        return [[{"t": "Span", "c": [attr(label, ["citation-label"]), [s(label)]]}], [[para(s(text))]]]

    assert out[1] == div([], [tag("DefinitionList", [item("b", "Bee."), item("a", "Ay."), item("b", "Again.")])],
                         ident="citations")
    assert read("no citations") == [para(*w("no citations"))]


def test_included_file_ends_with_its_own_citations(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "inc.rst").write_text("inner\n\n.. [c] Cited.\n")
    out = read(".. include:: inc.rst\n\nouter\n")
    assert [b["t"] for b in out] == ["Para", "Div", "Para"]
    assert out[1]["c"][0][0] == "citations"


def test_many_class_markers_in_a_row():
    n = 100_000
    start = time.perf_counter()
    out = json.loads(convert("rst", "json", ".. class:: c\n" * n + "\nnext\n"))["blocks"]
    assert time.perf_counter() - start < 20
    assert out[0]["c"][0][1] == ["c"] * n
