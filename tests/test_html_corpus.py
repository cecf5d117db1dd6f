"""Real pages and the malformed-markup cases of a tree-construction suite
(tests/corpus/html): each keeps the text of its reference, every word in
the reference's order, no two words run together."""

import pytest

import _ffi_wrapper
from corpus_words import html_text, missing_words, rows, words


def in_order(reference, output):
    """Whether the reference's words occur in the output in the same order
    (the output may hold more words between them)."""
    rest = iter(output)
    return all(any(w == o for o in rest) for w in reference)


ROWS = rows("html")


@pytest.mark.parametrize("row", ROWS, ids=[r.id for r in ROWS])
def test_corpus_page_keeps_its_text_in_order(row):
    out = html_text(_ffi_wrapper.convert("html", "html5", row.read()))
    reference = row.reference()
    assert not missing_words(reference, out)
    assert in_order(words(reference), words(out))


# What browsers show where the markup breaks the rules: the text of each
# case as plain output.
CASES = [
    ("end of a body that never began", "<p>X</p></body>", "X"),
    ("end of a page that never began", "<p>X</p></html><p>Y", "X\n\nY"),
    ("comment ended by --!>", "<p>FOO<!-- a --!>BAZ</p><p>more text</p>", "FOOBAZ\n\nmore text"),
    ("empty comment <!-->", "<p>a<!-->b</p>", "ab"),
    ("empty comment <!--->", "<p>a<!--->b</p>", "ab"),
    ("unclosed comment runs to the end", "<p>a<!-- b", "a"),
    ("numeric references in the Windows-1252 range", "&#147;quoted&#148; &#150; &#x80;", "\u201cquoted\u201d \u2013 \u20ac"),
    ("numeric reference out of range", "a&#99999999999;b", "a\ufffdb"),
    ("heading ends a heading", "<h1>Hello<h2>World", "Hello\n\nWorld"),
    ("any heading's end tag", "<h1>Hello</h2>World", "Hello\n\nWorld"),
    ("items outside a list", "<li>a<li>b", "- a\n\n- b"),
    ("center ends a paragraph", "<p>foo<center>bar", "foo\n\nbar"),
    ("block inside formatting ends the paragraph", "<p><b>foo<blockquote>bar</blockquote>", "**foo**\n\n> bar"),
    ("unwrapped blocks stay apart", "a<article>b</article><nav>c</nav>d", "a\n\nb\n\nc\n\nd"),
    ("block inside inline markup", "<span>a<div>b</div>c</span>", "a b c"),
    ("script inside a word", "FOO<script>x()</script>BAR", "FOOBAR"),
    ("script end tag with attributes", "FOO<script></script a='>'>BAR", "FOOBAR"),
    ("escaped script", "A<script><!--<script></script>--></script>B", "AB"),
    ("xmp is raw text", "<xmp>a<b>c</xmp>", "    a<b>c"),
    ("plaintext runs to the end", "<plaintext>a</plaintext>b", "    a</plaintext>b"),
    ("caption-only table", "<table><caption>abc</caption></table>", "abc"),
    ("prod is not a legacy name", "a&prod_id=1", "a&prod_id=1"),
    ("legacy name without ;", "&copy 2024 &notit;", "\u00a9 2024 \u00acit;"),
    ("legacy name in an attribute", "<a href='?x=1&copy=2'>l</a>", "[l](?x=1&copy=2)"),
    ("formula tokens stay apart", "<p>a <math><mi>x</mi><mo>+</mo><mi>y</mi></math> b</p>", "a x + y b"),
]


@pytest.mark.parametrize("html,expected", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_markup_as_browsers_read_it(html, expected):
    to = "markdown" if "](" in expected or "**" in expected else "plain"
    assert _ffi_wrapper.convert("html", to, html).strip("\n") == expected
