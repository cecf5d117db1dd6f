"""The LaTeX reader end to end: a fixture TeX accepts, files it never reads,
the expansion bound, and documents written by the LaTeX writer read back."""

import json
import os
import pathlib
import shutil
import subprocess

import pytest

import _ffi_wrapper

FIXTURES = pathlib.Path(__file__).parent / "fixtures" / "latex"


def read(text, source="latex"):
    return json.loads(_ffi_wrapper.convert(source, "json", text))


def plain_text(node, out, math=False):
    """The texts of the `Str` nodes under `node`, and of `Math` ones too
    when `math` is set, in order."""
    if isinstance(node, dict):
        if node.get("t") == "Str":
            out.append(node["c"])
        elif math and node.get("t") == "Math":
            out.append(node["c"][1])
        else:
            plain_text(node.get("c"), out, math)
    elif isinstance(node, list):
        for n in node:
            plain_text(n, out, math)
    return out


@pytest.mark.skipif(shutil.which("pdflatex") is None, reason="pdflatex is not installed")
def test_fixture_compiles_with_pdflatex(tmp_path):
    src = FIXTURES / "article.tex"
    shutil.copy(src, tmp_path / "article.tex")
    result = subprocess.run(
        ["pdflatex", "-halt-on-error", "-interaction=nonstopmode", "article.tex"],
        cwd=tmp_path, capture_output=True, text=True, timeout=120,
    )
    assert result.returncode == 0, result.stdout[-2000:]


def test_fixture_reads():
    doc = read((FIXTURES / "article.tex").read_text())
    meta = doc["meta"]
    assert plain_text(meta["title"], []) == ["On", "Things"]
    assert [plain_text(a, []) for a in meta["author"]["c"]] == [["Ann", "Author"], ["Bob", "Builder"]]
    headers = [b for b in doc["blocks"] if b["t"] == "Header"]
    assert [(h["c"][0], h["c"][1][0], h["c"][1][1]) for h in headers] == [
        (1, "sec:intro", []),
        (2, "mathematics", ["unnumbered"]),
        (2, "font-switches", []),
    ]
    text = " ".join(plain_text(doc["blocks"], []))
    for expected in ["(a,", "b),", "Hello World,", "Hello Ann", "xx.", "é,", "à,", "ç,", "š,", "ß.",
                     "–", "—", "tie\u00a0here.", "https://example.org/a_b", "link", "footnote"]:
        assert expected in text, expected
    maths = [n["c"] for n in _walk(doc["blocks"]) if n.get("t") == "Math"]
    kinds = [m[0]["t"] for m in maths]
    assert kinds == ["InlineMath", "InlineMath", "DisplayMath", "DisplayMath", "DisplayMath", "DisplayMath"]
    assert maths[4][1].startswith("\\begin{equation}\n")
    assert any(n.get("t") == "Note" for n in _walk(doc["blocks"]))
    assert any(n.get("t") == "Code" and n["c"][1] == "\\verb text" for n in _walk(doc["blocks"]))


def _walk(node):
    if isinstance(node, dict):
        yield node
        yield from _walk(node.get("c"))
    elif isinstance(node, list):
        for n in node:
            yield from _walk(n)


def test_input_and_include_read_no_file(tmp_path, monkeypatch):
    (tmp_path / "chapter.tex").write_text("\\section{From the file}\nFile text.\n")
    monkeypatch.chdir(tmp_path)
    for command in ["\\input{chapter}", "\\input{chapter.tex}", "\\include{chapter}"]:
        doc = read(command + "\n\nAfter.")
        assert doc["blocks"] == [{"t": "Para", "c": [{"t": "Str", "c": "After."}]}], command


def test_expansion_bound_is_an_error_naming_it():
    with pytest.raises(RuntimeError, match="64 bytes per input byte plus 16 KiB"):
        _ffi_wrapper.convert("latex", "json", r"\newcommand\D[1]{\D{#1#1}}\D{x}")
    # Unexpanded, the same text reads.
    read(r"\newcommand\D[1]{\D{#1#1}}\D{x}", "latex-latex_macros")


def _expansion_bound(source):
    # 256 expansions, and 8 more per byte of input.
    return 256 + 8 * len(source.encode())


_PAST_THE_COUNT = "LaTeX macro expansion passed 256 expansions plus 8 per input byte"
_PADDING = "\n%" + "p" * 1000 + "\n"

# Macros that call themselves: the count of expansions grows with the input,
# so a few bytes stop after a few hundred expansions, not a hundred thousand,
# and a read that passes the count fails naming it rather than keep part of
# the text.  Only the nesting of expansions stops a chain of calls, each the
# last thing its body reads.  (name, source, expected plain text or None,
# error or None)
SELF_CALLING = [
    ("tree of groups", r"\def\f{{x\f\f}}\f", None, _PAST_THE_COUNT),
    ("tree of groups in a longer input", r"\def\f{{x\f\f}}\f" + _PADDING, None, _PAST_THE_COUNT),
    ("tree of groups with text after it", r"\def\f{{x\f\f}}\f after", None, _PAST_THE_COUNT),
    ("tree of calls that print nothing", r"\def\a{\a\a}\a", None, _PAST_THE_COUNT),
    ("chain stops at the nesting of expansions", r"\def\f{x\f}\f", "x" * 200, None),
    ("tree of calls in math", r"\def\f{\f\f}\(\f\)", None, _PAST_THE_COUNT),
]


@pytest.mark.parametrize("name,source,expected,error", SELF_CALLING, ids=[r[0] for r in SELF_CALLING])
def test_self_calling_macros_stop_within_a_bound_of_the_input(name, source, expected, error):
    if error is None:
        assert _ffi_wrapper.convert("latex", "plain", source).strip() == expected
    else:
        with pytest.raises(RuntimeError, match=error):
            _ffi_wrapper.convert("latex", "plain", source)


def test_tree_of_notes_fails_at_the_expansion_count():
    # Each note is a reader of its own; all of them draw on one budget, so
    # the tree stops at the count of the whole read.
    with pytest.raises(RuntimeError, match=_PAST_THE_COUNT):
        read(r"\def\f{\footnote{x\f\f}}\f")


def _sixteen_calls_each(wrap, extra):
    # \t expands to sixteen calls of \m: seventeen expansions for two bytes
    # of input, one more than those two bytes add to the count.  As many
    # calls of \t as the definitions add to the count reach it exactly.
    head = r"\def\m{x}\def\t{" + wrap.format(r"\m" * 16) + "}"
    calls = _expansion_bound(head) + extra
    return head + r"\t" * calls, calls


# Calls that reach the count exactly are all expanded; one more fails the
# read, in the text, in the readers of notes and in math alike.  (name, wrap
# of the sixteen calls)
EXPANSION_COUNT = [
    ("text", "{}"),
    ("notes", r"\footnote{{{}}}"),
    ("math", r"\({}\)"),
]


@pytest.mark.parametrize("name,wrap", EXPANSION_COUNT, ids=[r[0] for r in EXPANSION_COUNT])
def test_calls_at_the_expansion_count_read_and_one_more_fails(name, wrap):
    at, calls = _sixteen_calls_each(wrap, 0)
    assert 17 * calls == _expansion_bound(at)
    assert "".join(plain_text(read(at)["blocks"], [], math=True)) == "x" * 16 * calls
    past, _ = _sixteen_calls_each(wrap, 1)
    with pytest.raises(RuntimeError, match=_PAST_THE_COUNT):
        read(past)


def _writer_built():
    try:
        _ffi_wrapper.convert("latex", "latex", "x")
        return True
    except RuntimeError:
        return False


ROUND_TRIP = [
    r"\section{Intro}\label{intro}",
    r"Some \emph{emphasis}, \textbf{strong} and \textsc{caps}.",
    r"Inline \texttt{code} and a link \url{https://example.org}.",
    r"A note.\footnote{Inside.}",
    r"Math $x^2$ and \[y\].",
    r"Quotes ``double'' and `single'.",
    "A line\\\\\nbreak.",
]


@pytest.mark.skipif(not _writer_built(), reason="the LaTeX writer is not built yet")
@pytest.mark.parametrize("source", ROUND_TRIP)
def test_writer_output_reads_back(source):
    doc = _ffi_wrapper.convert("latex", "json", source)
    written = _ffi_wrapper.convert("json", "latex", doc)
    assert json.loads(_ffi_wrapper.convert("latex", "json", written)) == json.loads(doc)


def _pixel(path):
    from PIL import Image

    Image.new("RGB", (4, 4), (200, 0, 0)).save(path)


@pytest.mark.skipif(shutil.which("pdflatex") is None, reason="pdflatex is not installed")
def test_environment_fixture_compiles_with_pdflatex(tmp_path):
    shutil.copy(FIXTURES / "environments.tex", tmp_path / "environments.tex")
    _pixel(tmp_path / "pixel.png")
    result = subprocess.run(
        ["pdflatex", "-halt-on-error", "-interaction=nonstopmode", "environments.tex"],
        cwd=tmp_path, capture_output=True, text=True, timeout=120,
    )
    assert result.returncode == 0, result.stdout[-2000:]


def test_environment_fixture_reads():
    doc = read((FIXTURES / "environments.tex").read_text())
    assert doc["meta"]["abstract"]["t"] == "MetaBlocks"
    kinds = [b["t"] for b in doc["blocks"]]
    assert kinds == [
        "Header", "BulletList", "OrderedList", "DefinitionList", "BlockQuote", "Div", "Div",
        "Header", "CodeBlock", "CodeBlock", "CodeBlock", "CodeBlock",
        "Header", "Figure", "Table", "Table", "Table", "Table", "Figure", "Para",
    ]
    blocks = doc["blocks"]
    assert blocks[8]["c"][1] == "int main() { return 0; } % kept"
    assert blocks[9]["c"][0] == ["", ["python"], [["language", "Python"], ["caption", "Demo"]]]
    figure = blocks[13]["c"]
    assert figure[0][0] == "fig:pic"
    image = figure[2][0]["c"][0]["c"]
    assert image[0][2] == [["width", "50%"]] and image[2][0] == "pixel.png"
    table = blocks[14]["c"]
    assert table[0][0] == "tab:num"
    assert plain_text(table[1], []) == ["Numbers"]
    head_rows = table[3][1]
    assert len(head_rows) == 1
    body_rows = table[4][0][3]
    assert [len(r[1]) for r in body_rows] == [3, 2]
    assert body_rows[1][1][0][3] == 2  # the \multicolumn span
    assert len(blocks[15]["c"][3][1]) == 1  # the booktabs head row


ROUND_TRIP_BLOCKS = [
    "\\begin{enumerate}\n\\item One\n\n\\item Two\n\\end{enumerate}",
    "\\begin{description}\n\\item[Term] Definition.\n\\end{description}",
    "\\begin{quote}\nQuoted text.\n\\end{quote}",
    "\\begin{verbatim}\ncode {x} % y\n\\end{verbatim}",
]


@pytest.mark.skipif(not _writer_built(), reason="the LaTeX writer is not built yet")
@pytest.mark.parametrize("source", ROUND_TRIP_BLOCKS)
def test_writer_blocks_read_back(source):
    doc = _ffi_wrapper.convert("latex", "json", source)
    written = _ffi_wrapper.convert("json", "latex", doc)
    assert json.loads(_ffi_wrapper.convert("latex", "json", written)) == json.loads(doc)


STANDALONE_READ_BACK = [
    ("code", "Hi\n\n```\ncode line\n```\n", ["Hi", "code", "line"]),
    ("highlighted code", "```python\ndef f(x):\n    return x\n```\n", ["def", "return"]),
    ("table", "| Name | Size |\n|------|------|\n| apple | large |\n", ["Name", "Size", "apple", "large"]),
    ("math", "Energy $E = mc^2$ and\n\n$$\\int_0^1 x\\,dx$$\n", ["Energy", "and"]),
    ("notes", "Text.[^1]\n\n[^1]: Inside the note.\n\n    ```\n    noted code\n    ```\n",
     ["Text", "Inside", "note", "noted", "code"]),
]


@pytest.mark.skipif(not _writer_built(), reason="the LaTeX writer is not built yet")
@pytest.mark.parametrize("name,markdown,words", STANDALONE_READ_BACK, ids=[r[0] for r in STANDALONE_READ_BACK])
def test_standalone_output_reads_back(name, markdown, words):
    # The template's preamble defines and saves commands under \makeatletter
    # and \ExplSyntaxOn; reading it changes nothing the body reads as.
    standalone = _ffi_wrapper.convert("gfm", "latex", markdown, standalone=True)
    body = _ffi_wrapper.convert("gfm", "latex", markdown)
    text = _ffi_wrapper.convert("latex", "plain", standalone)
    assert text == _ffi_wrapper.convert("latex", "plain", body)
    for word in words:
        assert word in text


NAME_CHARACTERS = [
    # "@" continues a name after \makeatletter: \p@a and \p@b are two macros,
    # not two definitions of \p (the second calling itself).
    ("at letter", "\\makeatletter\n\\def\\p@a{A}\n\\def\\p@b{\\p@a B}\n\\makeatother\n\n"
     "\\makeatletter\\p@b\\makeatother", "AB"),
    ("expl letters", "\\ExplSyntaxOn\n\\def\\p_a:n{A}\n\\ExplSyntaxOff\n\n"
     "\\ExplSyntaxOn\\p_a:n\\ExplSyntaxOff", "A"),
    # A body keeps the names it was defined with.
    ("body read as defined", "\\makeatletter\n\\def\\p@a{A}\n\\def\\show{\\p@a}\n\\makeatother\n\n\\show", "A"),
    # Outside \makeatletter "@" is a character after the name.
    ("at other", "\\def\\p{P}\n\n\\p@x", "P@x"),
    # A copy saved by \let keeps the meaning the name had then.
    ("saved meaning", "\\def\\p{A}\n\\let\\q\\p\n\\def\\p{B\\q}\n\n\\p", "BA"),
    ("saved with equals", "\\def\\p{A}\n\\let\\q = \\p\n\\renewcommand\\p{B\\q}\n\n\\p", "BA"),
    ("let to an unknown command", "\\def\\p{A}\n\\let\\p\\relax\n\n\\p x", "x"),
]


@pytest.mark.parametrize("name,source,expected", NAME_CHARACTERS, ids=[r[0] for r in NAME_CHARACTERS])
def test_macro_names_and_saved_meanings(name, source, expected):
    assert _ffi_wrapper.convert("latex", "plain", source).strip() == expected
