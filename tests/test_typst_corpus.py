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


def test_most_documents_keep_their_words(monkeypatch):
    failing = []
    for row in ROWS:
        missing = missing_distinct(row.reference() or "", read_in_folder(row, monkeypatch))
        if missing:
            failing.append((row.file, missing[:5]))
    share = 1 - len(failing) / len(ROWS)
    # What still fails is mostly text the compiler makes itself (figure
    # supplements, numbering, fields shown as values) and right-to-left runs.
    assert share >= 0.935, failing


def test_the_template_document_keeps_its_words(monkeypatch):
    (row,) = [r for r in ROWS if r.file.startswith("typst-packages/charged-ieee/")]
    assert kept(row.reference(), read_in_folder(row, monkeypatch)) >= 0.95
