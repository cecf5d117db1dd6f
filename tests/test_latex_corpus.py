"""Real LaTeX documents (tests/corpus/latex) keep their words, and the
constructs of real files that once swallowed text: unclosed quotes, example
documents inside environments, verbatim environments and short verb
characters defined in the preamble."""
import pytest

import corpus_words
from _ffi_wrapper import convert

ROWS = corpus_words.rows("latex")


# The reference of this paper removes the accent commands inside names
# ("Th{\\o}rv{\\"a}ld" gives the words "th", "rv", "a" and "ld", which no
# output that shows the name "Thørväld" holds) and keeps the body of a
# macro definition; those 16 of its 228 words are the whole of what it lacks.
FLOORS = {"acmart/samples/sample-acmcp.tex": 0.92}


@pytest.mark.parametrize("row", ROWS, ids=[r.id for r in ROWS])
def test_corpus_document_keeps_its_words(row):
    # Standalone, so that the title, the authors and the abstract show.
    out = corpus_words.html_text(convert(row.reader, "html", row.read(), standalone=True))
    kept = corpus_words.kept(row.reference(), out)
    missing = corpus_words.missing_words(row.reference(), out)
    assert kept >= FLOORS.get(row.file, 0.95), (round(kept, 4), missing.most_common(20))


@pytest.mark.parametrize(
    "source, expected",
    [
        # An opening quote that closes nowhere in its paragraph is a mark.
        ('A ``quoted" text.\n\n\\section{Next}\n\nPara two.', "A \u201cquoted\" text.\n\nNext\n\nPara two."),
        ("A `single text.\n\n\\section{Next}\n\nPara two.", "A \u2018single text.\n\nNext\n\nPara two."),
        ("x ``a\n\\begin{itemize}\\item i\\end{itemize}\nafter", "x \u201ca\n\n- i\n\nafter"),
        ("\\emph{``a} b", "\u201ca b"),
        # Closed quotes still are quotations, nested ones too.
        ("A ``q'' and `s' ok", "A \u201cq\u201d and \u2018s\u2019 ok"),
        ("``outer `inner' end''", "\u201couter \u2018inner\u2019 end\u201d"),
        # A document shown inside an environment is not the document.
        (
            "\\chapter{X}\nHello \\begin{lstcode}\n\\documentclass{report}\n\\begin{document}\nA\n"
            "\\end{document}\n\\end{lstcode}\nafter\n",
            "X\n\nHello\n\nA\n\nafter",
        ),
        # \MakeShortVerb makes its character a verbatim delimiter.
        (
            "\\documentclass{article}\\usepackage{shortvrb}\\MakeShortVerb{\\|}\\begin{document}"
            "Use |\\end{document}| here. More text.\\end{document}",
            "Use \\end{document} here. More text.",
        ),
        (
            "\\documentclass{article}\\MakeShortVerb{\\|}\\begin{document}"
            "A |x| B and \\DeleteShortVerb{\\|}C|D\\end{document}",
            "A x B and C|D",
        ),
        # Environments defined as verbatim in the preamble are verbatim.
        (
            "\\documentclass{article}\\lstnewenvironment{code}{}{}\\begin{document}A\n\\begin{code}\n"
            "\\begin{document}x \\end{document}\n\\end{code}\nB\\end{document}",
            "A\n\n    \\begin{document}x \\end{document}\n\nB",
        ),
        (
            "\\documentclass{article}\\DefineVerbatimEnvironment{ex}{Verbatim}{}\\begin{document}A\n"
            "\\begin{ex}\n\\section{no}\n\\end{ex}\nB\\end{document}",
            "A\n\n    \\section{no}\n\nB",
        ),
    ],
)
def test_real_file_constructs(source, expected):
    assert convert("latex", "plain", source).strip() == expected


@pytest.mark.parametrize(
    "source, expected",
    [
        # One \\author per author: every one is an author, also after
        # running text such as an address.
        (
            "\\begin{document}\\title{T}\\author{A B}\\email{a@b.c}\n\\author{C D}\\affiliation{"
            "\\institution{Inst}\n\\city{Town}\n\\country{Land}}\n\nx\\end{document}",
            "T\nA B; C D\n\na@b.c\n\nInst Town Land\n\nx",
        ),
        # Documentation classes name arguments and commands in running text.
        ("Use \\cs{foo} with \\marg{name} and \\oarg{opt} \\meta{text}.", "Use foo with name and opt text."),
    ],
)
def test_text_of_class_commands_shows(source, expected):
    assert convert("latex", "plain", source, standalone=True).strip() == expected
