"""Markdown straight to HTML against the same document through the JSON
form.  A direct conversion may hold a paragraph's words and spaces as runs
that only the HTML writers read; whatever form the document takes, the
bytes written must be those of the document every other writer sees."""
import pytest
from hypothesis import given

import docgen
from _ffi_wrapper import convert

# Each a paragraph or a few blocks that put words and spaces next to
# something a run must not swallow or change.
TEXTS = [
    "plain words on one line",
    "two  spaces and   three between words",
    "lead *emph words* trail",
    "*first* then __strong words__ and [a link here](https://e.org/x) end.",
    "escapes & < > \" ' in the middle of words",
    "a tab\there and\t\ttwo",
    "a&#32;space from a reference, &nbsp;and a no-break space",
    "line one\nline two  \nhard break before, trailing \\\nbackslash",
    "`code span` words ``and more`` words",
    "<span class=\"x\">raw html</span> words <b>bold</b>",
    "![alt words here](i.png \"a title\") and ![](empty.png)",
    "[link *with emph* inside](u) [![image in link](i.png)](u)",
    "\u2610 a paragraph opening with a box",
    "- \u2610 literal box item\n- \u2612 checked box\n- \u2610x not a box",
    "- \u2610\n- \u2610 *emph* after",
    "- [ ] bracket box\n- [x] done",
    "1. first item words\n2. second item words\n\n   loose paragraph",
    "> quoted words here\n> and more",
    "# A heading of words\n\nthen a paragraph",
    "## Heading  with *emph words* and `code` ##\n### &amp; escapes < > in a heading #\n#",
    "Setext heading of words\n===\n\n#### " + " ".join(["a long heading of words"] * 5),
    "- # heading in an item\n> ## heading in a quote \\\n",
    "| a b | c |\n|---|---|\n| d e | f g |",
    "text with a note[^1] here\n\n[^1]: the note's own words",
    "~~struck words~~ and ~single~",
    "word\u00a0joined by a no-break space",
    "  leading blanks and trailing  ",
    " ".join(["a long paragraph of ordinary words"] * 12),
    "a *b* " * 40,
    # Runs of sixteen bytes and more with a byte to escape in the first
    # block, in the last (overlapping) one, and as the very last byte.
    "&amp; first, then sixteen plain bytes",
    "sixteen bytes then a&b",
    "seventeen chars then <i> and \"a quote\"",
    "words and words and words and words ending in an ampersand &",
    "caf\u00e9 na\u00efve r\u00e9sum\u00e9 words \u2014 and more words after the dash",
]

READERS = [
    "commonmark",
    "commonmark+footnotes+strikeout+pipe_tables",
    "gfm",
    "markdown",
]

OPTIONS = [{}, {"wrap": "none"}, {"wrap": "preserve"}, {"columns": 20}, {"number_sections": True}]


def through_json(reader, writer, text, **options):
    return convert("json", writer, convert(reader, "json", text), **options)


@pytest.mark.parametrize("reader", READERS)
@pytest.mark.parametrize("options", OPTIONS, ids=lambda o: ",".join(o) or "default")
def test_direct_html_matches_html_through_json(reader, options):
    for text in TEXTS:
        for writer in ("html5", "html4"):
            direct = convert(reader, writer, text, **options)
            assert direct == through_json(reader, writer, text, **options), (writer, text)


def test_standalone_page_matches_through_json():
    # The table of contents is written from the headings apart from the
    # body: a long heading's words must still be filled there.
    text = ("---\ntitle: A *title* here\n---\n\n# Head words\n\nbody words *here*\n\n## "
            + " ".join(["a long heading of words"] * 5) + "\n")
    for reader in ("commonmark", "commonmark+yaml_metadata_block"):
        for options in ({"standalone": True, "toc": True},
                        {"standalone": True, "toc": True, "number_sections": True},
                        {"template": "$toc$\n$body$", "toc": True, "columns": 30}):
            assert convert(reader, "html5", text, **options) == through_json(
                reader, "html5", text, **options), options


# Markdown written from generated documents: every block and inline the
# model has, read back and written to HTML both ways.
MARKDOWN_DOCS = docgen.Profile(whitespace_words=True)


@docgen.examples(40)
@given(docgen.documents(MARKDOWN_DOCS))
def test_generated_direct_html_matches_through_json(doc):
    text = convert("json", "commonmark", doc)
    for reader in ("commonmark", "commonmark+footnotes+strikeout+pipe_tables"):
        assert convert(reader, "html5", text) == through_json(reader, "html5", text), text


# A conversion into HTML whose reader needs no pass over the whole document
# writes each top-level block as soon as it is made and drops it; through
# JSON the document is held whole.  Long documents whose first blocks are
# far shorter or longer than the rest make the body's room a wrong guess.
STREAMED_DOCS = [
    "",
    "\n\n",
    "[a]: /u\n",
    "use [a] and [b][] first\n\n[a]: /u 't'\n[b]: /v\n",
    "# ATX\nSetext\n---\n\n***\n\n    code\n\n```py\nfenced\n```\n\n<div>\n*raw*\n</div>\n\n"
    "> > quote\n\n- a\n\n  b\n1. c\n",
    "note[^1] and again[^1], then[^2]\n\n[^1]: one *n*\n\n[^2]: two\n",
    "Term\n:   definition\n\n| a |\n|--:|\n| 1 |\n\n| line\n|  block\n\n::: d\ndiv\n:::\n\n"
    "![figure](i.png)\n\n(@) ex\n\ninline^[note]\n",
    "a\n\n" * 40 + ("```\n" + "long code line\n" * 40 + "```\n\n") * 1400,
    ("<div>\n" + "<p>long raw html</p>\n" * 60 + "</div>\n\n") * 40 + "b *c*\n\n" * 1400,
]

STREAMED_READERS = ["commonmark", "commonmark+footnotes", "markdown-auto_identifiers",
                    "gfm-gfm_auto_identifiers"]


@pytest.mark.parametrize("reader", STREAMED_READERS)
def test_streamed_body_matches_the_whole_document(reader):
    for text in STREAMED_DOCS:
        for writer in ("html5", "html4"):
            for options in ({}, {"wrap": "none"}, {"columns": 20}):
                assert convert(reader, writer, text, **options) == through_json(
                    reader, writer, text, **options), (writer, options, text[:80])


@pytest.mark.parametrize("reader, writer, text", [
    ("commonmark", "html5", b"a\xff\n\nb"),
    ("commonmark", "html5+no_such_extension", "a"),
    ("commonmark", "no_such_writer", "a"),
])
def test_streamed_body_errors_are_those_of_the_whole_document(reader, writer, text):
    with pytest.raises(RuntimeError) as whole:
        convert("json", writer, convert(reader, "json", text))
    with pytest.raises(RuntimeError) as streamed:
        convert(reader, writer, text)
    assert str(streamed.value) == str(whole.value)
