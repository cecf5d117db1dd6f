"""What the LaTeX reader reads from real documents, and what the LaTeX and
Beamer writers write compiling under pdflatex with the default templates.

Documents are compiled in batches: the standalone documents that share a
preamble become one file whose bodies follow each other, each announced in
the log, so one pdflatex run checks many of them and a failure still names
its document.

LaTeX -> LaTeX -> pdflatex over the project's fixtures and the LaTeX base's
sample files shipped with TeX Live (small2e.tex, sample2e.tex, ltxcheck.tex,
testpage.tex).  Before these changes small2e.tex and ltxcheck.tex read as
empty documents (the document's end marker stood in a comment),
sample2e.tex did not compile (its "\\," read back as U+2006) nor did
article.tex (display math environments inside \\[ \\]); afterwards all of
them compile, with both writers.  bench/latex_corpus/corpus.py runs the same
check over every LaTeX document TeX Live ships on Debian; its figures are in
bench/README.md.
"""

import dataclasses
import json
import pathlib
import re
import shutil
import subprocess

import pytest
from hypothesis import given

import _ffi_wrapper
import docgen

FIXTURES = pathlib.Path(__file__).parent / "fixtures" / "latex"
LATEX_BASE = pathlib.Path("/usr/share/texlive/texmf-dist/tex/latex/base")

needs_tex = pytest.mark.skipif(shutil.which("pdflatex") is None, reason="pdflatex is missing")


def convert(source, target, text, **options):
    return _ffi_wrapper.convert(source, target, text, **options)


def read(text):
    return json.loads(convert("latex", "json", text))


def walk(node):
    if isinstance(node, dict):
        yield node
        for v in node.values():
            yield from walk(v)
    elif isinstance(node, list):
        for v in node:
            yield from walk(v)


def maths(doc):
    return [n["c"][1] for n in walk(doc["blocks"]) if n.get("t") == "Math"]


def words(doc):
    return [n["c"] for n in walk(doc["blocks"]) if n.get("t") == "Str"]


# ---------------------------------------------------------------- batching

def split_standalone(tex):
    head, sep, rest = tex.partition("\\begin{document}\n")
    assert sep, tex[:500]
    body, sep, _ = rest.rpartition("\\end{document}")
    assert sep, tex[-500:]
    return head + sep.replace("\\end{document}", "\\begin{document}\n"), body


# The images the documents name, as files beside them.
IMAGES = ("a.png", "pixel.png", "small.png", "img/b c.jpg")


def make_images(directory):
    from PIL import Image
    for name in IMAGES:
        path = directory / name
        path.parent.mkdir(parents=True, exist_ok=True)
        Image.new("RGB", (8, 6), "red").save(path)


def run_pdflatex(path):
    run = subprocess.run(
        ["pdflatex", "-interaction=nonstopmode", "-halt-on-error", "-no-shell-escape", path.name],
        cwd=path.parent, capture_output=True, timeout=300)
    return run.returncode == 0, path.with_suffix(".log").read_text(encoding="latin-1")


def compile_batch(named_documents, tmp_path):
    """Compiles standalone documents, those with the same preamble in one
    pdflatex run; fails naming the document whose body stopped the run.  A
    document that stops the batch but compiles alone (one before it left
    LaTeX in a state its own text never does) is passed, and the batch goes
    on after it."""
    make_images(tmp_path)
    groups = {}
    for name, tex in named_documents:
        head, body = split_standalone(tex)
        groups.setdefault(head, []).append((name, body))
    runs = 0
    for head, members in groups.items():
        while members:
            parts = [head]
            for i, (name, body) in enumerate(members):
                parts.append(f"\\typeout{{@@DOC {i}}}\n{body}\n\\typeout{{@@END {i}}}\n")
            parts.append("\\end{document}\n")
            runs += 1
            path = tmp_path / f"batch{runs}.tex"
            path.write_text("".join(parts), encoding="utf-8")
            ok, log = run_pdflatex(path)
            if ok:
                break
            error = log.find("\n!")
            started = re.findall(r"@@DOC (\d+)", log[:error if error >= 0 else len(log)])
            if not started:
                pytest.fail(f"the preamble does not compile:\n{log[error:error + 1500]}\n{head}")
            k = int(started[-1])
            name, body = members[k]
            alone = tmp_path / f"alone{runs}.tex"
            alone.write_text(f"{head}{body}\n\\end{{document}}\n", encoding="utf-8")
            ok, log = run_pdflatex(alone)
            if not ok:
                error = log.find("\n!")
                pytest.fail(f"{name} does not compile:\n{log[error:error + 1500]}\n--- body:\n"
                            f"{body[:3000]}")
            members = members[k + 1:]


# ---------------------------------------------------------------- the reader

SMALL2E_LIKE = ("\\documentclass{article}\n\\begin{document}  % plus the \\end{document} "
                "command at the end.\nFirst words.\n\\end{document}\nafter\n")

READER_CASES = [
    # The end marker in a comment on the begin line.
    ("end marker in a comment", SMALL2E_LIKE, ["First", "words."], []),
    # A marker in a comment before the real one.
    ("begin marker in a comment",
     "% \\begin{document} is below\n\\title{T}\n\\begin{document}\nBody.\n\\end{document}",
     ["Body."], []),
    # "\%" escapes the percent sign: what follows is not a comment.
    ("escaped percent", "\\documentclass{article}\n\\begin{document}\n100\\% sure \\end{document} gone",
     ["100%", "sure"], ["gone"]),
    # An example in a verbatim environment is not the document's end.
    ("verbatim example",
     "\\documentclass{article}\n\\begin{document}\n\\begin{verbatim}\n\\end{document}\n"
     "\\end{verbatim}\nAfter.\n\\end{document}", ["After."], []),
    ("lstlisting example",
     "\\begin{document}\nBefore.\n\\begin{lstlisting}\n\\begin{document}\n\\end{document}\n"
     "\\end{lstlisting}\nAfter.\n\\end{document}", ["Before.", "After."], []),
    # An example in the preamble is not the document's start either.
    ("comment environment in the preamble",
     "\\usepackage{comment}\n\\begin{comment}\n\\begin{document}\nNot this.\n\\end{comment}\n"
     "\\begin{document}\nThis.\n\\end{document}", ["This."], ["Not", "this."]),
    ("verb argument",
     "Use \\verb|\\begin{document}| here.\n\\begin{document}\nBody.\n\\end{document}",
     ["Body."], ["Use"]),
]


@pytest.mark.parametrize("name,source,present,absent", READER_CASES, ids=[c[0] for c in READER_CASES])
def test_document_markers_are_commands(name, source, present, absent):
    got = words(read(source))
    for w in present:
        assert w in got, got
    for w in absent:
        assert w not in got, got


MATH_CASES = [
    ("\\newcommand{\\R}{\\mathbb{R}}\nLet $x \\in \\R$.", ["x \\in \\mathbb{R}"]),
    ("\\newcommand{\\abs}[1]{\\lvert #1\\rvert}\n$\\abs{x} + \\abs y$",
     ["\\lvert x\\rvert + \\lvert y\\rvert"]),
    # An expansion ending in a control word does not run into the letter
    # after the call.
    ("\\newcommand{\\al}{\\alpha}\n$\\al b$", ["\\alpha b"]),
    ("\\def\\N{\\mathbb{N}}\n\\[ n \\in \\N \\]", ["n \\in \\mathbb{N}"]),
    ("\\newcommand{\\R}{\\mathbb{R}}\n\\begin{equation}\nf: \\R \\to \\R\n\\end{equation}",
     # The blank after a control word is not part of the text, as in TeX.
     ["\\begin{equation}\nf: \\mathbb{R}\\to \\mathbb{R}\n\\end{equation}"]),
    # A macro that ends the environment ends it.
    ("\\newcommand{\\be}{\\begin{equation}}\\newcommand{\\ee}{\\end{equation}}\n\\be x=1 \\ee\n\nNext",
     ["\\begin{equation}\nx=1\n\\end{equation}"]),
    # Commands that are no macro stay as written.
    ("$\\frac{a}{b} \\$ \\alpha$", ["\\frac{a}{b} \\$ \\alpha"]),
]


@pytest.mark.parametrize("source,expected", MATH_CASES)
def test_user_macros_expand_in_math(source, expected):
    assert maths(read(source)) == expected


def test_self_recursive_macro_in_math_stops():
    # The expansion limits hold in math as in text.
    try:
        doc = read("\\newcommand\\x{\\x}\n$a \\x b$ and $\\x$")
    except RuntimeError as e:
        assert "limit" in str(e) or "passed" in str(e) or "expansion" in str(e)
    else:
        assert len(maths(doc)) == 2


# ---------------------------------------------------------------- the writers

def md(text):
    return ("markdown", text)


def html(text):
    return ("html", text)


def native_json(blocks):
    return ("json", docgen.doc_json(blocks))


def para(*inlines):
    return {"t": "Para", "c": list(inlines)}


def s(text):
    return {"t": "Str", "c": text}


HEADING_WITH_LINK_AND_NOTE = native_json([{"t": "Header", "c": [1, ["h", [], []], [
    s("T"), {"t": "Space"},
    {"t": "Link", "c": [["l", [], []], [s("link")], ["https://example.com", ""]]},
    {"t": "Note", "c": [para(s("note"))]}]]}])

HEADING_STRUCK_WITH_NOTE = native_json([{"t": "Header", "c": [1, ["", [], []], [
    {"t": "Strikeout", "c": [s("x^1")]}, {"t": "Space"}, s("}"),
    {"t": "Note", "c": [para(s("note"))]}]]}])

HEADING_UNNUMBERED_UNDERLINED = native_json([{"t": "Header", "c": [2, ["", ["unnumbered"], []], [
    {"t": "Underline", "c": [s("u^")]}, {"t": "SoftBreak"}, s("}")]]}])

# The subject and keywords are written with their markup, which hyperref
# makes PDF strings of.
MARKUP = [{"t": "Strikeout", "c": [s("s^")]}, {"t": "Underline", "c": [s("u")]},
          {"t": "Span", "c": [["sid", [], []], [s("sp")]]},
          {"t": "Link", "c": [["lid", [], []], [s("l")], ["http://a", ""]]},
          {"t": "Image", "c": [["", [], []], [s("i")], ["a.png", ""]]}]
META_WITH_MARKUP = ("json", docgen.doc_json([para(s("x"))], meta={
    "subject": {"t": "MetaInlines", "c": MARKUP},
    "keywords": {"t": "MetaList", "c": [{"t": "MetaInlines", "c": MARKUP}] * 2}}))

RAW_HTML_ONLY = {"t": "Plain", "c": [{"t": "RawInline", "c": ["html", "</i>"]}]}
HEADING_P = {"t": "Header", "c": [4, ["", [], []], [s("P")]]}

# (name, input, what the LaTeX holds, what it must not hold)
WRITER_CASES = [
    ("break starting a division", html("<div><br></div>"), "\\mbox{}\\\\", None),
    ("break starting a paragraph", html("<p><br>text</p>"), "\\mbox{}\\\\", None),
    ("break starting an item", html("<ul><li><br></li></ul>"), "\\mbox{}\\\\", None),
    ("break inside emphasis at the start", html("<p><em><br>a</em></p>"),
     "\\mbox{}\\emph{\\newline", None),
    ("break after text", html("<p>a<br>b</p>"), "a\\\\\nb", "\\mbox{}"),
    # Beamer stops on a break right after a break, here the line's own and
    # the one ending the line.
    ("line ending in a break",
     native_json([{"t": "LineBlock", "c": [[s("a"), {"t": "LineBreak"},
                                            {"t": "RawInline", "c": ["html", "<b>"]}], [s("b")]]}]),
     "a\\\\\\mbox{}\\\\\nb", None),
    # What the standalone document holds is checked below.
    ("markup in the subject and keywords", META_WITH_MARKUP, None, None),
    ("breaks in strike-out around raw HTML",
     native_json([para({"t": "Strikeout", "c": [s("a"), {"t": "LineBreak"},
                                                {"t": "RawInline", "c": ["html", "<b>"]},
                                                {"t": "LineBreak"}, s("b")]})]),
     "\\st{a}\\\\\n\\mbox{}\\\\\n\\st{b}", None),
    ("break after emphasis ending in one",
     native_json([para({"t": "Emph", "c": [s("a"), {"t": "LineBreak"}]}, {"t": "LineBreak"}, s("b"))]),
     "}\\mbox{}\\\\\nb", None),
    # The strike-out command breaks on an internal link as on any other.
    ("internal link in strike-out",
     native_json([{"t": "Header", "c": [1, ["sec", [], []], [s("S")]]},
                  para({"t": "Strikeout", "c": [s("x"), {"t": "Link", "c": [["", [], []], [s("a")],
                                                                            ["#sec", ""]]}]})]),
     "\\st{x\\mbox{\\hyperref[sec]{a}}}", None),
    # A table sets no paragraph: after one the item's label still waits for
    # text, which a run-in heading does not give.
    ("table then run-in heading in an item",
     md("- | a |\n  |---|\n  | b |\n\n  #### P\n\n  text\n"), "}\n\n  \\mbox{}", None),
    # Nor does a block that writes nothing, in an item, a quote or a
    # definition, or a division holding only such blocks.
    ("raw HTML then run-in heading in an item",
     native_json([{"t": "BulletList", "c": [[RAW_HTML_ONLY, HEADING_P], [{"t": "HorizontalRule"}]]}]),
     "\\item\n  \\mbox{}", None),
    ("empty line block then run-in heading in a quote",
     native_json([{"t": "BlockQuote", "c": [{"t": "LineBlock", "c": [RAW_HTML_ONLY["c"]]}, HEADING_P]}]),
     "\\begin{quote}\n\\mbox{}", None),
    ("empty division then run-in heading in a definition",
     native_json([{"t": "DefinitionList", "c": [[[s("t")], [[{"t": "Div", "c": [["", [], []], [RAW_HTML_ONLY]]},
                                                          HEADING_P]]]]}]),
     "\\item[t]\n\\mbox{}", None),
    ("link as a definition term", md("[a](#x)\n:   def\n"), "\\item[{\\hyperref[x]{a}}]", None),
    ("image with a size as a term", md("![i](a.png){width=1cm}\n:   def\n"),
     "\\item[\\IfFileExists{a.png}{\\includegraphics[width=1cm,", None),
    ("plain term stays unbraced", md("Term\n:   def\n"), "\\item[Term]", None),
    ("heading with a link with an id and a note", HEADING_WITH_LINK_AND_NOTE,
     "\\section[\\texorpdfstring{T \\protect\\href{https://example.com}{link}}{T link}]",
     "T\\protect\\phantomsection"),
    # The bookmark is made from the short title or the contents entry of an
    # unnumbered heading: markup there stops the run unless it has plain text
    # of its own.  A circumflex accent with the group after it is taken apart
    # by the underline and strike-out commands.
    ("strike-out and circumflex in a short title", HEADING_STRUCK_WITH_NOTE,
     "\\section[\\texorpdfstring{\\st{x\\textasciicircum{}1} \\}}{x\\^{}1 \\}}]", None),
    ("underline in an unnumbered heading", HEADING_UNNUMBERED_UNDERLINED,
     "\\addcontentsline{toc}{subsection}{\\texorpdfstring{\\ul{u\\textasciicircum{}}", None),
    # The fonts make one sign of ",,", "!`", "?`", "``" (and ">>", below).
    ("ligature pairs kept apart", html("<p>a,,b !`c ?`d ``e``</p>"),
     "a,{},b !{}`c ?{}`d `{}`e`{}`", None),
    # ">>" would set a guillemet, and in an underline before math stop it.
    ("angle brackets before math in underline",
     native_json([para({"t": "Underline", "c": [s(">>"), {"t": "Math", "c": [{"t": "InlineMath"}, "x"]}]},
                       {"t": "Space"}, s("a<<b"))]),
     "\\ul{\\textgreater{}\\textgreater{}$x$} a\\textless{}\\textless b", None),
    # Beamer sets a caption as a box, where "\\\\" stops the run.
    ("breaks in a figure caption",
     html('<figure><img src="a.png"><figcaption><p>a<br>b</p><p>c</p></figcaption></figure>'),
     "\\caption{a\\newline\nb\\newline\nc}", None),
    ("break in a list in a cell", html("<table><tr><td><ul><li>a<br>b</li></ul></td></tr></table>"),
     "a\\newline", None),
    ("break in a cell paragraph",
     html("<table><tr><td><p>a<br>b</p><p>c</p></td></tr></table>"), "a\\newline", None),
    ("row span widens the table",
     html("<table><tr><td rowspan=2>a<td>b</tr><tr><td>c<td>d</tr></table>"),
     "\n& c & d \\\\", None),
    # A longtable cannot stand inside another: an inner table is a tabular,
    # its caption a line of text above it.
    ("table in a table cell",
     html("<table><tr><td><table><tr><td>a</td><td>b</td></tr></table></td><td>c</td></tr></table>"),
     "\\begin{tabular}{@{}ll@{}}\n\\toprule\\noalign{}\na & b \\\\\n\\bottomrule\\noalign{}\n"
     "\\end{tabular} & c \\\\", None),
    ("captioned table with a head in a table cell",
     html("<table><tr><td><table id=t><caption>Inner</caption><tr><th>h</th><th>i</th></tr>"
          "<tr><td>a</td><td>b</td></tr></table></td><td>c</td></tr></table>"),
     "Inner\\label{t}\\par\n\\begin{tabular}", "\\caption{Inner}"),
    ("grid table in a grid table",
     md("+-----------------+---+\n| +---+---+       | c |\n| | a | b |       |   |\n"
        "| +---+---+       |   |\n+-----------------+---+\n"), "\\end{tabular}", None),
    ("three tables deep",
     html("<table><tr><td><table><tr><td><table><tr><td>x</td></tr></table></td></tr></table></td></tr></table>"),
     "\\begin{tabular}{@{}l@{}}\n\\toprule\\noalign{}\nx", None),
    # A control character in a URL is percent-encoded, DEL included.
    ("DEL in a link URL", html("<p><a href='http://x/a&#127;b&#1;c'>l</a></p>"),
     "\\href{http://x/a\\%7Fb\\%01c}{l}", None),
    ("control characters dropped", html("<p>a&#127;b&#7;c\u0001d</p>"), "abcd", None),
    ("C1 control dropped", html("<p>x&#150;y</p>"), None, "\u0096"),
    ("unchecked task", md("- [ ] task\n"), "$\\square$", "\u2610"),
    ("checked task", md("- [x] done\n"), "$\\boxtimes$", "\u2612"),
    ("minus sign", html("<p>\u22125 \u2192 \u03b1</p>"), "$-$5 $\\rightarrow$ $\\alpha$", None),
    ("thin spaces", md("a\u2006b\u2009c\u202fd\u2002e\u2003f"),
     "a\\,b\\,c\\,d\\enspace{}e\\quad{}f", None),
    # CJK runs are set by the CJK package, in a font the writer names.
    ("character without a glyph", md("漢字 and ☃"), "\\rizozicjk{gbsn}{漢字} and ☃", None),
    # The underline and strike-out commands cannot take a CJK run apart:
    # its environment would select fonts while they measure.
    ("CJK run in underline and strike-out",
     native_json([para({"t": "Underline", "c": [s("a漢字")]}, {"t": "Space"},
                       {"t": "Strikeout", "c": [s("かな"), {"t": "Space"}, s("é")]})]),
     "\\ul{a\\mbox{\\rizozicjk{gbsn}{漢字}}} \\st{\\mbox{\\rizozicjk{min}{かな}}\n{é}}", None),
    ("display math environment", md("$$\\begin{align}a&=1\\end{align}$$\n"),
     "\\begin{align}a&=1\\end{align}", "\\[\\begin{align}"),
    ("equation from LaTeX", ("latex", "\\begin{equation}\nx=1\n\\end{equation}"),
     "\\begin{equation}\nx=1\n\\end{equation}", "\\["),
    ("split stays in display math", md("$$\\begin{split}a&=1\\end{split}$$\n"),
     "\\[\\begin{split}", None),
    ("thin space from LaTeX", ("latex", "a\\,b"), "a\\,b", "\u2006"),
    ("user macro in math from LaTeX", ("latex", "\\newcommand{\\R}{\\mathbb{R}}\n$x\\in\\R$"),
     "\\(x\\in\\mathbb{R}\\)", None),
    ("math symbols in math", native_json([para({"t": "Math", "c": [{"t": "InlineMath"},
                                                                    "a \u2212 \u03b1\u0007"]})]),
     "\\(a -  \\alpha \\)", None),
    # A local picture shows its description when the file is missing.
    ("missing picture with a size", md("![sized](gone.jpg){width=50%} text\n"),
     "\\IfFileExists{gone.jpg}{\\includegraphics[width=0.5\\linewidth,height=\\textheight,keepaspectratio,"
     "alt={sized}]{gone.jpg}}{sized}", None),
    ("control character in code", native_json([{"t": "CodeBlock", "c": [["", [], []],
                                                                        "a\u0001b"]}]),
     "\\begin{verbatim}\nab\n\\end{verbatim}", None),
    # A formula is written as LaTeX with the template's packages reads it; one
    # TeX cannot set shows its source as text, as in every other output.
    ("ordinary formula as written", md("$\\frac{a}{b} + \\alpha$\n"), "\\(\\frac{a}{b} + \\alpha\\)", None),
    ("math command LaTeX spells otherwise", md("$\\lparen x \\rparen$\n"), "\\(( x )\\)", "lparen"),
    ("math commands of packages not loaded", md("$\\bm{x} \\Alpha$\n"),
     "\\(\\boldsymbol{x} \\mathrm{A}\\)", None),
    ("math command without a LaTeX form", md("$\\overgroup{AB}$ x\n"),
     "\\(\\texttt{\\textbackslash{}overgroup\\{AB\\}}\\) x", "\\(\\overgroup"),
    ("math command nobody defines", md("$\\foo{x}$\n"), "\\(\\texttt{\\textbackslash{}foo\\{x\\}}\\)", None),
    ("math environment of a package not loaded", md("$$\\begin{rcases}a\\end{rcases}$$\n"),
     "\\[\\texttt{\\textbackslash{}begin\\{rcases\\}a", None),
    ("text command nobody defines in math", md("$\\text{\\sout{a}}$\n"),
     "\\(\\texttt{\\textbackslash{}text", None),
    ("unpaired brace in math", native_json([para({"t": "Math", "c": [{"t": "InlineMath"}, "\\text{"]})]),
     "\\(\\texttt{\\textbackslash{}text\\{}\\)", None),
    ("character of a formula as its command", md("$\u27e8x\u27e9$\n"), "\\(\\langle x\\rangle\\)", None),
    ("colour as a hex code in math", md("$\\textcolor{#228B22}{F}$\n"),
     "\\(\\textcolor[HTML]{228B22}{F}\\)", None),
    ("display environment in a table cell",
     md("| $$\\begin{equation}\\begin{split}a&=b\\end{split}\\end{equation}$$ |\n|---|\n| x |\n"),
     "\\(\\displaystyle \\begin{aligned}a&=b\\end{aligned}\\)", "\\begin{equation}"),
    ("align in a table cell", md("| $$\\begin{align}a&=b\\\\c&=d\\end{align}$$ |\n|---|\n| x |\n"),
     "\\(\\displaystyle \\begin{aligned}a&=b\\\\c&=d\\end{aligned}\\)", "\\begin{align}"),
    # Greek symbols no text font has are set as math; an angle bracket in text
    # stops no run.
    ("Greek symbols in text", md("\u03f5 \u03d5\n"), "$\\epsilon$ $\\phi$", None),
    ("angle bracket in text", md("a \u27e8 b\n"), "a \u27e8 b", None),
]


def written(case, writer):
    _, (source, text), *_ = case
    return convert(source, writer, text)


@pytest.mark.parametrize("writer", ["latex", "beamer"])
@pytest.mark.parametrize("case", WRITER_CASES, ids=[c[0] for c in WRITER_CASES])
def test_writer_rows(case, writer):
    name, _, holds, lacks = case
    out = written(case, writer)
    if holds is not None:
        assert holds in out, out
    if lacks is not None:
        assert lacks not in out, out


@pytest.mark.parametrize("writer", ["latex", "beamer"])
def test_markup_commands_are_disabled_in_pdf_strings(writer):
    source, text = META_WITH_MARKUP
    out = convert(source, writer, text, standalone=True)
    assert "pdfsubject={\\st{s\\textasciicircum{}}\\ul{u}" in out, out
    disabled = out.index("\\pdfstringdefDisableCommands{")
    assert disabled < out.index("pdfsubject=")
    for command in ("\\let\\st\\@firstofone", "\\let\\ul\\@firstofone",
                    "\\let\\phantomsection\\relax", "\\let\\rizozibounded\\@gobble",
                    "\\let\\IfFileExists\\@thirdofthree"):
        assert command in out[disabled:], out


@needs_tex
@pytest.mark.parametrize("writer", ["latex", "beamer"])
def test_writer_rows_compile(writer, tmp_path):
    docs = []
    for name, (source, text), _, _ in WRITER_CASES:
        docs.append((name, convert(source, writer, text, standalone=True)))
    compile_batch(docs, tmp_path)


CODE = "```\ncode line\n  indented\n```\n"


def indented(text, blanks):
    return "".join(" " * blanks + line if line.strip() else line for line in text.splitlines(True))


# Code wherever the blocks around it are indented in the LaTeX: the lines of
# its verbatim environment are the code's own.
VERBATIM_PLACES = [
    ("in a note", "A[^1].\n\n[^1]: Note.\n\n" + indented(CODE, 4)),
    ("in a division ending a note", "A[^1].\n\n[^1]: Note.\n\n" + indented("::: box\n" + CODE + ":::\n", 4)),
    ("in a division that is the note", "A[^1].\n\n[^1]:\n" + indented("::: box\n" + CODE + ":::\n", 4)),
    ("in a list item", "- item\n\n" + indented(CODE, 2)),
    ("in a quoted list", "> - item\n>\n" + "".join(">" + line for line in indented(CODE, 3).splitlines(True))),
    ("in a nested list", "- a\n\n  - b\n\n" + indented(CODE, 4)),
]


@pytest.mark.parametrize("name,text", VERBATIM_PLACES, ids=[c[0] for c in VERBATIM_PLACES])
def test_verbatim_lines_are_the_codes(name, text):
    out = convert("markdown", "latex", text)
    assert re.search(r"\\begin\{[Vv]erbatim\}\ncode line\n  indented\n\\end\{[Vv]erbatim\}", out), out


@needs_tex
def test_verbatim_places_compile(tmp_path):
    compile_batch([(name, convert("markdown", "latex", text, standalone=True)) for name, text in VERBATIM_PLACES],
                  tmp_path)


# ---------------------------------------------------------------- real documents

def real_documents():
    paths = sorted(FIXTURES.glob("*.tex"))
    for name in ("small2e.tex", "sample2e.tex", "ltxcheck.tex", "testpage.tex"):
        if (LATEX_BASE / name).exists():
            paths.append(LATEX_BASE / name)
    return paths


# Words each document must be read with: its body, not just its preamble.
EXPECTED_WORDS = {
    "small2e.tex": ["Words", "Emphasized", "backslash"],
    "sample2e.tex": ["Ordinary", "Displayed", "environment"],
    "ltxcheck.tex": ["ltxcheck.aux"],
}


@pytest.mark.parametrize("path", real_documents(), ids=lambda p: p.name)
def test_real_documents_read_their_body(path):
    doc = read(path.read_text(encoding="utf-8", errors="replace"))
    got = " ".join(words(doc))
    assert got, "nothing read"
    for w in EXPECTED_WORDS.get(path.name, []):
        assert w in got, got[:2000]


@needs_tex
@pytest.mark.parametrize("writer", ["latex", "beamer"])
def test_real_documents_compile_written_back(writer, tmp_path):
    docs = []
    for path in real_documents():
        doc = convert("latex", "json", path.read_text(encoding="utf-8", errors="replace"))
        docs.append((path.name, convert("json", writer, doc, standalone=True)))
    compile_batch(docs, tmp_path)


# ---------------------------------------------------------------- generated

# Raw TeX is written as it stands: what it holds is the document's own
# business, so the generated documents hold raw HTML only.
GENERATED = dataclasses.replace(docgen.DEFAULT, raw_formats=("html",))


def without_notes_in_headings(blocks):
    """A heading's text is written again into the table of contents and,
    at levels 4 and 5, set in a box: a note there can hold no paragraphs
    (it would need a note mark in the heading and its text after it), so
    headings are generated without notes."""
    def strip(inlines):
        return docgen.walk(inlines, lambda n: [] if n["t"] == "Note" else n)

    def f(node):
        if node["t"] == "Header":
            level, attr, inlines = node["c"]
            return {"t": "Header", "c": [level, attr, docgen._canonical(strip(inlines))]}
        return node
    return docgen.walk(blocks, f)


def without_tables_in_notes(blocks):
    """A Beamer note's text is a short argument that no longtable can stand
    in: the tables of notes are left out for Beamer."""
    def f(node):
        if node["t"] == "Note":
            return {"t": "Note", "c": [b for b in node["c"] if b["t"] != "Table"]}
        return node
    return docgen.walk(blocks, f)


def normalised(doc, writer):
    value = json.loads(doc)
    value["blocks"] = without_notes_in_headings(value["blocks"])
    if writer == "beamer":
        value["blocks"] = without_tables_in_notes(value["blocks"])
    return json.dumps(value, ensure_ascii=False)


@needs_tex
@pytest.mark.parametrize("writer", ["latex", "beamer"])
def test_generated_latex_compiles(writer, tmp_path):
    docs = []

    @docgen.examples(30)
    @given(docgen.documents(GENERATED))
    def collect(doc):
        doc = normalised(doc, writer)
        docs.append((doc, convert("json", writer, doc, standalone=True)))

    collect()
    compile_batch(docs, tmp_path)
