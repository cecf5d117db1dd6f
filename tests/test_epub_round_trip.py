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
import re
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


def facets(doc, held=True):
    """The words outside notes, the words of each note, the pictures' files
    and the authors of a JSON document.  Without `held`, no picture's file
    is in the book: each is its description, and one from the network with
    no description its address."""
    text, notes, pictures = [], [], []
    quotes = {"DoubleQuote": ("\u201c", "\u201d"), "SingleQuote": ("\u2018", "\u2019")}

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
        elif t == "Quoted":
            # A book spells quotations with their quotation marks.
            opening, closing = quotes[c[0]["t"]]
            out.append(opening)
            words_of(c[1], out)
            out.append(closing)
        elif t == "Image":
            # A book describes a picture in plain text, from its "alt"
            # attribute or its description as each writer chooses: the
            # picture is its file.  One without a source is written as its
            # description alone.
            if c[2][0] and held:
                pictures.append(urllib.parse.unquote(c[2][0]).rsplit("/", 1)[-1])
            elif not c[1] and re.match(r"(//|[A-Za-z][A-Za-z0-9+.-]*:)", c[2][0]) and not c[2][0].startswith("data:"):
                out.append(c[2][0])
            else:
                words_of(c[1], out)
        elif t in ("RawInline", "RawBlock"):
            # A book holds raw HTML as markup, which reads back as content.
            if c[0] == "html":
                words_of(json.loads(convert("html", "json", c[1]))["blocks"], out)
        elif t == "Math":
            pass
        elif t == "LineBlock":
            for line in c:
                words_of(line, out)
                out.append(" ")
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


# Characters that XML 1.0 cannot hold: the writers leave them out.
NOT_XML = {c: None for c in range(0x20) if c not in (0x09, 0x0A, 0x0D)}


def expected_facets(markdown, flavour, reader):
    """What the book should give back: the Markdown reader's document, less
    what an EPUB book cannot hold, plus the title page that EPUB 2 cannot
    mark as one (the title and authors ahead of the text)."""
    doc = json.loads(convert(reader, "json", markdown))
    text, notes, pictures, authors = facets(doc, held=False)
    text = [w for w in (w.translate(NOT_XML) for w in text) if w]
    notes = [[w for w in (w.translate(NOT_XML) for w in note) if w] for note in notes]
    title = doc["meta"].get("title")
    title = facets({"blocks": [{"t": "Plain", "c": title["c"]}], "meta": {}})[0] if title else []
    # Text before the first heading, or no text, makes a chapter of its own
    # headed by the title.
    if not doc["blocks"] or doc["blocks"][0]["t"] != "Header":
        text = title + text
    if flavour == "epub2":
        text = title + [w for a in (authors or []) for w in a.split()] + text
    return text, notes, pictures, authors


def run_together(words):
    # Where a line break or an element boundary falls between two words is
    # the writers' and readers' layout; the characters and their order are
    # the text.
    return "".join(words)


def assert_book_keeps(markdown, flavour, reader):
    want_text, want_notes, want_pictures, want_authors = expected_facets(markdown, flavour, reader)
    book = convert(reader, flavour, markdown)
    got_text, got_notes, got_pictures, got_authors = facets(json.loads(convert("epub", "json", book)))
    assert got_authors == want_authors
    assert [run_together(n) for n in got_notes] == [run_together(n) for n in want_notes]
    assert got_pictures == want_pictures
    assert run_together(got_text) == run_together(want_text)


@pytest.mark.parametrize("flavour", FLAVOURS)
def test_corpus_book_keeps_notes_pictures_authors_and_text(flavour):
    front = "---\ntitle: Corpus\nauthor:\n" + "".join(f"- {a}\n" for a in AUTHORS) + "---\n\n"
    assert_book_keeps(front + corpus(), flavour, CORPUS_READER)


# Generated documents, through Markdown.  Math is left out (a book holds it
# as MathML, which reads back as TeX of another spelling) and so is raw
# content (a book keeps raw HTML as markup and drops every other format).
PROFILE = docgen.Profile().without("Math", "RawInline", "RawBlock")
NAMES = ("Ann Lee", "Bob", "Zo\u00eb \u00dcnal", "C. D. Moss", "Eve")


def meta_inlines(text):
    words = text.split()
    out = []
    for w in words:
        if out:
            out.append({"t": "Space"})
        out.append({"t": "Str", "c": w})
    return {"t": "MetaInlines", "c": out}


@docgen.examples(40)
@given(docgen.blocks(PROFILE), st.lists(st.sampled_from(NAMES), min_size=1, max_size=4, unique=True))
def test_generated_epub_books_keep_notes_pictures_authors_and_text(blocks, authors):
    meta = {"title": meta_inlines("Generated"),
            "author": {"t": "MetaList", "c": [meta_inlines(a) for a in authors]}}
    markdown = convert("json", "markdown", docgen.doc_json(blocks, meta), standalone=True)
    for flavour in FLAVOURS:
        assert_book_keeps(markdown, flavour, "markdown")
