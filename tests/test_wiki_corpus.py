"""The MediaWiki and DokuWiki cases of the corpus (tests/corpus/mediawiki:
MediaWiki's parser tests; tests/corpus/dokuwiki: DokuWiki's pages and its
parser-mode test inputs) keep the words of their expected rendering."""
import re

import pytest

from _ffi_wrapper import convert
from corpus_words import html_text, missing_distinct, rows


def mediawiki_reference(row):
    # A page of four or more headings gets a generated table of contents
    # ("Contents", then numbered entries), which the reader does not make.
    text = row.reference() or ""
    return re.sub(r"\AContents\n\n(?:\d[\d.]* [^\n]*\n\n)*", "", text)


def dokuwiki_reference(row):
    # "~~INFO:syntaxplugins~~" lists the plugins of the installation that
    # rendered the page.
    text = row.reference() or ""
    if "~~INFO:syntaxplugins~~" in row.read():
        text = re.sub(r"\n[^\n]*plugin[^\n]*\n\n[^\n]*Unknown purpose[^\n]*", "\n", text)
    return text


@pytest.mark.parametrize("kind, reference", [("mediawiki", mediawiki_reference), ("dokuwiki", dokuwiki_reference)])
def test_cases_keep_their_words(kind, reference):
    cases = rows(kind)
    failing = {}
    for row in cases:
        missing = missing_distinct(reference(row), html_text(convert(row.reader, "html5", row.read())))
        if missing:
            failing[row.file] = missing[:5]
    assert 1 - len(failing) / len(cases) >= 0.97, failing
