"""Standalone LaTeX compiles with pdflatex, and the PDF holds the text."""

import json
import re
import shutil
import subprocess

import pytest

import _ffi_wrapper

needs_tex = pytest.mark.skipif(
    shutil.which("pdflatex") is None or shutil.which("pdftotext") is None,
    reason="pdflatex or pdftotext is missing",
)

DELIMITERS = "!\"'()*+,-./:;<=>?@"

SOURCE = r"""---
title: A *rich* document
author: [Ann Example, Bob Example]
date: 15 December 2026
abstract: The abstract says AbstractWord.
---

# Level one {#one}

ParaOne has "smart quotes", 'single ones', dashes -- and --- and an ellipsis...
Every escaped character: # $ % & ~ _ ^ \\ { } [ ] < > | ' and `code \end{x} %`.

## Level two with a note[^n1] and [a link](https://example.com/a_b#frag)

ParaTwo links to <https://example.com/x%20y>, <mailto:someone@example.org> and
[the first section](#one).

### Level three, unnumbered with a [link](#one)[^n4] {.unnumbered}

#### Level four

##### Level five

###### Level six

1. ItemDecimal
   a. ItemLowerAlpha
      i. ItemLowerRoman
         A. ItemUpperAlpha
            I. ItemUpperRoman
               (1) ItemParens
                   2) ItemOneParen

Term word
:   DefinitionWord

| LineOne
|    LineTwo

![FigureCaption](small.png){#fig-small}

An inline image ![](small.png){width=1cm} and ![](small.png){width=50% height=1in},
![](big.png) and ![](small.png){width=20px}.

ParaNotes[^n2] and[^n3].

```rust
fn main() { println!("\end{verbatim} %"); }
```

```
plain \end{verbatim} % and {braces}
```

Inline `DELIMS` here.

[^n1]: NoteInHeading.

[^n4]: NoteInUnnumbered.

[^n2]: NoteParaOne.

    NoteParaTwo.

[^n3]: NoteWithCode:

    ```rust
    let x = "\end{Verbatim}";
    ```
""".replace("DELIMS", DELIMITERS)

WORDS = [
    "AbstractWord", "ParaOne", "ParaTwo", "Level one", "Level two", "Level three",
    "Level four", "Level five", "Level six", "ItemDecimal", "ItemLowerAlpha",
    "ItemLowerRoman", "ItemUpperAlpha", "ItemUpperRoman", "ItemParens", "ItemOneParen",
    "DefinitionWord", "LineOne", "LineTwo", "FigureCaption", "ParaNotes", "NoteInHeading", "NoteInUnnumbered",
    "NoteParaOne", "NoteParaTwo", "NoteWithCode", "UnderWord", "StruckWord", "Ann Example",
]


def rich_document():
    doc = json.loads(_ffi_wrapper.convert("markdown", "json", SOURCE))
    styled = [
        {"t": "Underline", "c": [{"t": "Str", "c": "UnderWord"}, {"t": "Space"},
                                  {"t": "Math", "c": [{"t": "InlineMath"}, "x^2"]}, {"t": "Space"},
                                  {"t": "Link", "c": [["", [], []], [{"t": "Str", "c": "link"}],
                                                      ["https://example.com", ""]]}]},
        {"t": "Space"},
        {"t": "Strikeout", "c": [{"t": "Str", "c": "StruckWord"}, {"t": "Space"},
                                  {"t": "Math", "c": [{"t": "DisplayMath"}, "y"]}]},
    ]
    doc["blocks"].append({"t": "Para", "c": styled})
    return json.dumps(doc)


def compile_twice(tex, directory):
    (directory / "doc.tex").write_text(tex, encoding="utf-8")
    for _ in range(2):
        run = subprocess.run(
            ["pdflatex", "-halt-on-error", "-interaction=nonstopmode", "doc.tex"],
            cwd=directory, capture_output=True, text=True, timeout=120,
        )
        log = (directory / "doc.log").read_text(encoding="latin-1")
        assert run.returncode == 0, log[-3000:]
        assert "Undefined control sequence" not in log
    text = subprocess.run(["pdftotext", "doc.pdf", "-"], cwd=directory, capture_output=True,
                          text=True, check=True).stdout
    return re.sub(r"\s+", " ", text)


@needs_tex
@pytest.mark.parametrize("highlight", ["theme", "listings", "off"])
def test_rich_document_compiles(highlight, tmp_path):
    from PIL import Image

    Image.new("RGB", (8, 6), "red").save(tmp_path / "small.png")
    Image.new("RGB", (4000, 3000), "blue").save(tmp_path / "big.png")
    options = {
        "theme": {"highlight_style": "kate"},
        "listings": {"idiomatic_highlight": True},
        "off": {"no_highlight": True},
    }[highlight]
    tex = _ffi_wrapper.convert("json", "latex", rich_document(), standalone=True, toc=True,
                               **options)
    if highlight == "theme":
        assert "\\begin{Highlighting}" in tex
    if highlight == "listings":
        assert "\\begin{lstlisting}" in tex
    # What the standalone step fills into the template.
    assert "\\title{A \\emph{rich} document}" in tex
    assert "\\author{Ann Example \\and Bob Example}" in tex
    assert "\\date{15 December 2026}" in tex
    assert "\\begin{abstract}\nThe abstract says AbstractWord.\n\\end{abstract}" in tex
    assert "\\tableofcontents" in tex
    text = compile_twice(tex, tmp_path)
    for word in WORDS:
        assert word in text, word
    # pdftotext gives typographic marks, and spreads the letters of listings.
    plain = text.replace("\u2019", "'").replace("\u201d", '"').replace("\u201c", '"')
    plain = plain.replace("\u02c6", "^")
    assert DELIMITERS in plain
    assert "# $ % & ~ _ ^ \\ { } [ ] < > | '" in plain
    squeezed = plain.replace(" ", "")
    assert '("\\end{verbatim}%")' in squeezed
    assert "plain\\end{verbatim}%and{braces}" in squeezed
    assert 'letx="\\end{Verbatim}";' in squeezed


@needs_tex
def test_coloured_links_compile(tmp_path):
    # The template's default link colours are named colours of xcolor.
    tex = _ffi_wrapper.convert("markdown", "latex", "See <https://example.org> and [one](#one).\n",
                               standalone=True, variables=[("colorlinks", "true")])
    assert "https://example.org" in compile_twice(tex, tmp_path)


NO_ATTR = ["", [], []]


def _plain(text):
    return {"t": "Plain", "c": [{"t": "Str", "c": text}]}


def _cell(blocks, rows=1, cols=1, align="AlignDefault"):
    return [NO_ATTR, {"t": align}, rows, cols, blocks]


def _row(*cells):
    return [NO_ATTR, list(cells)]


def _table(specs, head, body, foot=(), caption=None, ident=""):
    cap = [None, [] if caption is None else [{"t": "Plain", "c": [{"t": "Str", "c": caption}]}]]
    colspecs = [[{"t": a}, {"t": "ColWidthDefault"} if w is None else {"t": "ColWidth", "c": w}]
                for a, w in specs]
    return {"t": "Table", "c": [[ident, [], []], cap, colspecs, [NO_ATTR, list(head)],
                               [[NO_ATTR, 0, [], list(body)]], [NO_ATTR, list(foot)]]}


def tables_document():
    note = {"t": "Plain", "c": [{"t": "Str", "c": "Noted"},
                                {"t": "Note", "c": [_plain("CellNote")]}]}
    two_paras = [{"t": "Para", "c": [{"t": "Str", "c": "ParaA"}]},
                 {"t": "Para", "c": [{"t": "Str", "c": "ParaB"}]}]
    letters = _table([("AlignLeft", None), ("AlignRight", None), ("AlignCenter", None)],
                     [_row(_cell([_plain("HeadL")]), _cell([_plain("HeadR")]), _cell([_plain("HeadC")]))],
                     [_row(_cell([_plain("l1")]), _cell([_plain("r1")]), _cell([_plain("c1")])),
                      _row(_cell([_plain("SpanBoth")], 2, 2), _cell([note]))],
                     foot=[_row(_cell([_plain("FootRow")]), _cell([]), _cell([]))])
    widths = _table([("AlignLeft", 0.3), ("AlignRight", 0.3), ("AlignCenter", 0.4)],
                    [_row(_cell([_plain("WHead")]), _cell([_plain("W2")]), _cell([_plain("W3")]))],
                    [_row(_cell(two_paras), _cell([_plain("WideSpan")], 2, 2, "AlignCenter")),
                     _row(_cell([_plain("Below")])),
                     _row(_cell([_plain("RowSpan")], 2, 1), _cell([_plain("x")]), _cell([_plain("y")])),
                     _row(_cell([_plain("z1")]), _cell([_plain("z2")]))],
                    caption="WidthCaption", ident="tab:widths")
    complex_cols = _table([("AlignDefault", None), ("AlignDefault", None)], [],
                          [_row(_cell(two_paras), _cell([_plain("Plain")]))],
                          caption="ComplexCaption")
    doc = {"rizozi-api-version": [1, 23, 1, 2], "meta": {},
           "blocks": [letters, widths, complex_cols]}
    return json.dumps(doc)


TABLE_WORDS = ["HeadL", "HeadR", "HeadC", "l1", "SpanBoth", "Noted", "CellNote", "FootRow",
               "WHead", "ParaA", "ParaB", "WideSpan", "Below", "RowSpan", "WidthCaption",
               "ComplexCaption"]


@needs_tex
def test_tables_compile(tmp_path):
    tex = _ffi_wrapper.convert("json", "latex", tables_document(), standalone=True)
    assert "\\multirow" in tex and "\\multicolumn" in tex and "\\label{tab:widths}" in tex
    text = compile_twice(tex, tmp_path)
    for word in TABLE_WORDS:
        assert word in text, word


SHOW = r"""---
title: The Show
author: [Ann Example]
date: 2026
---

# SectionOne

## FrameOne {.t label="first frame"}

- PlainItem

> - IncrementalA
> - IncrementalB

::: columns
::: {.column width="40%"}
LeftColumn
:::
::: {.column width="60%"}
RightColumn[^1]
:::
:::

[^1]: FrameNote

## CodeFrame {.fragile}

```rust
fn main() { let s = "\end{frame}"; }
```

Inline `CODEINLINE` too.

## TableFrame

| a | b |
|---|---|
| CellOne | CellTwo |

: TableCaption

### BlockTitle

BlockText

#### NestedTitle

NestedText

# SectionTwo

## ImageFrame

![](small.png){width=20%}

![](big.png)
"""

SHOW_WORDS = ["The Show", "Ann Example", "FrameOne", "PlainItem", "IncrementalA",
              "IncrementalB", "LeftColumn", "RightColumn", "FrameNote", "CodeFrame", "CODEINLINE",
              "TableFrame", "CellOne", "TableCaption", "BlockTitle", "BlockText", "NestedTitle",
              "NestedText", "ImageFrame"]


@needs_tex
@pytest.mark.parametrize("highlight", ["theme", "listings"])
def test_beamer_show_compiles(highlight, tmp_path):
    from PIL import Image

    Image.new("RGB", (8, 6), "red").save(tmp_path / "small.png")
    Image.new("RGB", (4000, 3000), "blue").save(tmp_path / "big.png")
    options = {"theme": {"highlight_style": "kate"}, "listings": {"idiomatic_highlight": True}}
    tex = _ffi_wrapper.convert("markdown", "beamer", SHOW, standalone=True, **options[highlight])
    assert "\\begin{frame}[t,label=firstux20frame]{FrameOne}" in tex
    assert "\\begin{itemize}[<+->]" in tex
    # Section headings stand between the frames; the default theme shows
    # them in no frame.
    assert "\\section{SectionOne}" in tex and "\\section{SectionTwo}" in tex
    text = compile_twice(tex, tmp_path)
    for word in SHOW_WORDS:
        assert word in text, word
