"""The Markdown documents of the corpus (tests/corpus/markdown): other
Markdown projects' test cases and real READMEs.  Each keeps the words of its
reference (the HTML the project's own tool, or cmark-gfm for the READMEs,
gives for it, alt texts included) when read with the dialect it was written
for; and a README read as "markdown" shows none of its HTML as code."""
import re

import pytest

import corpus_words
from _ffi_wrapper import convert

ROWS = corpus_words.rows("markdown")

# Files whose reference holds words this library rightly does not show,
# with the reason.
KNOWN = {
    "markdown-it/test/fixtures/markdown-it/xss/line0043.md":
        "markdown-it leaves a link to a javascript: address as text; CommonMark links it",
    "markdown-it/test/fixtures/markdown-it/xss/line0077.md":
        "markdown-it leaves a link to a javascript: address as text; CommonMark links it",
    "markdown-it/test/fixtures/markdown-it/xss/line0107.md":
        "markdown-it leaves a definition of a javascript: address as text; CommonMark takes it",
    "mdtest/PHP Markdown Extra.mdtest/Footnotes.text":
        "a note's reference to the note that refers to it gives nothing; PHP Markdown writes it as text",
    "readmes/KaTeX+KaTeX/docs/supported.md":
        "its YAML front matter is metadata for gfm, text for cmark-gfm; cmark-gfm's tag filter shows its "
        "<style> element as text, which stays an element here",
}

# An emoji stands for its name, which is what cmark-gfm (without emoji) shows.
EMOJI = re.compile(r'<span\s+class="emoji"\s+data-emoji="([^"]*)">.*?</span>', re.S)


def shown_text(markup):
    return corpus_words.html_text(EMOJI.sub(r":\1:", markup), alt=True)


def test_every_known_failure_is_a_file_of_the_corpus():
    assert set(KNOWN) <= {r.file for r in ROWS}


@pytest.mark.parametrize("row", ROWS, ids=[r.id for r in ROWS])
def test_every_word_is_kept(row):
    out = shown_text(convert(row.reader, "html5", row.read()))
    missing = corpus_words.missing_words(row.reference(), out)
    if row.file in KNOWN:
        assert missing, f"now passes, drop it from KNOWN: {KNOWN[row.file]}"
        return
    assert not missing, dict(missing.most_common(10))


CODE = re.compile(r"<code[^>]*>(.*?)</code>", re.S)
TAG = re.compile(r"&lt;/?[a-zA-Z][a-zA-Z0-9-]*(\s|&gt;|/)")


# Text inside raw HTML code elements is typeset by "markdown" (smart
# quotes), so the texts compare with those folded back.
SMART = str.maketrans({"“": '"', "”": '"', "‘": "'", "’": "'", "…": "...", "–": "--", "—": "---"})


def html_as_code(markup):
    return sorted(" ".join(m.group(1).translate(SMART).split())
                  for m in CODE.finditer(markup) if TAG.search(m.group(1)))


READMES = [r for r in ROWS if r.file.startswith("readmes/")]


# The code of a README that shows HTML tags is the code GitHub shows them
# in (read as gfm), not HTML of the page itself turned into code.
@pytest.mark.parametrize("row", READMES, ids=[r.id for r in READMES])
def test_a_readme_as_markdown_shows_no_html_as_code(row):
    text = row.read()
    extra = html_as_code(convert("markdown", "html5", text))
    for code in html_as_code(convert("gfm", "html5", text)):
        if code in extra:
            extra.remove(code)
    assert extra == []
