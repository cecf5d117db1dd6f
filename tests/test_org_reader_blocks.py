"""The Org reader's keyword lines, greater blocks, lists, tables and citations."""
import json

import pytest

from _ffi_wrapper import convert

import markdown_doc as md
from markdown_doc import HR, NO_ATTR as A0, bullets, cite, citation, deflist, figure, ordered, quote
from markdown_doc import SOFT as SB, SPACE as SP, s as S, words as W, wrap
from markdown_doc import code_block, line_block, para as P, plain as PL, raw_block
from org_mode import needs_emacs, org_mode_output, org_mode_outputs


def read(text, fmt="org"):
    return json.loads(convert(fmt, "json", text))


def blocks(text, fmt="org"):
    return read(text, fmt)["blocks"]


def CB(text, lang=None, ident=""):
    return code_block(text, md.attr(ident, [lang] if lang else []))


def MI(*inlines):
    return {"t": "MetaInlines", "c": list(inlines)}


def RAW(fmt, text):
    return MI({"t": "RawInline", "c": [fmt, text]})


def image(url):
    return md.image([], url)


KEYWORDS = [
    ("#+title: A *b*", {"title": MI(S("A"), SP, wrap("Strong", S("b")))}, []),
    ("#+TITLE: one\n#+Title: two", {"title": MI(S("two"))}, []),
    ("#+title:", {"title": MI()}, []),
    ("#+date: 2024\n#+AUTHOR: Me\n#+subtitle: s\n#+keywords: k\n#+description: d",
     {"date": MI(S("2024")), "author": MI(S("Me")), "subtitle": MI(S("s")), "keywords": MI(S("k")),
      "description": MI(S("d"))}, []),
    ("#+LANGUAGE: en  ", {"lang": {"t": "MetaString", "c": "en  "}}, []),
    ("#+LATEX_HEADER: a\n#+HTML_HEAD: b\n#+latex_header_extra: c",
     {"header-includes": {"t": "MetaList", "c": [RAW("latex", "a"), RAW("html", "b"),
                                                  RAW("latex", "c")]}}, []),
    ("#+OPTIONS: toc:nil\n#+TODO: A B\n#+ATTR_HTML: :width 1\n#+tags: x", {}, []),
    ("#+OPTION: x\n#+LATEX_CLASS: article\n#+BEGIN: y\n#+TOD: z", {},
     [raw_block("org", "#+OPTION: x"), raw_block("org", "#+LATEX_CLASS: article"),
      raw_block("org", "#+BEGIN: y"), raw_block("org", "#+TOD: z")]),
    ("  #+FOO: bar  ", {}, [raw_block("org", "  #+FOO: bar")]),
    ("#+title x", {}, [P(S("#+title"), SP, S("x"))]),
    ("#+ title: x", {}, [P(S("#+"), SP, S("title:"), SP, S("x"))]),
    ("#+CAPTION: Cap\n\n# note\n#+OPTIONS: x\n\n[[a.png]]", {},
     [figure([PL(S("Cap"))], [PL(image("a.png"))])]),
    ("#+NAME: n\n#+CAPTION: one\n#+CAPTION: two\n[[a.png]]", {},
     [figure([PL(S("two"))], [PL(image("a.png"))], md.attr("n"))]),
    ("#+NAME: n\ntext", {}, [P(S("text"))]),
    ("#+NAME: n\n-----\n[[a.png]]", {}, [HR, P(image("a.png"))]),
    ("#+title: T[fn:1]\n\n[fn:1] n", {"title": MI(S("T"), md.note(P(S("n"))))}, []),
]


@pytest.mark.parametrize("text,meta,expected", KEYWORDS)
def test_keywords(text, meta, expected):
    out = read(text)
    assert out["meta"] == meta
    assert out["blocks"] == expected


BLOCKS = [
    ("#+BEGIN_SRC python :results x\nprint(1)\n#+end_src", [CB("print(1)\n", "python")]),
    ("#+begin_src\na\nb\n#+END_SRC", [CB("a\nb\n")]),
    ("#+begin_src\n#+end_src", [CB("")]),
    ("#+begin_example\n    a\n   \n      b\n#+end_example", [CB("a\n   \n  b\n")]),
    # The indentation common to the lines is counted in characters, a tab
    # one, as Org mode counts it.
    ("#+begin_src python\n  a\n\tb\n#+end_src", [CB(" a\nb\n", "python")]),
    ("#+begin_example\n\ta\n\t\tb\n#+end_example", [CB("a\n\tb\n")]),
    ("#+begin_src org\n,* not\n  ,#+x\n,,* two\n,a\n#+end_src", [CB("* not\n  #+x\n,* two\n,a\n", "org")]),
    ("#+begin_example\n,#+end_example\n#+end_example", [CB("#+end_example\n")]),
    # Org removes the comma that escapes a headline, as in source blocks.
    ("#+begin_export html\n<b>x</b>\n  ,* y\n#+end_export", [raw_block("html", "<b>x</b>\n  * y\n")]),
    ("#+begin_export\nx\n#+end_export", [raw_block("", "x\n")]),
    ("#+begin_quote\n*a*\n#+end_quote", [quote(P(wrap("Strong", S("a"))))]),
    ("#+begin_quote\n#+begin_QUOTE\nx\n#+end_quote\n#+end_quote", [quote(quote(P(S("x"))))]),
    # Only blocks of the same name nest: the quote ends inside the src
    # block, which has no end line there and is text.
    ("#+begin_quote\n#+begin_src\n#+end_quote\n#+end_src",
     [quote(P(S("#+begin"), wrap("Subscript", S("src")))), P(S("#+end"), wrap("Subscript", S("src")))]),
    # An end line with trailing blanks still ends the block, as in Org.
    ("#+begin_quote\nx\n#+end_quote  \ny", [quote(P(S("x"))), P(S("y"))]),
    # A block without its end line is text, as in Org.
    ("#+begin_quote\nx\n#+end_quotes", [P(S("#+begin"), wrap("Subscript", S("quote")), SB, S("x"), SB,
                                            S("#+end"), wrap("Subscript", S("quotes")))]),
    ("#+begin_verse\n  a *b*\n\nc\n#+end_verse",
     [line_block([S("a"), SP, wrap("Strong", S("b"))], [], [S("c")])]),
    ("#+CAPTION: c\n#+begin_comment\nx\n#+end_comment\n[[a.png]]", [figure([PL(S("c"))], [PL(image("a.png"))])]),
    ("#+begin_comment\nx\n\ny", [P(S("#+begin"), wrap("Subscript", S("comment")), SB, S("x")), P(S("y"))]),
    ("#+begin_Center\nx\n#+end_center", [md.div(P(S("x")), a=md.attr("", ["Center"]))]),
    ("#+begin_note\nx\n\ny", [P(S("#+begin"), wrap("Subscript", S("note")), SB, S("x")), P(S("y"))]),
    ("#+NAME: code1\n#+begin_src\nx\n#+end_src", [CB("x\n", ident="code1")]),
    ("text\n#+begin_quote\nx\n#+end_quote", [P(S("text")), quote(P(S("x")))]),
    ("#+begin_quote\n* H\n#+end_quote\n* H", [quote(md.header(1, [S("H")], md.attr("h"))),
                                            md.header(1, [S("H")], md.attr("h-1"))]),
]


@pytest.mark.parametrize("text,expected", BLOCKS)
def test_greater_blocks(text, expected):
    assert blocks(text) == expected


def test_keywords_inside_blocks_set_metadata():
    assert read("#+begin_quote\n#+title: T\n#+end_quote")["meta"] == {"title": MI(S("T"))}


DEFAULT = ["DefaultStyle", "DefaultDelim"]
LISTS = [
    ("- a\n+ b\n1. c", "org",
     [bullets([PL(S("a"))], [PL(S("b"))]), ordered([PL(S("c"))], style="DefaultStyle", delim="DefaultDelim")]),
    ("* a", "org", [md.header(1, [S("a")], md.attr("a"))]),
    (" * a", "org", [bullets([PL(S("a"))])]),
    ("-", "org", [bullets([])]),
    ("3. a\n4. b", "org", [ordered([PL(S("a"))], [PL(S("b"))], style="DefaultStyle", delim="DefaultDelim")]),
    ("3. a", "org+fancy_lists", [ordered([PL(S("a"))])]),
    ("a) x", "org+fancy_lists", [ordered([PL(S("x"))], style="LowerAlpha", delim="OneParen")]),
    ("B. x", "org+fancy_lists", [ordered([PL(S("x"))], style="UpperAlpha")]),
    ("i. x", "org+fancy_lists", [ordered([PL(S("x"))], style="LowerAlpha")]),
    ("ab. x", "org", [P(S("ab."), SP, S("x"))]),
    ("1.5 is a number", "org", [P(*W("1.5 is a number"))]),
    ("-a", "org", [P(S("-a"))]),
    ("- a\n- b", "org", [bullets([PL(S("a"))], [PL(S("b"))])]),
    ("- a\n\n- b", "org", [bullets([P(S("a"))], [P(S("b"))])]),
    ("- a\n\n  b\n- c", "org", [bullets([P(S("a")), P(S("b"))], [P(S("c"))])]),
    ("- a\n  b\nc", "org", [bullets([PL(S("a"), SB, S("b"))]), P(S("c"))]),
    ("- a\n\nb", "org", [bullets([PL(S("a"))]), P(S("b"))]),
    ("- a\n  - b\n- c", "org", [bullets([PL(S("a")), bullets([PL(S("b"))])], [PL(S("c"))])]),
    ("- - - x", "org", [bullets([PL(S("-"), SP, S("-"), SP, S("x"))])]),
    ("text\n- item", "org", [P(S("text")), bullets([PL(S("item"))])]),
    ("- a\n1. b", "org", [bullets([PL(S("a"))]), ordered([PL(S("b"))], style="DefaultStyle", delim="DefaultDelim")]),
    ("  - a\n- b", "org", [bullets([PL(S("a"))]), bullets([PL(S("b"))])]),
    ("- [X] done\n- [x] no\n- [ ]\n- [-] part", "org",
     [bullets([PL(S("\u2612"), SP, S("done"))], [PL(S("[x]"), SP, S("no"))], [PL(S("\u2610"))],
              [PL(S("\u2610"), SP, S("part"))])]),
    ("- [X]\n  : code", "org", [bullets([PL(S("\u2612")), CB("code\n")])]),
    ("- [X] a", "org-task_lists", [bullets([PL(S("[X]"), SP, S("a"))])]),
    ("- term :: def\n- other\n- x :: [X] y", "org",
     [deflist(([S("term")], [[PL(S("def"))]]), ([S("other")], [[]]),
              ([S("x")], [[PL(S("[X]"), SP, S("y"))]]))]),
    ("1. a :: b\n\n2. c :: d", "org", [deflist(([S("a")], [[P(S("b"))]]), ([S("c")], [[P(S("d"))]]))]),
]


@pytest.mark.parametrize("text,fmt,expected", LISTS)
def test_lists(text, fmt, expected):
    assert blocks(text, fmt) == expected


LOG = md.attr("", ["LOG", "drawer"])


def CELL(*inlines):
    return [A0, {"t": "AlignDefault"}, 1, 1, [PL(*inlines)] if inlines else []]


def ROW(*cells):
    return [A0, [CELL(*c) if isinstance(c, tuple) else CELL(S(c)) if c else CELL() for c in cells]]


def TABLE(columns, head, body, ident="", caption=()):
    spec = [{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]
    return {"t": "Table", "c": [md.attr(ident), [None, [PL(*caption)] if caption else []],
                                [spec] * columns, [A0, head], [[A0, 0, [], body]], [A0, []]]}


# Where Org ends an item's first paragraph, a list and a headline; Org mode
# reads each text to the same elements (the check below asks it).
ITEM_BOUNDS = [
    # The rest of a marker line, and of a footnote's label line, is a
    # paragraph whatever it holds.
    ("- * a", [bullets([PL(S("*"), SP, S("a"))])]),
    ("- | a |", [bullets([PL(*W("| a |"))])]),
    ("- t :: - a", [deflist(([S("t")], [[PL(S("-"), SP, S("a"))]]))]),
    ("x[fn:1]\n\n[fn:1] - a\n       - b",
     [P(S("x"), md.note(P(S("-"), SP, S("a")), bullets([PL(S("b"))])))]),
    ("x[fn:1]\n\n[fn:1] * a", [P(S("x"), md.note(P(S("*"), SP, S("a"))))]),
    # A star indented in an item is a bullet, never a headline.
    ("- a\n  * b\n* c", [bullets([PL(S("a")), bullets([PL(S("b"))])]), md.header(1, [S("c")], md.attr("c"))]),
    ("1. a\n   * b\n   * c",
     [ordered([PL(S("a")), bullets([PL(S("b"))], [PL(S("c"))])], style="DefaultStyle", delim="DefaultDelim")]),
    # Two blank lines end the list and the lists around it, unless a block
    # or a drawer of the item holds them.
    ("- a\n\n\n- b", [bullets([PL(S("a"))]), bullets([PL(S("b"))])]),
    ("- a\n  \n  \n- b", [bullets([PL(S("a"))]), bullets([PL(S("b"))])]),
    ("- a\n  - b\n\n\n  c", [bullets([PL(S("a")), bullets([PL(S("b"))])]), P(S("c"))]),
    ("- a\n\n  b\n\n\n- c", [bullets([P(S("a")), P(S("b"))]), bullets([PL(S("c"))])]),
    ("- a\n  #+begin_src\n  x\n\n\n  y\n  #+end_src", [bullets([PL(S("a")), CB("x\n\n\ny\n")])]),
    ("- a\n  :LOG:\n  x\n\n\n  y\n  :END:", [bullets([PL(S("a")), md.div(P(S("x")), P(S("y")), a=LOG)])]),
    ("- a\n  :LOG:\n  x\n\n\n  y", [bullets([PL(S("a"), SB, S(":LOG:"), SB, S("x"))]), P(S("y"))]),
    # A block or a drawer goes on to its end line, and the item with it,
    # however little that line and those before it are indented.
    ("- a\n  #+begin_src\n  x\n#+end_src\n- b", [bullets([PL(S("a")), CB("x\n")], [PL(S("b"))])]),
    ("- a\n  #+begin_quote\n  x\n#+end_quote\n  y\n- b",
     [bullets([PL(S("a")), quote(P(S("x"))), PL(S("y"))], [PL(S("b"))])]),
    ("1. a\n   #+begin_example\n   x\n- y\n#+end_example\n2. b",
     [ordered([PL(S("a")), CB("x\n- y\n")], [PL(S("b"))], style="DefaultStyle", delim="DefaultDelim")]),
    ("- a\n  :LOG:\n  x\n:END:\n- b", [bullets([PL(S("a")), md.div(P(S("x")), a=LOG)], [PL(S("b"))])]),
    ("- a\n  - b\n    #+begin_src\n    x\n  #+end_src\n  c\n- d",
     [bullets([PL(S("a")), bullets([PL(S("b")), CB("x\n")]), PL(S("c"))], [PL(S("d"))])]),
    # Blank lines inside a block, a drawer or a nested list are that
    # element's: only those between the item's own elements, or between
    # items, make the list loose.
    ("- a\n  #+begin_src\n  x\n\n  y\n  #+end_src\n- b", [bullets([PL(S("a")), CB("x\n\ny\n")], [PL(S("b"))])]),
    ("- a\n  #+begin_example\n  x\n\n#+end_example\n- b", [bullets([PL(S("a")), CB("x\n\n")], [PL(S("b"))])]),
    ("- a\n  #+begin_quote\n  x\n\n  #+end_quote\n- b", [bullets([PL(S("a")), quote(P(S("x")))], [PL(S("b"))])]),
    ("- a\n  #+begin_verse\n  x\n\n  y\n  #+end_verse\n- b",
     [bullets([PL(S("a")), line_block([S("x")], [], [S("y")])], [PL(S("b"))])]),
    ("- a\n  :LOG:\n  x\n\n  y\n  :END:\n- b",
     [bullets([PL(S("a")), md.div(P(S("x")), P(S("y")), a=LOG)], [PL(S("b"))])]),
    ("- t :: a\n  #+begin_src\n  x\n\n  #+end_src\n- u :: b",
     [deflist(([S("t")], [[PL(S("a")), CB("x\n\n")]]), ([S("u")], [[PL(S("b"))]]))]),
    ("- a\n  - b\n\n    c\n- d", [bullets([PL(S("a")), bullets([P(S("b")), P(S("c"))])], [PL(S("d"))])]),
    ("- a\n  - b\n\n  - c\n- d", [bullets([PL(S("a")), bullets([P(S("b"))], [P(S("c"))])], [PL(S("d"))])]),
    ("- a\n  - b\n\n    c\n\n- d", [bullets([P(S("a")), bullets([P(S("b")), P(S("c"))])], [P(S("d"))])]),
    ("- a\n  - b\n\n  c\n- d", [bullets([P(S("a")), bullets([PL(S("b"))]), P(S("c"))], [P(S("d"))])]),
    ("- a\n  #+begin_src\n  x\n  #+end_src\n\n  y\n- b",
     [bullets([P(S("a")), CB("x\n"), P(S("y"))], [P(S("b"))])]),
    ("- a\n  | x |\n\n  | y |\n- b", [bullets([P(S("a")), TABLE(1, [], [ROW("x")]), TABLE(1, [], [ROW("y")])],
                                          [P(S("b"))])]),
]


@pytest.mark.parametrize("text,expected", ITEM_BOUNDS)
def test_item_and_list_bounds(text, expected):
    assert blocks(text) == expected


# The elements Org mode finds, in document order, footnote definitions
# looked into where they stand; a list is loose when blank lines follow an
# item or an element of an item that is not the last (Org keeps the blank
# lines after an element as its post-blank).
BOUNDS_ELISP = r"""
(org-element-map tree '(headline plain-list item paragraph src-block example-block fixed-width
                        quote-block verse-block drawer table)
  (lambda (e)
    (let ((type (org-element-type e)) (loose nil))
      (when (eq type 'plain-list)
        (let ((items (org-element-contents e)))
          (while items
            (let ((kids (org-element-contents (car items))))
              (when (and (cdr items) (> (org-element-property :post-blank (car items)) 0))
                (setq loose t))
              (while kids
                (when (and (cdr kids) (> (org-element-property :post-blank (car kids)) 0))
                  (setq loose t))
                (setq kids (cdr kids))))
            (setq items (cdr items)))))
      (princ (format "%s%s\n" (if (memq type '(example-block fixed-width)) 'src-block type)
                     (if loose ":loose" ""))))))
"""


def _bound_elements(blocks_):
    out = []
    kinds = {"Header": "headline", "Para": "paragraph", "Plain": "paragraph", "CodeBlock": "src-block",
             "Div": "drawer", "BlockQuote": "quote-block", "LineBlock": "verse-block", "Table": "table"}

    def walk(value):
        if isinstance(value, list):
            for v in value:
                walk(v)
        elif isinstance(value, dict) and "t" in value:
            t, c = value["t"], value.get("c")
            if t in kinds:
                out.append(kinds[t])
            if t in ("BulletList", "OrderedList", "DefinitionList"):
                items = c[1] if t == "OrderedList" else c
                tops = [b for item in items for b in
                        ([b for d in item[1] for b in d] if t == "DefinitionList" else item)]
                out.append("plain-list:loose" if any(b["t"] == "Para" for b in tops) else "plain-list")
                for item in items:
                    out.append("item")
                    walk(item[1] if t == "DefinitionList" else item)
            elif t in ("Para", "Plain", "Note", "Div", "BlockQuote"):
                walk(c[1] if t == "Div" else c)
    walk(blocks_)
    return out


@needs_emacs
def test_org_mode_agrees_on_item_and_list_bounds(tmp_path):
    outputs = org_mode_outputs(tmp_path, [text for text, _ in ITEM_BOUNDS], BOUNDS_ELISP)
    for (text, expected), out in zip(ITEM_BOUNDS, outputs):
        assert out.split() == _bound_elements(expected), text


TABLES = [
    ("| a | b |\n|---+---|\n| c | d |", [TABLE(2, [ROW("a", "b")], [ROW("c", "d")])]),
    ("| a |\n| b |", [TABLE(1, [], [ROW("a"), ROW("b")])]),
    ("|---|\n| a |\n| b |", [TABLE(1, [], [ROW("a"), ROW("b")])]),
    ("| a |\n| b |\n|---|", [TABLE(1, [ROW("a"), ROW("b")], [])]),
    ("| a |\n|---|\n| b |\n|:-:|\n| c |", [TABLE(1, [ROW("a")], [ROW("b"), ROW("c")])]),
    ("| a | b |\n| a | b | c | d", [TABLE(4, [], [ROW("a", "b", "", ""), ROW("a", "b", "c", "d")])]),
    # A row of empty cells is a row: only a line with a "-" is a rule.
    ("|   |", [TABLE(1, [], [ROW("")])]),
    ("|   |   |", [TABLE(2, [], [ROW("", "")])]),
    ("|---|\n|---|", [TABLE(0, [], [])]),
    ("|", [TABLE(1, [], [ROW("")])]),
    ("| a |  | *b* |", [TABLE(3, [], [ROW("a", "", (wrap("Strong", S("b")),))])]),
    ("#+CAPTION: T\n#+NAME: tb\n| a |", [TABLE(1, [], [ROW("a")], "tb", [S("T")])]),
    ("  | a |\n| b |\nx", [TABLE(1, [], [ROW("a"), ROW("b")]), P(S("x"))]),
    ("text\n| a |", [P(S("text")), TABLE(1, [], [ROW("a")])]),
]


@pytest.mark.parametrize("text,expected", TABLES)
def test_tables(text, expected):
    assert blocks(text) == expected


def C(ident, mode="NormalCitation", prefix=(), suffix=()):
    return citation(ident, mode, prefix, suffix)


CITATIONS = [
    ("@doe", None, [C("doe")]),
    ("@a;@b", "t", [C("a", "AuthorInText"), C("b")]),
    ("@a;@b", "text", [C("a", "AuthorInText"), C("b")]),
    ("@a", "author", [C("a", "AuthorInText")]),
    ("@a", "na", [C("a", "SuppressAuthor")]),
    ("@a", "nax", [C("a", "SuppressAuthor")]),
    ("@a", "noauthor", [C("a", "SuppressAuthor")]),
    ("@a", "suppress/x", [C("a", "SuppressAuthor")]),
    ("@a", "suppres", [C("a")]),
    ("@a;@b", "t/c", [C("a"), C("b")]),
    ("@a", "nocite", [C("a")]),
    ("@a", "", [C("a")]),
    ("see @doe, p. 5", None, [C("doe", prefix=[S("see")], suffix=[S(","), SP, S("p."), SP, S("5")])]),
    ("Intro; @a; @b; end", None, [C("a", prefix=[S("Intro;")]), C("b", suffix=[S("end")])]),
    ("@a p. 5; end", None, [C("a", suffix=[SP, S("p."), SP, S("5"), S(";"), S("end")])]),
    ("@a; middle; @b", None, [C("a"), C("b", suffix=[S("middle")])]),
    (";@a", None, [C("a", prefix=[S(";")])]),
    ("@", None, [C("")]),
    ("@x_1:y/z-w.v rest", None, [C("x_1:y/z-w.v", suffix=[SP, S("rest")])]),
    ("@a *b*", None, [C("a", suffix=[SP, wrap("Strong", S("b"))])]),
]


@pytest.mark.parametrize("items,style,expected", CITATIONS)
def test_citations(items, style, expected):
    text = "[cite" + ("/" + style if style is not None else "") + ":" + items + "]"
    out = blocks(text)
    assert out == [P(cite(expected, W(text)))]


@pytest.mark.parametrize("text", ["[cite:no keys here]", "[cite/t@a]", "[cite:@a", "[cite]", "[citex:@a]"])
def test_citations_that_are_text(text):
    out = blocks(text)
    assert all(x["t"] != "Cite" for x in out[0]["c"])


def test_nested_citations_do_not_crash():
    text = "[cite:@a " * 100000 + "]" * 100000
    assert blocks(text)[0]["t"] == "Para"


DEEP = {
    "quote blocks": "#+begin_quote\n" * 100000 + "x",
    "generic blocks": "#+begin_x\n" * 100000 + "x\n" + "#+end_x\n" * 100000,
    "items by indentation": "".join(" " * i + "- a\n" for i in range(1000)),
    "items on one line": "- " * 100000 + "x",
    "unclosed comment blocks": "#+begin_comment\n" * 100000,
}


@pytest.mark.parametrize("name", DEEP)
def test_deep_blocks_do_not_crash(name):
    assert isinstance(blocks(DEEP[name]), list)


# Org mode itself, in batch, against the reader on one hand-written file.
EMACS_CORPUS = """#+TITLE: The corpus
#+AUTHOR: Someone
#+FOO: bar baz
#+OPTIONS: toc:nil

#+begin_src python
  a
	b
#+end_src

* TODO Intro :tag:
Some text with a citation [cite/t:see @doe, p. 5; @roe] and [cite:@third].

#+begin_src python :results output
  def f():
      ,* x
      return 1
#+end_src

#+BEGIN_EXAMPLE
  indented
    more
#+END_EXAMPLE

#+begin_export html
<b>raw</b>
#+end_export

#+begin_quote
Quoted *text*.
#+end_quote

#+begin_verse
  Line one
Line two
#+end_verse

#+begin_center
Centred.
#+end_center

#+begin_aside
Aside.
#+end_aside

- [X] done
- [ ] open
  1. nested one
  2. nested two

A paragraph.

- term :: definition
- other :: more

| a | b |
|---+---|
| c | d |
| e | f |

| x |
| y |
"""

EMACS_ELISP = r"""
(org-element-map tree
    '(keyword src-block example-block export-block quote-block verse-block center-block
      special-block plain-list item table-row citation-reference)
  (lambda (e)
    (let ((type (org-element-type e)) (p (lambda (k) (org-element-property k e))))
      (princ
       (pcase type
         ('keyword (format "K %s %S\n" (funcall p :key) (funcall p :value)))
         ('src-block (format "B src %s %S\n" (funcall p :language) (funcall p :value)))
         ('example-block (format "B example %S\n" (funcall p :value)))
         ('export-block (format "B export %s %S\n" (downcase (funcall p :type)) (funcall p :value)))
         ('special-block (format "B special %s\n" (funcall p :type)))
         ('plain-list (format "PL %s\n" (funcall p :type)))
         ('item (format "I %s\n" (funcall p :checkbox)))
         ('table-row (format "R %s\n" (funcall p :type)))
         ('citation-reference (format "C %s\n" (funcall p :key)))
         (_ (format "B %s\n" type)))))))
"""


def _elisp_string(text):
    """A string as Emacs prints it with %S: quotes and backslashes escaped."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'



def _dedent(text):
    lines = text.split("\n")[:-1]
    indents = [len(l) - len(l.lstrip()) for l in lines if l.strip()]
    common = min(indents) if indents else 0
    return "".join((l[common:] if l.strip() else l) + "\n" for l in lines)


# Deliberate differences: keys that only set Org's own behaviour (OPTIONS)
# leave no trace in the reader, and src and example values lose their
# common indentation.  Not in this file: TODO sequences declared by "#+TODO"
# are not read (only TODO and DONE are keywords), ordered lists start at 1
# whatever their first number, and headline levels stop at 6.
def _as_reader_reads(line):
    if line.startswith("K OPTIONS "):
        return None
    for kind in ("B src python ", "B example "):
        if line.startswith(kind):
            return kind + _elisp_string(_dedent(json.loads(line[len(kind):], strict=False)))
    return line


def _plain(inlines):
    return "".join(" " if x["t"] == "Space" else x.get("c", "") if x["t"] == "Str" else ""
                   for x in inlines)


def _reader_lines(doc):
    out = []
    for key in ("title", "author"):
        if key in doc["meta"]:
            out.append(f"K {key.upper()} {_elisp_string(_plain(doc['meta'][key]['c']))}")

    def inl(xs):
        for x in xs:
            if x["t"] == "Cite":
                out.extend("C " + c["citationId"] for c in x["c"][0])

    def item_box(blocks):
        first = blocks[0]["c"][0]["c"] if blocks and blocks[0]["t"] in ("Plain", "Para") else None
        return {"\u2612": "on", "\u2610": "off"}.get(first, "nil")

    def walk(bs):
        for b in bs:
            t, c = b["t"], b.get("c")
            if t == "RawBlock" and c[0] == "org":
                key, value = c[1][2:].split(": ", 1)
                out.append(f"K {key} {_elisp_string(value)}")
            elif t == "RawBlock":
                out.append(f"B export {c[0]} {_elisp_string(c[1])}")
            elif t == "CodeBlock":
                lang = c[0][1]
                out.append(("B src " + lang[0] if lang else "B example") + " " + _elisp_string(c[1]))
            elif t == "BlockQuote":
                out.append("B quote-block")
                walk(c)
            elif t == "LineBlock":
                out.append("B verse-block")
            elif t == "Div":
                name = c[0][1][0]
                out.append("B center-block" if name == "center" else "B special " + name)
                walk(c[1])
            elif t in ("BulletList", "OrderedList"):
                out.append("PL " + ("unordered" if t == "BulletList" else "ordered"))
                for item in (c if t == "BulletList" else c[1]):
                    out.append("I " + item_box(item))
                    walk(item)
            elif t == "DefinitionList":
                out.append("PL descriptive")
                for _term, defs in c:
                    out.append("I nil")
                    for d in defs:
                        walk(d)
            elif t == "Table":
                head, body = c[3][1], c[4][0][3]
                out.extend(["R standard"] * len(head) + (["R rule"] if head else []))
                out.extend(["R standard"] * len(body))
            elif t in ("Para", "Plain", "Header"):
                inl(c if t != "Header" else c[2])

    walk(doc["blocks"])
    return out


@needs_emacs
def test_org_mode_agrees_on_blocks_lists_tables_and_citations(tmp_path):
    printed = org_mode_output(tmp_path, EMACS_CORPUS, EMACS_ELISP)
    # Multi-line values are printed over several lines; join them back.
    joined = []
    for line in printed.rstrip("\n").split("\n"):
        if joined and line.split(" ", 1)[0] not in ("K", "B", "PL", "I", "R", "C"):
            joined[-1] += "\n" + line
        elif line:
            joined.append(line)
    emacs = [l for l in map(_as_reader_reads, joined) if l]
    assert _reader_lines(read(EMACS_CORPUS)) == emacs


# Org text within what the Org writer expresses.  Forms that cannot come
# back: headline tags (written as words), figures with an identifier, code
# without the "verbatim" class (written as =code=), raw blocks (written as
# "#+begin_FORMAT", which reads back as a division) and citation suffixes
# that begin with punctuation (the writer drops it).
ROUND_TRIP = """#+title: Round trip
#+author: Someone

* TODO Intro
Text with /emph/, *strong*, =code=, +struck+, _under_, x^{2}, a [[https://a.b/c][link]],
a citation [cite/t:see @doe p. 5; @roe] and a note[fn:1].

#+begin_src python
def f():
    ,* x
    return 1
#+end_src

#+begin_example
  indented
#+end_example

#+begin_quote
Quoted *text*.

- in a quote
#+end_quote

#+begin_verse
Line one
Line two
#+end_verse

#+begin_center
Centred.
#+end_center

- [ ] to do
- [X] finished
  1. first
  2. second

Between the lists.

- word :: meaning
- another :: sense

1. loose

2. items

| a | b |
|---+---|
| c | d |

#+caption: A caption
[[img.png]]

** DONE Second
:notes:
Inside.
:end:

-----

[fn:1] The note.
"""


def test_org_round_trip():
    first = convert("org", "json", ROUND_TRIP)
    org = convert("json", "org", first, standalone=True, wrap="preserve")
    assert json.loads(convert("org", "json", org)) == json.loads(first), org
