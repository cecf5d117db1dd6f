"""Real READMEs (tests/corpus/markdown, read as GFM) written as standalone
LaTeX compile under pdflatex and show their words in the PDF, and the writer
constructs that once stopped pdflatex or lost text: remote images, images in
formats no TeX driver reads, lists nested past LaTeX's four levels, raw HTML,
code in a table column that ran on into the next column.

pdflatex is slow: the documents are compiled by a pool of processes, one
pdflatex run each."""
import concurrent.futures
import html
import json
import os
import re
import shutil
import subprocess
import tempfile
import zlib
import struct
from pathlib import Path

import pytest

import corpus_words
from _ffi_wrapper import convert

pytestmark = pytest.mark.skipif(shutil.which("pdflatex") is None, reason="pdflatex is missing")

ROWS = [r for r in corpus_words.rows("markdown") if "readmes/" in r.file]

# One pixel of PNG: what a README's own local image files stand for here.
def _png():
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"\0\0\0\0")) + chunk(b"IEND", b"")


PNG = _png()


def pdflatex(directory):
    """Compiles doc.tex in `directory`: nothing, or the error lines of a
    run that stopped."""
    run = subprocess.run(
        ["pdflatex", "-interaction=nonstopmode", "-halt-on-error", "doc.tex"],
        cwd=directory,
        capture_output=True,
        text=True,
        errors="replace",
        timeout=600,
    )
    if run.returncode != 0:
        return [line for line in run.stdout.splitlines() if line.startswith("!")][:3]
    return None


def compile_latex(tex, directory):
    """The PDF's text, or the error lines of a run that stopped."""
    directory = Path(directory)
    (directory / "doc.tex").write_text(tex, encoding="utf-8")
    # The local images the document names, as the repository would have them.
    for path in re.findall(r"\\includegraphics\[[^\]]*\]\{([^}]*)\}", tex):
        target = directory / path
        if target.suffix.lower() == ".png" and not target.exists():
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_bytes(PNG)
    errors = pdflatex(directory)
    if errors is not None:
        return None, errors
    text = subprocess.run(
        ["pdftotext", "-enc", "UTF-8", "doc.pdf", "-"], cwd=directory, capture_output=True, text=True
    ).stdout
    return text, []


def _one(row):
    tex = convert(row.reader, "latex", row.read(), standalone=True)
    with tempfile.TemporaryDirectory() as d:
        text, errors = compile_latex(tex, d)
    if text is None:
        return row.file, None, errors
    ref = row.reference()
    return row.file, corpus_words.kept(ref, text), corpus_words.missing_words(ref, text).most_common(10)


@pytest.fixture(scope="module")
def compiled():
    workers = max(1, min(4, (os.cpu_count() or 2)))
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        return {name: (kept, detail) for name, kept, detail in pool.map(_one, ROWS)}


# What each README below still lacks in the PDF, and why: the share of its
# words the PDF holds now, which must not fall.
KEPT_FLOOR = {
    # The banner's description: a local picture, which the PDF shows as the
    # picture itself (8 of its 190 words).
    "readmes/sveltejs+svelte/README.md": (0.95, "a picture's description"),
    # The reference keeps every formula as its TeX source ("\text", "begin",
    # "end", letters), which the PDF sets as math; the source of a formula
    # TeX cannot set, shown as text, is kept.
    "readmes/KaTeX+KaTeX/docs/supported.md": (0.80, "formulas set as math"),
}
DOES_NOT_COMPILE = set()


@pytest.mark.parametrize(
    "row",
    [
        pytest.param(r, marks=pytest.mark.xfail(strict=True, reason="math commands TeX lacks"))
        if r.file in DOES_NOT_COMPILE
        else r
        for r in ROWS
    ],
    ids=[r.file for r in ROWS],
)
def test_readme_compiles_and_shows_its_words(compiled, row):
    kept, detail = compiled[row.file]
    assert kept is not None, detail
    floor = KEPT_FLOOR.get(row.file, (0.98, ""))[0]
    assert kept >= floor, (round(kept, 4), detail)


@pytest.mark.parametrize(
    "markdown, shown",
    [
        # Remote images (badges) show their description.
        ("![build status](https://example.com/badge.svg) text", "build status text"),
        ("[![logo](https://example.com/logo.png)](https://example.com) x", "logo x"),
        ("![](https://example.com/a.png) y", "https://example.com/a.png y"),
        # A local GIF: no TeX driver reads one.
        ("![demo run](demo.gif) z", "demo run z"),
        # A local picture missing where the document is compiled shows its
        # description, or its path when it has none.
        ("![the team photo](photos/team.jpg) w\n\n![](shots/screen.jpg) v\n", "the team photo w shots/screen.jpg v"),
        ("| ![in a cell](gone.pdf) |\n|---|\n| [![in a link](gone.jpg)](https://x.org) |\n\nAfter\n", "in a cell in a link After"),
        ("# Title ![logo](logo.jpg)\n\nText[^1]\n\n[^1]: ![note picture](n.jpg)\n", "Title logo Text note picture"),
        # Lists past LaTeX's four levels.
        ("- a\n  - b\n    - c\n      - d\n        - e\n          - f\n", "a\nb\nc\nd\ne\nf"),
        ("1. a\n   1. b\n      1. c\n         1. d\n            1. e\n", "a\nb\nc\nd\ne"),
        # Cyrillic and Greek show as letters, not boxes.
        ("Привет, мир\n\n# Заголовок\n\n**Жирный** текст\n", "Привет мир Заголовок Жирный текст"),
        ("Γεια και Ωμέγα\n", "Γεια και Ωμέγα"),
        # Chinese, Japanese and Korean through the CJK package.
        ("# 설치\n\n한국어 사용 and 简体中文 and 日本語のテキスト\n", "설치 한국어 사용 and 简体中文 and 日本語のテキスト"),
        # Korean lines break between words, never inside one.
        (" ".join(["설치한 후에 터미널에서 살펴보세요"] * 25) + "\n", " ".join(["설치한 후에 터미널에서 살펴보세요"] * 25)),
        # What raw HTML shows is read as content: LaTeX cannot hold HTML.
        ('<p align="center">\n  <b>Bold</b> words <img src="https://x.org/l.png" alt="the logo">\n</p>\n', "Bold words the logo"),
        ("<details>\n<summary>More</summary>\n\nHidden *text*\n\n</details>\n", "More Hidden text"),
        ("Press <kbd>Ctrl</kbd>+<kbd>C</kbd> <!-- not shown --> now\n", "Press Ctrl+C now"),
        ("<table><tr><td>cell one</td><td>cell two</td></tr></table>\n", "cell one cell two"),
        # Code lines wider than the page break: at blanks, after punctuation,
        # and inside a run of letters only where nothing else is near; the
        # words before and after a break stay whole.
        (
            "```\n" + " ".join(f"word{i}" for i in range(40)) + "\n```\n",
            " ".join(f"word{i}" for i in range(40)),
        ),
        (
            '```html\n<link href="https://cdn.example.org/npm/package/dist/some/deeper/path/style.min.css" rel="stylesheet">\n```\n',
            "link href https cdn example org npm package dist some deeper path style min css rel stylesheet",
        ),
        ("```\n" + "x" * 150 + " tail words after the run\n```\n", "tail words after the run"),
        ("Note.[^1]\n\n[^1]: Code:\n\n    ```\n    " + "long line inside a note " * 6 + "\n    ```\n", "Note Code " + "long line inside a note " * 6),
        # Code ends on its own line wherever it stands: text after a verbatim
        # end on its line (a table cell's "&") is an error there.
        ("<table><tr><td><pre>cell code</pre></td><td>next cell</td></tr></table>\n", "cell code next cell"),
        # A line too long to measure is set as it is; the document compiles.
        ("```\n" + "word " * 800 + "\nlast line\n```\n", "last line"),
        # Descriptions of remote images side by side stay apart.
        (
            "[![first badge](https://x.org/a.png)](https://a)[![second badge](https://x.org/b.png)](https://b)word![logo](https://x.org/l.png)\n",
            "first badge second badge word logo",
        ),
        # A table wider than the line wraps inside its columns.
        (
            "| Name | Description | Type | Default | Notes |\n|---|---|---|---|---|\n| "
            + " | ".join(f"cell{i} wraps over several lines of the page" for i in range(5))
            + " |\n",
            "Name Description Type Default Notes "
            + " ".join(f"cell{i} wraps over several lines of the page" for i in range(5)),
        ),
    ],
)
def test_writer_output_compiles(tmp_path, markdown, shown):
    text, errors = compile_latex(convert("gfm", "latex", markdown, standalone=True), tmp_path)
    assert text is not None, errors
    assert corpus_words.missing_words(shown, text) == {}, text


def word_boxes(tex, directory):
    """The PDF's words with their left and right edges, or the error lines
    of a run that stopped.  The page carries no number, so every word on it
    is the document's."""
    directory = Path(directory)
    tex = tex.replace("\\begin{document}", "\\begin{document}\\pagestyle{empty}", 1)
    (directory / "doc.tex").write_text(tex, encoding="utf-8")
    errors = pdflatex(directory)
    if errors is not None:
        return None, errors
    subprocess.run(["pdftotext", "-enc", "UTF-8", "-bbox", "doc.pdf", "doc.html"], cwd=directory, check=True)
    page = (directory / "doc.html").read_text(encoding="utf-8")
    boxes = [
        (html.unescape(word), float(left), float(right))
        for left, right, word in re.findall(r'<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>', page)
    ]
    return boxes, []


# The right-hand column's text: plain words, which break at their blanks
# and make the code's column narrower than its code.
NEXT_COLUMN = "plain words wrapping at their blanks like any other prose"


def body_cell(cell):
    return "gfm", f"| Code | Next |\n|---|---|\n| {cell} | {NEXT_COLUMN} |\n"


def heading_cell(cell):
    """The cell heads a table whose columns have widths: heading cells then
    stand in boxes of their column's width."""
    doc = json.loads(convert("gfm", "json", f"| {cell} | Next |\n|---|---|\n| Code | {NEXT_COLUMN} |\n"))
    for spec in doc["blocks"][0]["c"][2]:
        spec[1] = {"t": "ColWidth", "c": 0.5}
    return "json", json.dumps(doc)


@pytest.mark.parametrize(
    "source, shown",
    [
        (body_cell("`--with-some-very-long-option=value/path/to/file/below/the/root`"),
         "with some very long option value path to file below the root"),
        (body_cell("`https://cdn.example.org/npm/package/dist/some/deeper/path/style.min.css`"),
         "https cdn example org npm package dist some deeper path style min css"),
        # Commands follow each other without blanks; lines break before each.
        (body_cell(r"`\def\arraystretch\begin\left\langle\middle\vert\right\rangle\end\overleftrightarrow`"),
         "def arraystretch begin left langle middle vert right rangle end"),
        # A run of letters too long for the column breaks inside it.
        (body_cell("`" + "abcdefghij" * 8 + "`"), ""),
        (body_cell("see `--some-very-long-option=value/path/to/file/below` here"),
         "see some very long option value path to file below here"),
        (heading_cell("`--with-some-very-long-option=value/path/to/file/below/the/root`"),
         "with some very long option value path to file below the root"),
        # Formulas LaTeX cannot set, shown as their source inside math.
        (body_cell(r"$\begin{rcases} a &\text{if } b \\ c &\text{if } d \end{rcases}\Rightarrow\llbracket x\rrbracket$"),
         "begin rcases a text if b c text if d end rcases llbracket x rrbracket"),
        (body_cell(r"$$\lBrace\begin{rcases} alpha \\ beta \end{rcases}\rBrace\lBrace\rBrace\lBrace\rBrace$$"),
         "lbrace begin rcases alpha beta end rcases rbrace"),
    ],
    ids=["option", "url", "commands", "letters", "among words", "heading cell", "formula", "display formula"],
)
def test_code_in_a_table_column_stays_in_its_column(tmp_path, source, shown):
    reader, text = source
    boxes, errors = word_boxes(convert(reader, "latex", text, standalone=True), tmp_path)
    assert boxes is not None, errors
    right = set(("Next " + NEXT_COLUMN).split())
    next_column = [b for b in boxes if b[0] in right]
    first_column = [b for b in boxes if b[0] not in right]
    assert next_column and first_column
    start = min(left for _, left, _ in next_column)
    assert [b for b in first_column if b[2] > start] == []
    text = " ".join(word for word, _, _ in boxes)
    assert corpus_words.missing_words(shown, text) == {}, text
