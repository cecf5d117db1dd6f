"""Markdown written as EPUB 3 and EPUB 2 books and read back with the "epub"
reader: every note, picture, author and word comes back, in order.  The
books are the examples corpus of the EPUB writers and generated documents.

A book holds its document in another shape than the Markdown reader gives
it: one chapter per top-level section, behind an anchor named after its
file; identifiers and internal links renamed after the chapter files;
notes gathered at the end of each chapter and put back at their reference
by the reader; a title page (which EPUB 2 has no way to mark, so it reads
back as text).  The comparison is therefore of what a reader of the book
sees: the words of the text in order, each note's words, each picture's
file and description, the authors in order."""
import json
import urllib.parse

from hypothesis import given
from hypothesis import strategies as st
import pytest

import docgen
from _ffi_wrapper import convert
from epub_corpus import corpus

FLAVOURS = ("epub3", "epub2")
CORPUS_READER = "gfm+footnotes+definition_lists+yaml_metadata_block"
AUTHORS = ("Zoe Last", "Adam First", "Mia Middle")


def facets(doc):
    """The words outside notes, the words of each note, the pictures (file
    and description words) and the authors of a JSON document."""
    text, notes, pictures = [], [], []

    def words_of(x, out):
        if isinstance(x, list):
            for v in x:
                words_of(v, out)
            return
        if not isinstance(x, dict):
            return
        t, c = x.get("t"), x.get("c")
        if t == "Str":
            out.append(c)
        elif t in ("Space", "SoftBreak", "LineBreak"):
            out.append(" ")
        elif t == "Code":
            out.append(c[1])
        elif t == "CodeBlock":
            out.append(" " + c[1] + " ")
        elif t == "Note":
            note = []
            words_of(c, note)
            notes.append("".join(note).split())
        elif t == "Image":
            alt = []
            words_of(c[1], alt)
            pictures.append((urllib.parse.unquote(c[2][0]).rsplit("/", 1)[-1], "".join(alt).split()))
            out.append(" ")
            out.extend(alt)
            out.append(" ")
        elif t in ("Math", "RawInline", "RawBlock"):
            pass
        else:
            words_of(c, out)
            if t in ("Para", "Plain", "Header"):
                out.append(" ")

    words_of(doc["blocks"], text)
    authors = doc["meta"].get("author")
    if authors is not None:
        items = authors["c"] if authors["t"] == "MetaList" else [authors]
        authors = ["".join(i["c"] if i["t"] == "Str" else " " for i in item["c"]) for item in items]
    return "".join(text).split(), notes, pictures, authors


def book_facets(markdown, flavour, reader):
    book = convert(reader, flavour, markdown)
    return facets(json.loads(convert("epub", "json", book)))


def without_title_page(words, title_words):
    """The words after the title page that EPUB 2 keeps as text: the title
    and the authors, at the start."""
    if words[:len(title_words)] == title_words:
        return words[len(title_words):]
    return words


def assert_book_keeps(markdown, flavour, reader):
    want_text, want_notes, want_pictures, want_authors = facets(json.loads(convert(reader, "json", markdown)))
    got_text, got_notes, got_pictures, got_authors = book_facets(markdown, flavour, reader)
    assert got_authors == want_authors
    assert got_notes == want_notes
    assert got_pictures == want_pictures
    assert got_text == want_text


@pytest.mark.parametrize("flavour", FLAVOURS)
def test_corpus_book_keeps_notes_pictures_authors_and_text(flavour):
    front = "---\ntitle: Corpus\nauthor:\n" + "".join(f"- {a}\n" for a in AUTHORS) + "---\n\n"
    markdown = front + corpus()
    assert_book_keeps(markdown, flavour, CORPUS_READER)
