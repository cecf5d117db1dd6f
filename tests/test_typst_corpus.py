"""The Typst documents of the corpus (tests/corpus/typst): Typst's own test
documents and a real template document, read in their folders, keep the
words the Typst compiler shows for them."""
import pytest

from _ffi_wrapper import convert
from corpus_words import html_text, kept, missing_distinct, rows

ROWS = rows("typst")


def read_in_folder(row, monkeypatch):
    # Imports and images resolve against the document's folder, as they did
    # for the compiler.
    monkeypatch.chdir(row.path.parent)
    return html_text(convert(row.reader, "html5", row.read()))


S = "typst/tests/suite/"

# The documents that still lose words, each with what loses them: text the
# compiler makes itself (figure supplements and counters, heading and
# reference numbering, a bibliography laid out from its file), which the
# document model leaves to the writers' numbering as the other readers do,
# and the few constructs the model has no place for.
LEFT_FAILING = {
    "typst-packages/charged-ieee/main.typ": "the bibliography's entries, laid out from refs.bib",
    S + "layout/flow/footnote/footnote-in-place.typ": "the figure supplement",
    S + "layout/grid/cell/grid-cell-set.typ": "a cell show rule showing the cells' fields",
    S + "layout/grid/rowspan/grid-rowspan-split-3.typ": "a placed word the output runs into the cell's text",
    S + "layout/spacing/issue-5244-consecutive-weak-space-heading.typ": "heading numbering",
    S + "model/figure/figure-caption-where-selector.typ": "the figure supplement",
    S + "model/figure/figure-localization-el.typ": "the figure supplement",
    S + "model/figure/figure-localization-fr.typ": "the figure supplement",
    S + "model/figure/figure-theorem.typ": "the figure supplement",
    S + "model/figure/issue-4966-figure-float-counter.typ": "the figure supplement and counter",
    S + "model/ref/ref-basic.typ": "heading numbering and reference supplements",
}


# How a laid-out reference is compared: (reference, output, source, the words
# missing).
COMPARISONS = [
    # Cells set side by side run together on the page.
    ("x y\nxy", "x\n\ny", "#grid([x], [y])", []),
    ("aa bb", "a b a b", "#box[a b] #box[a b]", []),
    # A word the source writes is kept as it stands, whatever its pieces.
    ("into", "to in", "into", ["into"]),
    # Without the source, every word stands on its own.
    ("xy", "y x", None, ["xy"]),
    # A run of words the output lacks.
    ("xq", "x y", "#grid([x], [y])", ["xq"]),
    # A word hyphenated at the end of a column, the next line beginning in the
    # neighbouring column, or in its own.
    ("warm diame\u00ad\nwelcomes risma", "warm welcomes\n\ndiamerisma", "", []),
    ("exam\u00ad\nple", "example", "", []),
    # A hyphenated word whose first half the output lacks.
    ("exam\u00ad\nple", "ple", "", ["example"]),
]


@pytest.mark.parametrize("reference, output, source, missing", COMPARISONS)
def test_a_laid_out_reference_is_compared_word_by_word(reference, output, source, missing):
    assert missing_distinct(reference, output, source) == missing


def test_most_documents_keep_their_words(monkeypatch):
    failing = {}
    for row in ROWS:
        missing = missing_distinct(row.reference() or "", read_in_folder(row, monkeypatch), row.read())
        if missing:
            failing[row.file] = missing[:5]
    share = 1 - len(failing) / len(ROWS)
    assert share >= 0.972, failing
    # Every other document keeps its words.
    assert {f: m for f, m in failing.items() if f not in LEFT_FAILING} == {}


def test_the_template_document_keeps_its_words(monkeypatch):
    (row,) = [r for r in ROWS if r.file.startswith("typst-packages/charged-ieee/")]
    assert kept(row.reference(), read_in_folder(row, monkeypatch)) >= 0.95
