"""Typst templates applied with `#show: f.with(...)`, the parameters they
bind and the code they are written in, judged by the Typst compiler's text:
the body reaches the template, and a template that cannot be applied leaves
the body as it is."""
import json

import pytest

from _ffi_wrapper import convert
from test_typst_compiler import compiled_words, plain, text_compiler, typst  # noqa: F401 (fixture, skip)

TEMPLATE_LIB = """// A template: the title, the authors, then the body.
#let article(
  // The title, shown first.
  title: [Untitled],
  // Authors, each a dictionary with a name (and, optional, an email).
  authors: (),
  abstract: none,
  body,
) = {
  set document(title: title)
  set text(
    size: 10pt,
    lang: "en",
  )
  show heading: it => {
    set text(weight: 400)
    block(strong(it.body))
  }
  block(title)
  for a in authors [
    #a.name
  ]
  if abstract != none {
    block[Abstract: #abstract]
  }
  else {
    block[No abstract]
  }
  body
}
"""

APPLIED = [
    # Defined in the document; the body is the rest of it.
    ("#let tpl(title: [T], body) = body\n#show: tpl.with(title: [Hello])\nBody text.\n", "Body text."),
    ("#let tpl(title: [T], body) = [#title\n\n#body]\n#show: tpl.with(title: [Hello])\nBody text.\n",
     "Hello Body text."),
    # The usual signature: named parameters with defaults, then the body,
    # with comments between the parameters and set rules over several lines.
    (TEMPLATE_LIB + "#show: article.with(title: [On Things], authors: ((name: \"Ann Lee\"),),"
     " abstract: [Short.])\n= Start\nWords of the body.\n",
     "On Things Ann Lee Abstract: Short. Start Words of the body."),
    (TEMPLATE_LIB + "#show: article.with(title: [Plain])\nOnly the body.\n", "Plain No abstract Only the body."),
    # A positional argument fills the parameter without a default.
    ("#let f(a: 1, body) = body\n#f[Body words]\n", "Body words"),
    ("#let f(a: 1, b, c: 2) = [#a #b #c]\n#f(5)\n", "1 5 2"),
    # A show rule without a function, then one that calls a built-in.
    ("#show: body => [Before #body]\nText.\n", "Before Text."),
    ("#show: emph\nText.\n", "Text."),
]

CODE = [
    # Expressions continue over lines inside brackets.
    ("#let f(x) = (\n x)\n#f(3)\n", "3"),
    ("#let f(x) = text(\n  x,\n)\n#f[hi]\n", "hi"),
    ("#let f(x) = box(\n  x\n)\nA #f[b] c\n", "A b c"),
    # `else` on the next line of a code block belongs to its `if`; in
    # markup the line ends the conditional.
    ("#let f(x) = {\n  if x == 1 {\n    [one]\n  }\n  else {\n    [other]\n  }\n}\n#f(1) #f(2)\n", "one other"),
    ("#if true [yes]\nelse\n", "yes else"),
    # A line that begins with a method goes on with the expression before it.
    ('#{\n  "a-b"\n    .split("-")\n    .join(" and ")\n}\n', "a and b"),
    # A show rule in a code block applies to the statements after it.
    ("#let f(body) = {\n  show heading: it => [H: #it.body]\n  body\n}\n#f[= Top\nText]\n", "H: Top Text"),
    ('#{\n  [a]\n  show "b": "c"\n  [b]\n}\n', "ac"),
    # Keys of a dictionary and substrings of a string are in them.
    ('#let a = (name: "x", dept: [D])\n#if "dept" in a [in #a.dept] #if "b" in "abc" [sub]\n', "in D sub"),
    # A method given its content argument in brackets.
    ('#let terms = ("One", "Two")\nTerms: #terms.join[, ].\n', "Terms: One, Two."),
    # The document's title shown where `title()` stands.
    ("#set document(title: [My title])\n#title()\n= A heading\n", "My title A heading"),
    # A block ends the paragraph.
    ("#{\n  block[Hello]\n  [Body]\n}\n", "Hello Body"),
]


@pytest.fixture
def compiled(text_compiler):
    """The words the compiler shows for a source, with files beside it."""
    def words(source, files=()):
        for name, text in files:
            (text_compiler[1] / name).write_text(text, encoding="utf-8")
        return compiled_words(text_compiler, source)

    return words


@pytest.mark.parametrize("source, expected", APPLIED + CODE)
def test_reader_shows_what_the_compiler_shows(compiled, source, expected):
    assert compiled(source) == expected.split()
    assert plain(source).split() == expected.split()


def test_template_imported_from_a_file(compiled, tmp_path, monkeypatch):
    source = '#import "article.typ": article\n#show: article.with(title: [Imported])\n= Part\nBody here.\n'
    expected = "Imported No abstract Part Body here.".split()
    assert compiled(source, files=[("article.typ", TEMPLATE_LIB)]) == expected
    (tmp_path / "article.typ").write_text(TEMPLATE_LIB, encoding="utf-8")
    monkeypatch.chdir(tmp_path)
    assert plain(source).split() == expected


UNRESOLVED = [
    # A package the reader cannot fetch: the body stays, the metadata the
    # template was given is the document's.
    ('#import "@preview/charged-ieee:0.1.4": ieee\n#show: ieee.with(\n  title: [A Paper],\n'
     '  authors: ((name: "Ann Lee", email: "a@b.c"), (name: "Bo Kim")),\n  abstract: [In short.],\n)\n'
     "= Introduction\nBody text.\n",
     "Introduction Body text.", {"title": "A Paper", "author": ["Ann Lee", "Bo Kim"], "abstract": "In short."}),
    # A name nobody defines, bound or not to a symbol.
    ("#show: template.with(title: [T])\nBody text.\n", "Body text.", {"title": "T"}),
    ("#show: nothing\nBody text.\n", "Body text.", {}),
    # The document's own title wins over the template's argument.
    ('#set document(title: [Own])\n#show: tpl.with(title: [Given])\nBody.\n', "Body.", {"title": "Own"}),
]


def meta_text(value):
    """A metadata value as text: a list as a list of texts."""
    if value["t"] == "MetaList":
        return [meta_text(v) for v in value["c"]]
    out = []

    def walk(node):
        if isinstance(node, list):
            for n in node:
                walk(n)
        elif isinstance(node, dict):
            if node.get("t") == "Str":
                out.append(node["c"])
            elif node.get("t") in ("Space", "SoftBreak"):
                out.append(" ")
            else:
                walk(node.get("c"))

    walk(value["c"])
    return "".join(out).strip()


@pytest.mark.parametrize("source, expected, meta", UNRESOLVED)
def test_unresolved_template_keeps_the_body(source, expected, meta):
    assert plain(source).split() == expected.split()
    found = json.loads(convert("typst", "json", source))["meta"]
    assert {key: meta_text(found[key]) for key in meta} == meta


def test_equations_are_values_in_arguments():
    # An equation given to a call is kept, and the arguments after it too.
    blocks = json.loads(convert("typst", "json", '#figure($a^2$, caption: "Cap.")\n#box($x$)'))["blocks"]
    figure, para = blocks
    assert figure["t"] == "Figure"
    assert figure["c"][1][1] == [{"t": "Para", "c": [{"t": "Str", "c": "Cap."}]}]
    assert figure["c"][2] == [{"t": "Para", "c": [{"t": "Math", "c": [{"t": "InlineMath"}, "a^{2}"]}]}]
    assert para["c"][0]["c"][1] == [{"t": "Math", "c": [{"t": "InlineMath"}, "x"]}]
