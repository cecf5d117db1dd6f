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
