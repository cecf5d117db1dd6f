"""The Org documents of the corpus (tests/corpus/org): Org's guide, its
documentation files and its test examples keep the words Emacs' export
shows for them."""
import re

from _ffi_wrapper import convert
from corpus_words import missing_distinct, rows

ROWS = rows("org")


def reference_text(row):
    # The export writes each link's target after it ("<https://...>"), the
    # author (else the user it ran as) first, and a table of contents whose
    # entries may be alternative titles the document keeps in properties.
    text = re.sub(r"<[^<>\s]+>", " ", row.reference() or "")
    author = re.search(r"^#\+author:[ \t]*(.*)$", row.read(), re.M | re.I)
    first, _, rest = text.partition("\n")
    if first.strip() in ("root", author.group(1).strip() if author else "root"):
        text = rest
    return re.sub(r"Table of Contents\n_+\n(?:\n.*?\n\n|\s*\Z)", "", text, count=1, flags=re.S)


def test_documents_keep_their_words(monkeypatch):
    failing = {}
    for row in ROWS:
        monkeypatch.chdir(row.path.parent)
        missing = missing_distinct(reference_text(row), convert(row.reader, "plain", row.read()))
        if missing:
            failing[row.file] = missing[:5]
    # The two that still miss words take them from files they #+INCLUDE.
    assert len(failing) <= 2, failing
