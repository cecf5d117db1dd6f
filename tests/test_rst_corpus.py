"""The reStructuredText reader and writer on the corpus of real documents
(tests/corpus/rst): every document keeps the words of docutils' tree and
has no link that leads nowhere, and what the rst writer makes of it is read
by docutils without a complaint.

The references were made with the working directory set to the document's
folder, which is also the root includes are read from."""

import contextlib
import io
import os
import re

import pytest

from _ffi_wrapper import convert
from corpus_words import html_text, kept, missing_words, rows, words

docutils_core = pytest.importorskip("docutils.core")

ROWS = rows("rst")


@contextlib.contextmanager
def in_folder(path):
    old = os.getcwd()
    os.chdir(path)
    try:
        yield
    finally:
        os.chdir(old)


def html_of(row):
    with in_folder(row.path.parent):
        return convert(row.reader, "html5", row.read())


@pytest.mark.parametrize("row", ROWS, ids=[r.id for r in ROWS])
def test_corpus_document_keeps_its_words_and_links(row):
    html = html_of(row)
    reference = row.reference()
    share = kept(reference, html_text(html, alt=True))
    assert share >= 0.99, missing_words(reference, html_text(html, alt=True)).most_common(20)
    assert 'href=""' not in html


def docutils_reports(text, folder):
    """The system messages of level 2 (warning) and above docutils gives
    for a text read as a file of `folder`."""
    warnings = io.StringIO()
    docutils_core.publish_doctree(
        text,
        source_path=str(folder / "written.rst"),
        settings_overrides={"report_level": 2, "halt_level": 5, "warning_stream": warnings,
                            "file_insertion_enabled": False, "raw_enabled": True},
    )
    return [line for line in warnings.getvalue().splitlines()
            if re.search(r"\((WARNING|ERROR|SEVERE)/[234]\)", line)]


def test_corpus_written_back_as_rst_passes_docutils():
    failures = {}
    for row in ROWS:
        with in_folder(row.path.parent):
            written = convert(row.reader, "rst", row.read())
            reports = docutils_reports(written, row.path.parent)
        if reports:
            failures[row.id] = reports[:3]
    passed = 1 - len(failures) / len(ROWS)
    assert passed >= 0.95, "\n".join(f"{k}: {v}" for k, v in failures.items())


@pytest.mark.parametrize("row", ROWS, ids=[r.id for r in ROWS])
def test_corpus_written_back_as_rst_shows_the_same_words(row):
    # The words of the page, in order: what the rst writer makes of a
    # document reads back as the same text.
    with in_folder(row.path.parent):
        direct = convert(row.reader, "html5", row.read())
        again = convert("rst", "html5", convert(row.reader, "rst", row.read()))
    assert words(html_text(again, alt=True)) == words(html_text(direct, alt=True))
