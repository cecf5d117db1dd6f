"""Markdown reader edges through the public entry: text tables whose dash
runs are indented, code spans over paragraph continuation lines, compact
definition items of several paragraphs, a reference label with nothing
after it, tabs in YAML metadata, and character references in and around
bare URLs."""
import html
import json
import random
import re
import shutil
import subprocess

import pytest

from _ffi_wrapper import convert


def blocks(reader, text):
    return json.loads(convert(reader, "json", text))["blocks"]


def plain_cells(row):
    out = []
    for cell in row[1]:
        words = []
        for block in cell[4]:
            for inline in block["c"]:
                words.append(inline["c"] if inline["t"] == "Str" else " ")
        out.append("".join(words))
    return out


def table_rows(table):
    _, _, _, head, bodies, _ = table["c"]
    rows = [plain_cells(r) for r in head[1]]
    for body in bodies:
        rows += [plain_cells(r) for r in body[3]]
    return rows


@pytest.mark.parametrize("text, rows", [
    # Text left of the first dash run belongs to the first column; text
    # left of a later run to the column before it.
    ("Name   Value\n  ----  -----\nalpha  1\n", [["Name V", "alue"], ["alpha 1", ""]]),
    (" ---\nabc\n ---\n", [["abc"]]),
    ("  --- ---\nxab   cd\n  --- ---\n", [["xab", "cd"]]),
    ("  --- ---\nxab cd\n  --- ---\n", [["xab cd", ""]]),
    # Indented alike, nothing moves.
    ("  a   b\n  --- ---\n  1   2\n", [["a", "b"], ["1", "2"]]),
    # Multiline tables slice every line the same way.
    ("  --------  -----\n  Head      H2\n  --------  -----\nbody line   x\n  more\n\n"
     "  --------  -----\n", [["Head", "H2"], ["body line more", "x"]]),
])
def test_indented_dash_runs_drop_no_text(text, rows):
    (table,) = blocks("markdown", text)
    assert table["t"] == "Table"
    assert table_rows(table) == rows


CODE_SPAN = "a\n      ```\n      x\n      ```\n"


def codes(reader, text):
    found = []

    def walk(node):
        if isinstance(node, dict):
            if node.get("t") == "Code":
                found.append(node["c"][1])
            for value in node.values():
                walk(value)
        elif isinstance(node, list):
            for value in node:
                walk(value)

    walk(blocks(reader, text))
    return found


@pytest.mark.parametrize("reader", ["commonmark", "gfm", "commonmark_x"])
@pytest.mark.parametrize("text, code", [
    (CODE_SPAN, "x"),
    ("a `b\n    c` d\n", "b c"),
    ("- a `b\n     c\n\t  d` e\n", "b c d"),
    # Spaces inside a line are content; the stripping of one space at each
    # end needs both.
    ("a ``  x  \n  y``\n", "  x   y"),
    ("a `` x\n  y ``\n", "x y"),
])
def test_code_span_over_continuation_lines(reader, text, code):
    assert codes(reader, text) == [code]


@pytest.mark.parametrize("reader", ["markdown", "markdown_strict"])
def test_markdown_code_span_over_continuation_lines(reader):
    assert codes(reader, CODE_SPAN) == ["x"]


@pytest.mark.parametrize("text, html", [
    ("Term\n:   para one\n\n    para two\n",
     "<dl>\n<dt>Term</dt>\n<dd>\npara one\n<p>para two</p>\n</dd>\n</dl>"),
    ("Term\n:   one\n:   two\n", "<dl>\n<dt>Term</dt>\n<dd>\none\n</dd>\n<dd>\ntwo\n</dd>\n</dl>"),
    # A loose item keeps all its paragraphs.
    ("Term\n\n:   para one\n\n    para two\n",
     "<dl>\n<dt>Term</dt>\n<dd>\n<p>para one</p>\n<p>para two</p>\n</dd>\n</dl>"),
])
def test_compact_definition_item_paragraphs(text, html):
    assert convert("markdown", "html5", text).strip() == html


@pytest.mark.parametrize("reader", ["markdown", "commonmark", "gfm", "markdown_phpextra"])
@pytest.mark.parametrize("text, defined", [
    ("[a]:\n\n[a]\n", False),
    ("[a]:\n[a]\n", False),
    ("[a]:   \n\n[a]\n", False),
    ("[a]: /u\n\n[a]\n", True),
    ("[a]:\n/u\n\n[a]\n", True),
    ("[a]: <>\n\n[a]\n", True),
])
def test_reference_label_followed_by_nothing(reader, text, defined):
    links = []

    def walk(node):
        if isinstance(node, dict):
            if node.get("t") == "Link":
                links.append(node["c"][2][0])
            for value in node.values():
                walk(value)
        elif isinstance(node, list):
            for value in node:
                walk(value)

    walk(blocks(reader, text))
    assert bool(links) == defined, links


@pytest.mark.parametrize("text", [
    "---\na:\n\tc: 3\n---\n",
    "---\na: 1\n\tb: 2\n---\n",
    "---\r\na:\r\n\tc: 3\r\n---\r\n",
    "---\nitems:\n-\tone\n\t- two\n---\n",
])
def test_tab_indentation_fails_the_metadata_block(text):
    with pytest.raises(RuntimeError, match="could not parse YAML metadata block"):
        convert("markdown", "json", text)


@pytest.mark.parametrize("text, meta", [
    # Tabs that are no indentation stay harmless.
    ("---\na:\tb\n---\n", {"a": "b"}),
    ("---\na: 'x\ty'\n---\n", {"a": "x\ty"}),
    ("\ufeff---\nk:  v\n---\n\tcode\n", {"k": "v"}),
    ("---\na: 1\n\t\nb: 2\n---\n", {"a": "1", "b": "2"}),
    # A block led by a tab is no mapping: no metadata, and no failure.
    ("---\n\ta: 1\n---\n", {}),
    ("---\na:\n  c: 3\n---\n\tcode\n", {"a": {"c": "3"}}),
])
def test_tabs_that_are_no_indentation(text, meta):
    def value(v):
        if v["t"] == "MetaMap":
            return {k: value(x) for k, x in v["c"].items()}
        return "".join(i["c"] if i["t"] == "Str" else " " for i in v["c"])

    got = json.loads(convert("markdown", "json", text))["meta"]
    assert {k: value(v) for k, v in got.items()} == meta


# Under smart punctuation the CommonMark dialects take each quote for a
# delimiter of its own, as CommonMark's smart punctuation does: two quotes
# side by side are a closer and an opener, and a quote between punctuation
# closes the innermost quotation.  Two quotes with nothing between them are
# no quotation.
@pytest.mark.parametrize("text, html", [
    ("'a''b'", "<p>‘a’‘b’</p>"),
    ('"a""b"', "<p>“a”“b”</p>"),
    ("''a''", "<p>‘‘a’’</p>"),
    ("''B :'&#107;'", "<p>‘‘B :’k’</p>"),
    ("don't 'x'", "<p>don’t ‘x’</p>"),
    # The inner opener may close too, and finds only the outer one, right
    # before it: the outer closer still pairs with that one.
    ("''(a)''.", "<p>‘‘(a)’’.</p>"),
])
def test_smart_quotes_pair_one_by_one(text, html):
    assert convert("commonmark_x", "html5", text).strip() == html
    assert convert("commonmark+smart", "html5", text).strip() == html


CMARK_GFM = shutil.which("cmark-gfm")
ANCHOR = re.compile(r'<a\s+href="([^"]*)">(.*?)</a>', re.S)


def links(text):
    return [(html.unescape(h), html.unescape(t)) for h, t in ANCHOR.findall(text)]


def cmark_gfm_links(text):
    return links(subprocess.run([CMARK_GFM, "-e", "autolink", "-e", "strikethrough"], input=text,
                                capture_output=True, text=True, check=True).stdout)


# A character reference is text, not a character of an address: a scheme,
# its "://" or a "www." made with one is no bare URL, nor does a reference
# open a "www." address or join a scheme after it into a word.  E-mail
# addresses are linked through references.  No URL starts inside a "["
# that is still open (until its "]", or the end of the text), whether the
# bracket becomes a link or stays text; e-mail addresses are linked there.
@pytest.mark.skipif(CMARK_GFM is None, reason="cmark-gfm is not installed")
@pytest.mark.parametrize("text", [
    "http&#58;//x.org", "https:&#47;/x.org", "ftp&#x3a;//x.org", "http&colon;//x.org",
    "&#104;ttp://x.org", "ht&#116;p://x.org", "see *http&#58;//x.org* and [x](/u)",
    "www&#46;x.org", "&#119;ww.x.org", "ww&#119;.x.org", "www&period;x.org",
    "&#97;http://x.org", "x&#58;http://x.org", "&#97;www.x.org", "x &#40;www.x.org",
    "&#42;www.x.org", "a&#95;www.x.org", "&#97;&#98; www.x.org &#99;",
    "foo&#64;bar.example.com", "f&#111;o@bar.org", "a&#46;b@c.org",
    "http&#58;//x.org http://y.org www&#46;x.org www.y.org",
    "[http://e.org x]", "[x www.e.org] y", "![http://e.org x]", "[http://e.org",
    "[a [b](/u) http://e.org]", "*[a* http://e.org]", "[*http://e.org*]", "[^x http://e.org]",
    "[`x`http://e.org] www.f.org", "[x] http://e.org", "[x]]http://e.org", "[x](http://a.org",
    "[a@b.org x]", "[x\\] http://e.org]", "[[x] http://e.org]",
])
def test_references_around_bare_urls_link_as_cmark_gfm(text):
    assert links(convert("gfm", "html5", text)) == cmark_gfm_links(text)


# Short texts made of the pieces bare URLs are found among, read by the gfm
# reader and by cmark-gfm: the same links, hrefs and texts.  The pieces keep
# to what both read alike by rule; left out, where this reader follows its
# own rules: "]" inside a URL (cmark-gfm links "http://e.org]" after
# "\\["), "mailto:" before an address (cmark-gfm links "mailto:a@b.org"
# whole), escapes and references inside a URL (cmark-gfm keeps them as
# typed, "http://x&#46;org"), "_" in the last two labels of a host (no link
# for cmark-gfm), and addresses written straight after another one.  Link
# texts are compared with their white space folded and without tildes and
# strikeouts: a tilde between a punctuation mark and a letter ("/~u") may
# close a strikeout here, not for cmark-gfm.
AROUND = ["", " ", "(", "*", "_", "~", "**", "x", "x:", "[", "[x ", "\\*", "&amp;", "&#40;", "<", "(x "]
PREFIXES = ["http://", "https://", "ftp://", "www."]
HOSTS = ["e.org", "a_b.c-d.org", "x.y.z", "www.e.org", "e.org:80", "localhost:3000"]
PATHS = ["", "/p", "/p/q.html", "/a(b)", "/a(b", "/(a)(b)", "?a=1&b=2", "/a&x;", "/a&b", "#f", "/~u/",
         "/a*b*c", "/a_b_c", "/~a~b", "?q=(a))+b", "/a)b"]
TRAILS = ["", ".", ",", ":", ";", "!", "?", '"', "'", "*", "_", "~", ")", "))", "...", "&x;",
          " x", "\n", "x", "*.", ".)", "<b", ")."]
LOCALS = ["a", "a.b", "x+y", "a_b-c", "9"]
DOMAINS = ["b.org", "e-f.g.org", "b.org.", "b_c.org"]


def generated_text(rng):
    # A "_" straight after a domain is left out: it is part of the domain
    # for both, which is then no e-mail domain here, nor a host for cmark-gfm.
    no_underscore = [t for t in TRAILS if not t.startswith("_")]

    def unit():
        if rng.random() < 0.25:
            return rng.choice(AROUND) + rng.choice(LOCALS) + "@" + rng.choice(DOMAINS) + rng.choice(no_underscore)
        path = rng.choice(PATHS)
        url = rng.choice(PREFIXES) + rng.choice(HOSTS) + path
        return rng.choice(AROUND) + url + rng.choice(TRAILS if path else no_underscore)
    units = [unit() for _ in range(rng.randint(1, 3))]
    text = rng.choice([" ", "\n"]).join(units)
    wrap = rng.choice(["{}", "{}", "*{}*", "**{}**", "_{}_", "[{}](/u)", "[{}]", "~~{}~~", "({})"])
    # One paragraph: a "]" of the wrapping beyond a blank line would follow
    # a URL, which cmark-gfm takes into it.
    return wrap.format(text).replace("\n\n", "\n")


@pytest.mark.skipif(CMARK_GFM is None, reason="cmark-gfm is not installed")
def test_generated_bare_urls_link_as_cmark_gfm():
    rng = random.Random(109)
    texts = [generated_text(rng) for _ in range(400)]
    theirs = [cmark_gfm_links(t) for t in texts]
    def folded(found):
        return [(href, " ".join(re.sub(r"</?del>|~", "", text).split())) for href, text in found]

    differ = [(t, ours, l) for t, l in zip(texts, theirs)
              if (ours := folded(links(convert("gfm", "html5", t)))) != folded(l)]
    assert differ == []


# A long document frees the reader's list of lines before its tree is built:
# the code, HTML and heading texts kept as views of the text stay whole.
# Each unit ends its blocks, so the document's HTML is the unit's repeated,
# with what two copies have between them.
@pytest.mark.parametrize("unit", [
    "```\nfenced *code*\n```\n\n",
    "<div>\nraw <b>html</b>\n</div>\n\n",
    "# A heading\n\n",
    "    indented code\n\nA paragraph.\n\n",
    "\tcode after a tab\n\nText\tafter a tab.\n\n",
])
def test_long_document_keeps_block_texts(unit):
    copies = 70_000 // unit.count("\n") + 1
    one, two = (convert("commonmark", "html5", unit * n) for n in (1, 2))
    between = two[len(one):len(two) - len(one)]
    html = convert("commonmark", "html5", unit * copies)
    # Compared whole, not shown: a failure's diff of megabytes would be unreadable.
    same = html == between.join([one] * copies)
    assert same, html[:200]


CMARK = shutil.which("cmark")
CMARK_GFM_ALL = ["-e", "table", "-e", "strikethrough", "-e", "autolink", "-e", "tagfilter", "-e", "tasklist"]
PRE = re.compile(r"(<pre>.*?</pre>)", re.S)


def same_html(text, theirs=False):
    # cmark ends a code block's text with a line feed; outside code, runs of
    # spaces and line ends are folded and dropped between tags.  Tabs are
    # text and stay.
    if theirs:
        text = text.replace("\n</code></pre>", "</code></pre>")
    parts = PRE.split(text)
    for i in range(0, len(parts), 2):
        parts[i] = re.sub(r">[ \n]+<", "><", re.sub(r"[ \n\r]+", " ", parts[i]).strip(" "))
    return "".join(parts)


def cmark_html(reader, text):
    # Raw HTML is kept, as the readers keep it.
    command = [CMARK_GFM, *CMARK_GFM_ALL, "--unsafe"] if reader == "gfm" else [CMARK, "--unsafe"]
    return subprocess.run(command, input=text, capture_output=True, text=True, check=True).stdout


# Texts both readers render to the same HTML as cmark (commonmark) and
# cmark-gfm with GitHub's extensions (gfm).
@pytest.mark.skipif(CMARK is None or CMARK_GFM is None, reason="cmark or cmark-gfm is not installed")
@pytest.mark.parametrize("reader, text", [
    # A delimiter row under a paragraph's last line makes that line a header.
    ("gfm", "Intro:\n| a | b |\n|---|---|\n| 1 | 2 |\n"),
    ("gfm", "> x\n> y\n> a | b\n> --|--\n> 1 | 2\n"),
    ("gfm", "- x\n  | a |\n  |---|\n  | 1 |\n"),
    # A table takes every line that starts no block, bar or none, up to a
    # blank line; a block start ends it, a bar alone too, and a table takes
    # no lazy line nor makes a heading.
    ("gfm", "| a | b |\n|---|---|\n| 1 | 2 |\nbar\n  baz *q*\n\nafter\n"),
    ("gfm", "| a |\n|---|\nx\n> | q |\n"),
    ("gfm", "| a |\n|---|\nx\n    code\n"),
    ("gfm", "| a |\n|---|\nx\n- | item |\n"),
    ("gfm", "| a |\n|---|\nx\n===\n---\n"),
    ("gfm", "| a |\n|---|\nx\n|\ny\n"),
    ("gfm", "> | a |\n> |---|\n> | 1 |\nlazy\n"),
    ("gfm", "- | a |\n  |---|\n  x\n y\n"),
    # Bare URLs are found before emphasis; one label is a host after a
    # scheme; unbalanced ")" are dropped from the end only.
    ("gfm", "https://example.com/foo*bar*baz\n"),
    ("gfm", "www.google.com/search?q=(business))+ok\n"),
    ("gfm", "http://localhost:3000\n"),
    ("gfm", "see http://e.org/a(b)) and (http://e.org/c).\n"),
    ("gfm", "*http://e.org/a* **http://e.org/a**b _www.e.org/x_y_\n"),
    # An underscore in either of the last two labels of the host makes it
    # none; the text's last character is not looked at.
    ("gfm", "http://a.b_/x www.a.b_/x http://x.a_b/ www.x.a_b.c http://a_b.c.d/ http://a.b_c.d.e/x\n"),
    ("gfm", "http://a_b.c x http://a.b?c_d\n"),
    ("gfm", "http://a.b._c/x\n"),
    ("gfm", "http://a-b.c_:80/x\n"),
    ("gfm", "**http://a_b.c** (http://a.b_)\n"),
    ("gfm", "www.a_b.c.\n"),
    ("gfm", "http://a.b_.\n"),
    ("gfm", "http://a.b_\n"),
    ("gfm", "`http://e.org`*a* [http://e.org/*a*](/u)\n"),
    # A "_" straight after a host is part of it, whether it closes emphasis
    # or not: the URL is none where that puts a "_" in its last two labels.
    ("gfm", "_a http://x.y_; _a www.x.y_ b __a http://x.y__; _http://x.y._;\n"),
    ("gfm", "_a http://x.y_z_; _a http://x.y/p_; _a http://x.y_\n"),
    ("gfm", "_www.a-.b_;_ z __www.x.y___\n"),
    ("gfm", "_a http://a_.b.c/x_ *a_ http://x.y_*\n"),
    # Other labels may be empty or end in "-" or "_"; after a scheme the
    # host opens with a letter or digit, after "www." with anything.
    ("gfm", "http://a_.b.c/x www.a_.b.c/x http://a-.b/x http://a..b/x www.-.b/x www._.b.c\n"),
    ("gfm", "http://-a.b.c/x http://_a.b.c/x http://.a/x http://a- x\n"),
    ("gfm", "http://a_\n"),
    ("gfm", "_x <http://a>_ [x](http://e.org/a)*b* ![i](http://e.org/i)*c*\n"),
    # Strikeout: one or two tildes, closed by a run of the same length.
    ("gfm", "~one~ two\n"),
    ("gfm", "x ~~~a~~~ y ~a~~ ~~b~ ~c\n"),
    ("gfm", "~a *b* c~~ d~ ~x~~ y~ ~~a~b~~\n"),
    # Tildes open and close by the rules of stars: a run between a letter
    # and punctuation does neither.
    ("gfm", "a~~`x`~~ foo~~.bar~~ a~~.b.~~c ~~.a.~~b\n"),
    ("gfm", "a~~b~~c (~~a~~) .~~a~~. a ~~.b~~ x~a~y ~~a~~~b~~\n"),
    ("gfm", "~~`x`~~a a~~*b*~~ ~~a~~b~~c~~ *a~~b*c~~\n"),
    # Blank lines at the end of fenced code in an item stay in the code.
    ("gfm", "- ```\n  b\n\n\n  ```\n"),
    # Link reference definitions do not make a list loose.
    ("commonmark", "* [A]\n* [B]\n\n  [A]: /a\n  [B]: /b\n"),
    # A trailing tab is no hard line break; two spaces after it are.
    ("commonmark", "a\t\nb \t\nc\t  \nd\n"),
    ("gfm", "a\t\nb\n"),
    ("commonmark", "- a\t\n  b\n\n> c\t\n> d\n"),
    # Tabs in text, headings and code spans are text, kept as written past
    # the columns their containers take; those written at a line's end go,
    # and a code span keeps them.
    ("commonmark", "a\tb `c\td` *e\tf*\n\n# g\th\t#\n\ni\tj\t\n===\n\n#\tk\n"),
    ("commonmark", "`a\t\nb` `\tc\t` x\t  \ny &#9;\nz  \t\nw\n"),
    ("commonmark", "- a\tb\n\tc\td\n\n>\te\tf\n> g\t\n\n  - \u00fc\n\t  h\ti\n"),
    ("commonmark", "[a\tb](/u) [c]\n\n[c]:\t/v\t'w\tx'\n"),
    ("gfm", "| a\tb |\tc |\n|---|---|\n| d\te\t|\tf\t|\n"),
    ("gfm", "~~a\tb~~ www.e.org\tc\n"),
    ("commonmark", "d\te\t\n---\n"),
    # Lines ended by CR or CR LF alike.
    ("commonmark", "a\t\rb \t\rc\t  \rd\r"),
    ("gfm", "a\t\r\nb\r\n"),
    ("commonmark", "- a\t\r  b\r\r> c\t\r> d\r"),
    ("commonmark", "x\r\n\r\n\ta\r\nb\t\r\nc\r\n"),
    # No unescaped "(" in a title in parentheses.
    ("commonmark", "[l](url ((title))\n"),
    ("commonmark", "[](url (xxx())\n"),
    ("commonmark", "[l](url (ti\\(tle)) [m](url (t) )\n"),
    ("commonmark", "[a]: /u ((t))\n\n[a]\n"),
    # A form feed in code stays in the page.
    ("commonmark", "```\na\fb\n\f\n```\n"),
    ("gfm", "    a\f\n\n    \fb\n"),
    # Code and HTML blocks keep the tabs past the indentation their blocks
    # take; a tab that indentation ends inside leaves its other columns as
    # spaces.
    ("commonmark", "\tfoo\tbar\n    a\tb\n\t\tc\n"),
    ("commonmark", "   \t\tx\n\n    a\n\t\t\n    b\n"),
    ("commonmark", "- a\n\n      \tcode\n\n  - b\n\n\t\t\tc\n"),
    ("commonmark", "> \t\tcode\tx\n\n>\t```\n>\t\tx\n>\t```\n"),
    ("commonmark", "- a\n  > \t\tb\n"),
    ("gfm", "- ```\n  \tx\t\n  ```\n\n```\n\ta\tb\n```\n"),
    ("commonmark", "<div>\n\ta\tb\n</div>\n\n  <div>\n\t x\n</div>\n\n<!--\ta\n\t-->\n"),
    ("gfm", "- <div>\n\t\tx\n  </div>\n\n>\t<div>\n>\t\tx\n"),
    # The rule of three measures delimiter runs as they were read.
    ("commonmark", "a***b* c*\n"),
    ("commonmark", "***a* b* a****b* c**\n"),
])
def test_reads_as_cmark(reader, text):
    assert same_html(convert(reader, "html5", text)) == same_html(cmark_html(reader, text), theirs=True)


# A tab after a task box parts it from the text as a space does; the
# Markdown dialects read every tab as the spaces it stands for.
S, SP = (lambda t: {"t": "Str", "c": t}), {"t": "Space"}


@pytest.mark.parametrize("reader, text, inlines", [
    ("gfm", "- [ ]\ta\tb\n", [S("\u2610"), SP, S("a\tb")]),
    ("commonmark_x", "- [x]\ta\n", [S("\u2612"), SP, S("a")]),
    ("markdown", "a\tb `c\td`\n", [S("a"), SP, S("b"), SP, {"t": "Code", "c": [["", [], []], "c    d"]}]),
    ("markdown_github", "- a\tb\n", [S("a"), SP, S("b")]),
])
def test_tabs_in_text_by_dialect(reader, text, inlines):
    (block,) = blocks(reader, text)
    if block["t"] == "BulletList":
        ((block,),) = block["c"]
    assert block["c"] == inlines


# A form feed alone on a line inside fenced code is code text.
@pytest.mark.parametrize("reader", ["commonmark", "gfm"])
@pytest.mark.parametrize("text, code", [
    ("```\na\n\f\nb\n```\n", "a\n\f\nb"),
    ("```\n\f\n```\n", "\f"),
    ("- ```\n  \f\n  ```\n", "\f"),
])
def test_form_feed_line_in_fenced_code(reader, text, code):
    (block,) = blocks(reader, text)
    if block["t"] == "BulletList":
        ((block,),) = block["c"]
    assert block["t"] == "CodeBlock"
    assert block["c"][1] == code


def note_texts(reader, text):
    """Every note's text, in the order the writers number notes: words,
    and links as "<text>(<target>)"."""
    found = []

    def shown(node, into):
        if isinstance(node, dict):
            t = node.get("t")
            if t == "Note":
                at, mine = len(found), []
                found.append(None)
                shown(node["c"], mine)
                found[at] = "".join(mine)
                return
            if t == "Str":
                into.append(node["c"])
            elif t == "Space":
                into.append(" ")
            elif t == "Link":
                words = []
                shown(node["c"][1], words)
                into.append("".join(words) + "(" + node["c"][2][0] + ")")
            else:
                shown(node.get("c"), into)
        elif isinstance(node, list):
            for item in node:
                shown(item, into)

    shown(blocks(reader, text), [])
    return found


# A note's text may refer to another note, which it then holds; a reference
# back to a note open around it is a link to that note's number.
@pytest.mark.parametrize("reader", ["markdown", "gfm"])
@pytest.mark.parametrize("text, notes", [
    ("A[^1].\n\n[^1]: See[^2].\n\n[^2]: Inner.\n", ["See.", "Inner."]),
    ("Text[^1].\n\n[^1]: A[^2].\n\n[^2]: B[^1].\n", ["A.", "B[1](#fn1)."]),
    ("See[^1].\n\n[^1]: Me[^1] too.\n", ["Me[1](#fn1) too."]),
    # Numbered as met: a note before, and the same notes from the other end.
    ("X[^0] T[^1] and[^2].\n\n[^0]: zero\n\n[^1]: A[^2] [^1].\n\n[^2]: B[^1].\n",
     ["zero", "A [2](#fn2).", "B[2](#fn2).", "B.", "A[4](#fn4) [5](#fn5)."]),
    # Chains three and four deep keep every note's text.
    ("A[^1].\n\n[^1]: See[^2].\n\n[^2]: Inner[^3].\n\n[^3]: Deepest.\n",
     ["See.", "Inner.", "Deepest."]),
    ("A[^1].\n\n[^1]: One[^2].\n\n[^2]: Two[^3].\n\n[^3]: Three[^4].\n\n[^4]: Four.\n",
     ["One.", "Two.", "Three.", "Four."]),
    # A cycle three long: the innermost links back to both notes around it.
    ("T[^a].\n\n[^a]: A[^b].\n\n[^b]: B[^c].\n\n[^c]: C[^a] [^b].\n",
     ["A.", "B.", "C[1](#fn1) [2](#fn2)."]),
    # One note held by two notes, each holding a copy of it, numbered as met;
    # a reference to a note not open around it holds a copy of that one.
    ("X[^1] Y[^2].\n\n[^1]: A[^3].\n\n[^2]: B[^3].\n\n[^3]: Shared[^2].\n",
     ["A.", "Shared.", "B[2](#fn2).", "B.", "Shared[4](#fn4)."]),
])
def test_notes_referring_to_notes(reader, text, notes):
    assert note_texts(reader, text) == notes


def fan_out(levels, refs):
    text = "T[^1].\n\n"
    for i in range(1, levels):
        text += "[^%d]: x%s.\n\n" % (i, ("[^%d]" % (i + 1)) * refs)
    return text + "[^%d]: end.\n" % levels


# Notes held in notes whose copies multiply, or that nest past any real
# document, fail the read naming the bound, or give a small result.
@pytest.mark.parametrize("text", [fan_out(30, 2), fan_out(300, 1)])
def test_notes_in_notes_stay_bounded(text):
    try:
        out = convert("markdown", "plain", text)
    except RuntimeError as e:
        assert "Markdown note" in str(e)
    else:
        assert len(out) < 64 * len(text)


def in_grid_cell(text):
    lines = text.rstrip("\n").split("\n")
    width = max(map(len, lines)) + 2
    rule = "+" + "-" * width + "+\n"
    return rule + "".join("| " + line.ljust(width - 2) + " |\n" for line in lines) + rule


def in_metadata_block(text):
    body = "".join("  " + line + "\n" for line in text.rstrip("\n").split("\n"))
    return "---\nabstract: |\n" + body + "---\n\nBody.\n"


# A grid-table cell and a metadata block scalar are read as documents of
# their own: past a bound on the notes their notes hold, the whole read
# fails naming the bound, as it does for the body's notes.
@pytest.mark.parametrize("wrap", [in_grid_cell, in_metadata_block, lambda t: in_grid_cell(in_grid_cell(t))])
@pytest.mark.parametrize("text, bound", [
    (fan_out(30, 2), "Markdown note copies past 64 bytes per input byte plus 16 MiB"),
    (fan_out(300, 1), "Markdown notes held in notes past 256 levels"),
])
def test_notes_in_notes_of_fragments_fail_past_the_bound(wrap, text, bound):
    with pytest.raises(RuntimeError, match=re.escape(bound)):
        convert("markdown", "json", wrap(text))


def note_blocks(reader, text):
    para = blocks(reader, text)[0]["c"]
    return [i for i in para if i["t"] == "Note"][0]["c"]


# The blank after a note's label belongs to the label: a fence opened there
# strips from its lines only its own indentation within the note, wherever
# the note's content column is.
@pytest.mark.parametrize("reader", ["markdown", "gfm", "commonmark_x"])
@pytest.mark.parametrize("text, code", [
    ("x[^1]\n\n[^1]: ```\n    code\n      more\n    ```\n", "code\n  more"),
    ("x[^1]\n\n[^1]:```\n    code\n      more\n    ```\n", "code\n  more"),
    ("x[^1]\n\n[^1]: ~~~ python\n    def f():\n        pass\n    ~~~\n", "def f():\n    pass"),
    ("x[^1]\n\n[^1]:\n    ```\n    code\n      more\n    ```\n", "code\n  more"),
    # A fence indented past the label's blank strips that much more.
    ("x[^1]\n\n[^1]:   ```\n      code\n        more\n      ```\n", "code\n  more"),
    # Text after the label's blank, four columns or more, is indented code.
    ("x[^1]\n\n[^1]:      text\n", " text"),
])
def test_code_block_on_a_note_label_line(reader, text, code):
    (block,) = note_blocks(reader, text)
    assert block["t"] == "CodeBlock" and block["c"][1] == code
