"""Markdown as real READMEs and other Markdown projects' test suites write
it: each table holds the short forms of what such files do, with the HTML
cmark-gfm (GitHub's renderer) gives for them where it defines the answer,
and the reading this library gives where its dialect does."""
import html.parser
import json
import re
import shutil
import subprocess

import pytest

from _ffi_wrapper import convert

CMARK_GFM = shutil.which("cmark-gfm")
needs_cmark_gfm = pytest.mark.skipif(CMARK_GFM is None, reason="cmark-gfm is not installed")
GFM_EXTENSIONS = ["table", "strikethrough", "autolink", "tagfilter", "tasklist"]


class _Tokens(html.parser.HTMLParser):
    """An HTML text as its tags (with sorted attributes) and its text,
    white space folded, so that two writers' layouts compare equal.  The
    HTML5 writer gives a div's attributes that HTML5 lacks (`align`) a
    "data-" prefix, which is dropped."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.out = []

    def handle_starttag(self, tag, attrs):
        self.out.append(("<", tag, tuple(sorted((k.removeprefix("data-"), v or "") for k, v in attrs))))

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)

    def handle_endtag(self, tag):
        self.out.append(("</", tag))

    def handle_data(self, data):
        text = " ".join(data.split())
        if not text:
            return
        if self.out and self.out[-1][0] == "text":
            self.out[-1] = ("text", self.out[-1][1] + " " + text)
        else:
            self.out.append(("text", text))


def tokens(markup):
    parser = _Tokens()
    parser.feed(markup)
    parser.close()
    return parser.out


def cmark_gfm(text, *extensions):
    args = [CMARK_GFM, "--unsafe"]
    for e in extensions:
        args += ["-e", e]
    return subprocess.run(args, input=text, capture_output=True, text=True, check=True).stdout


def blocks(reader, text):
    return json.loads(convert(reader, "json", text))["blocks"]


# An HTML element read as Markdown: the lines of HTML and text that follow
# one another in it stay HTML and text however they are indented, as GitHub
# shows them; after a blank line an indented line is code, there as
# everywhere.
@needs_cmark_gfm
@pytest.mark.parametrize("text", [
    '<p align="center">\n    <img src="logo.png">\n</p>\n',
    '<p align="center">\n  <a href="https://x.org">\n    <img src="logo.png" alt="Logo">\n  </a>\n'
    '</p>\n\nText *here*.\n',
    '<div align="center">\n    <img src="a.png">\n    <img src="b.png">\n    </div>\n\nA *title*.\n',
    '<p>\n\t<img src="a.png">\n</p>\n',
    '<p align="center">\n    <a href="https://x.org/"><b>Website</b></a> •\n    <a href="/d"><b>Docs</b></a>\n</p>\n',
    '<p align="center">\n    <em>A framework, fast to code</em>\n</p>\n',
    '<div>\n  <p align="center">\n    An awesome template!\n    <br />\n    <a href="x"><strong>Explore</strong></a>\n'
    '  </p>\n</div>\n',
    '<details>\n  <summary>Contents</summary>\n  <ol>\n    <li>\n      <a href="#a">About</a>\n      <ul>\n'
    '        <li><a href="#b">Built</a></li>\n      </ul>\n    </li>\n  </ol>\n</details>\n',
    '<div>\n\n    <b>code</b>\n\n</div>\n',
    '<div>\n<p>x</p>\n\n    <b>code</b>\n</div>\n',
])
def test_indented_tags_in_an_element_stay_html(text):
    assert tokens(convert("markdown", "html5", text)) == tokens(cmark_gfm(text))


# A note referred to inside another note keeps its text, as a note of its
# own numbered after the one that refers to it; a reference to the note
# itself, or to one around it, is a link to that note's number.  Each note
# is given as its number and its text, the numbers of the notes it refers
# to included.
NOTE_ITEM = re.compile(r'<li id="fn(\d+)">(.*?)<a href="#fnref\d+" class="footnote-back"', re.S)


@pytest.mark.parametrize("text, notes", [
    ("A[^1].\n\n[^1]: See[^2].\n\n[^2]: Inner.\n", [("1", "See2."), ("2", "Inner.")]),
    ("A[^1] B[^3].\n\n[^1]: See[^2].\n\n[^2]: Inner.\n\n[^3]: Third.\n",
     [("1", "See2."), ("2", "Inner."), ("3", "Third.")]),
    ("A[^a].\n\n[^a]: Again[^a].\n", [("1", "Again[1].")]),
    ("A[^a].\n\n[^a]: To b[^b].\n\n[^b]: To a[^a].\n", [("1", "To b2."), ("2", "To a[1].")]),
])
@pytest.mark.parametrize("reader", ["markdown", "markdown_phpextra", "gfm"])
def test_a_note_inside_a_note_keeps_its_text(reader, text, notes):
    page = convert(reader, "html5", text).replace("\n", " ")
    got = [(n, "".join(t[1] for t in tokens(body) if t[0] == "text")) for n, body in NOTE_ITEM.findall(page)]
    assert got == notes


# The dialects of the first Markdown end a link definition's destination at
# white space, so a definition with two words after it is text; "markdown"
# takes the space into the address.  A note's definition may follow link
# definitions on the next line without a blank line between them.
@pytest.mark.parametrize("reader, text, expected", [
    ("markdown_strict", "[a]\n\n[a]: two words\n", "<p>[a]</p>\n<p>[a]: two words</p>"),
    ("markdown_phpextra", "[a]\n\n[a]: two words\n", "<p>[a]</p>\n<p>[a]: two words</p>"),
    ("markdown_strict", '[a]\n\n[a]: /u "T"\n', '<p><a href="/u" title="T">a</a></p>'),
    ("markdown_strict", '[a]\n\n[a]: /u\n    "T"\n', '<p><a href="/u" title="T">a</a></p>'),
    ("markdown_strict", "[a]\n\n[a]: <two words>\n", '<p><a href="two%20words">a</a></p>'),
    ("markdown", "[a]\n\n[a]: two words\n", '<p><a href="two%20words">a</a></p>'),
])
def test_link_definition_destinations(reader, text, expected):
    assert convert(reader, "html5", text) == expected


@pytest.mark.parametrize("reader", ["markdown", "markdown_phpextra", "markdown_mmd"])
@pytest.mark.parametrize("text, links, notes", [
    ("Text[^n].\n\n[a]: /u\n[^n]: the note\n", [], ["the note"]),
    ("Text[^n] [a].\n\n[a]: /u\n[b]: /v\n[^n]: the note\n", [("/u", "a")], ["the note"]),
    # After a line of text the marker is the paragraph's.
    ("Text[^n].\n\nWords\n[^n]: the note\n", [], []),
])
def test_a_note_after_link_definitions_is_a_note(reader, text, links, notes):
    doc = blocks(reader, text)
    found_links, found_notes = [], []

    def walk(node):
        if isinstance(node, dict):
            if node.get("t") == "Link":
                found_links.append((node["c"][2][0], node["c"][1][0]["c"]))
            if node.get("t") == "Note":
                found_notes.append(convert("json", "plain", json.dumps(
                    {"rizozi-api-version": [1, 23, 1, 2], "meta": {}, "blocks": node["c"]})).strip())
            for v in node.values():
                walk(v)
        elif isinstance(node, list):
            for v in node:
                walk(v)
    walk(doc)
    assert (found_links, found_notes) == (links, notes)


# A fence opens code right after a paragraph line, a tilde fence as a
# backtick one (where a closing fence follows), and PHP Markdown Extra
# reads backtick fences as its own suite writes them.
@pytest.mark.parametrize("reader, text, expected", [
    ("markdown", "Example:\n~~~\n<b>code</b>\n~~~\n", "<p>Example:</p>\n<pre><code>&lt;b&gt;code&lt;/b&gt;</code></pre>"),
    ("markdown", "Example:\n```\n<b>code</b>\n```\n", "<p>Example:</p>\n<pre><code>&lt;b&gt;code&lt;/b&gt;</code></pre>"),
    ("markdown", "Example:\n~~~\nno fence closes\n", "<p>Example: ~~~ no fence closes</p>"),
    ("markdown_phpextra", "Example:\n~~~\nx\n~~~\n", "<p>Example:</p>\n<pre><code>x</code></pre>"),
    ("markdown_phpextra", "```\nline one\n<b>two</b>\n```\n",
     "<pre><code>line one\n&lt;b&gt;two&lt;/b&gt;</code></pre>"),
    ("markdown_phpextra", "```\na\n```\n\n```\nb\n```\n", "<pre><code>a</code></pre>\n<pre><code>b</code></pre>"),
    ("markdown_strict", "Example:\n~~~\nx\n~~~\n", "<p>Example: ~~~ x ~~~</p>"),
])
def test_fences_after_a_paragraph_line(reader, text, expected):
    assert convert(reader, "html5", text) == expected


def cmark(text):
    return subprocess.run([shutil.which("cmark"), "--unsafe"], input=text, capture_output=True, text=True,
                          check=True).stdout


# Link definitions are no blocks: a list whose items are parted from them by
# a blank line stays tight, as cmark reads it.
@pytest.mark.skipif(shutil.which("cmark") is None, reason="cmark is not installed")
@pytest.mark.parametrize("text", [
    "* [A]\n* [B]\n\n  [A]: /a\n  [B]: /b\n",
    "- a\n\n  [x]: /y\n- b\n",
    "- a\n  [x]: /y\n\n  [z]: /w\n- b\n",
    "- [a]\n\n  [a]: /u\n\n  [b]: /v\n",
    "- a\n- b\n\n  c\n\n  [x]: /y\n",
])
def test_link_definitions_do_not_loosen_a_list(text):
    assert tokens(convert("commonmark", "html5", text)) == tokens(cmark(text))


# Code spans and link brackets bind before dollar math in gfm, as GitHub
# reads them: these hold no math, and read as cmark-gfm (which has none)
# reads them.
@needs_cmark_gfm
@pytest.mark.parametrize("text", [
    "inspired by the [$http service](https://x.org/api/$http) provided\n",
    "the $PATH variable, then `export PATH=$PWD/bin` runs\n",
    "`$a` and `$b`\n",
    "[see $x](/u) or $y\n",
])
def test_code_and_links_bind_before_dollar_math(text):
    assert tokens(convert("gfm", "html5", text)) == tokens(cmark_gfm(text, *GFM_EXTENSIONS))


@pytest.mark.parametrize("text, maths", [
    ("math $a+b$ here\n", ["a+b"]),
    ("[$x$](/u)\n", ["x"]),
    ("$[a]$ and $f(x)$\n", ["[a]", "f(x)"]),
    ("[a $b] c$\n", []),
])
def test_dollar_math_in_gfm(text, maths):
    found = re.findall(r'<span class="math inline">\\\((.*?)\\\)</span>', convert("gfm", "html5", text).replace("\n", " "))
    assert found == maths


# What a writer puts between the tags of a raw HTML element reads back as
# the same blocks in its own dialect: where the reader takes an element's
# content as raw HTML, the writer writes it as HTML.
@pytest.mark.parametrize("writer", ["markdown_github", "markdown_strict", "markdown_phpextra", "markdown_mmd",
                                    "markdown", "gfm", "commonmark"])
@pytest.mark.parametrize("text", [
    '<div align="center">\n\n[![b](https://x/b.svg)](https://x) **bold**\n\n</div>\n',
    '<details>\n<summary>More</summary>\n\n```sh\nmake\n```\n\n- one\n- two\n\n</details>\n\nAfter *that*.\n',
    '<div>\n<div>\n\nInner *text*.\n\n</div>\n\nOuter.\n\n</div>\n',
    '<div>\n\nNever closed, *still* text.\n',
])
def test_markdown_inside_raw_elements_reads_back(writer, text):
    # "markdown" writes and reads typography of its own, and closes an
    # element left open, as a browser does.
    dialect = "markdown-smart" if writer == "markdown" else writer

    def shown(markup):
        out = tokens(markup)
        while out and out[-1][0] == "</":
            out.pop()
        return out
    written = convert("gfm", dialect, text)
    assert shown(convert(dialect, "html5", written)) == shown(convert("gfm", "html5", text))


# PHP Markdown Extra and MultiMarkdown read the content of an element marked
# markdown="1" as Markdown, and the mark is not the element's.
@pytest.mark.parametrize("reader", ["markdown_phpextra", "markdown_mmd"])
@pytest.mark.parametrize("text, expected", [
    ('<div markdown="1">\n*em*\n</div>\n', "<div>\n<em>em</em>\n</div>"),
    ("<div class='note' markdown='1'>\n\n*em* [x](/u)\n\n</div>\n\nafter\n",
     "<div class='note'>\n<p><em>em</em> <a href=\"/u\">x</a></p>\n</div>\n<p>after</p>"),
    ('<div markdown=1>\n<div markdown="1">\n*a*\n</div>\n</div>\n', "<div>\n<div>\n<em>a</em>\n</div>\n</div>"),
    ("<div>\n*em*\n</div>\n", "<div>\n*em*\n</div>"),
    ('<div markdown="0">\n*em*\n</div>\n', '<div markdown="0">\n*em*\n</div>'),
])
def test_the_markdown_attribute(reader, text, expected):
    assert convert(reader, "html5", text) == expected


# A div with attributes (a GitHub alert) reads back as the same div in the
# dialects without a syntax for divs, written as HTML there; PHP Markdown
# Extra and MultiMarkdown mark it as holding Markdown.
@pytest.mark.parametrize("writer", ["markdown_github", "markdown_strict", "markdown_phpextra", "markdown_mmd"])
@pytest.mark.parametrize("text", [
    "> [!NOTE]\n> Some *text* and [a link](/u).\n",
    "> [!WARNING]\n> One.\n>\n> - two\n> - three\n",
])
def test_alerts_read_back(writer, text):
    written = convert("gfm", writer, text)
    assert tokens(convert(writer, "html5", written)) == tokens(convert("gfm", "html5", text))


# A code span next to raw HTML, or next to another code span, reads back as
# both: their backticks are parted.
@pytest.mark.parametrize("writer", ["markdown-smart", "commonmark_x", "gfm", "commonmark", "markdown_github"])
@pytest.mark.parametrize("text", [
    "Use `x`<b>y</b> here\n",
    "In one README `<style>`<br> hid the rest.\n",
    "`a`<i>b</i>`c`\n",
])
def test_a_code_span_beside_raw_html_reads_back(writer, text):
    written = convert("gfm", writer, text)
    assert tokens(convert(writer, "html5", written)) == tokens(convert("gfm", "html5", text))


# MultiMarkdown's metadata: a first line is a key only in the form
# "Key: value"; an address stays a paragraph, as MultiMarkdown's own test
# expects.
@pytest.mark.parametrize("text, expected", [
    ("http://www.example.net/\n\nText.\n", "<p>http://www.example.net/</p>\n<p>Text.</p>"),
    ("https://x.org/a:b\n", "<p>https://x.org/a:b</p>"),
    ("Title: A doc\nAuthor: Me\n\nText.\n", "<p>Text.</p>"),
])
def test_mmd_metadata_form(text, expected):
    assert convert("markdown_mmd", "html5", text) == expected
