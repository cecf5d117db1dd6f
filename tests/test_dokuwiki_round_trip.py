"""DokuWiki written and read back: Markdown samples and DokuWiki pages keep
their text and structure, markup openers in text stay text, and the wiki's
own renderer shows what the document holds."""

import collections
import difflib
import html
import json
import pathlib
import re
import shutil
import subprocess

import pytest

import _ffi_wrapper

ROOT = pathlib.Path(__file__).resolve().parent.parent
SAMPLES = [ROOT / "README.md", ROOT / "docs" / "ARCHITECTURE.md",
           *sorted(ROOT.glob("bench/**/README.md")),
           ROOT / "velto-highlight" / "tests" / "samples" / "markdown.md"]
WIKI_PAGES = pathlib.Path("/var/lib/dokuwiki/data/pages/wiki")
RENDER = pathlib.Path("/usr/share/dokuwiki/bin/render.php")
PAGES = sorted((ROOT / "fuzz" / "corpus" / "dokuwiki").iterdir()) + sorted(WIKI_PAGES.glob("*.txt"))
QUOTES = {"DoubleQuote": ("\u201c", "\u201d"), "SingleQuote": ("\u2018", "\u2019")}
WORD = re.compile(r"\w{2,}")


def signature(blocks):
    """The words of a document and the structure DokuWiki can hold:
    paragraphs, emphasis, lists, quotes, code, tables, links, images and
    notes. Headings are plain text in the wiki; Para and Plain are alike; a
    link's leading "/" is dropped on writing. A list item is one line in
    the wiki, so its paragraphs are one. The wiki holds no table in a list
    item or a table cell: there a table is a paragraph of its rows, the
    cells' words parted by a bar."""
    out, text = [], []

    def flush():
        if text:
            out.extend("".join(text).split())
            text.clear()

    def mark(m):
        flush()
        out.append(m)

    def nested_table(c):
        mark("P")
        rows = [*c[3][1], *(r for body in c[4] for r in (*body[2], *body[3])), *c[5][1]]
        for row in rows:
            for i, cell in enumerate(row[1]):
                if i > 0:
                    text.append(" | ")
                walk(cell[4], True)
            text.append(" ")
        mark("/P")

    def walk(node, flat=False, inside=False):
        if isinstance(node, list):
            for x in node:
                walk(x, flat, inside)
            return
        if not isinstance(node, dict) or "t" not in node:
            return
        t, c = node["t"], node.get("c")
        if t == "Table" and inside and not flat:
            nested_table(c)
        elif t == "Str":
            text.append(c)
        elif t in ("Space", "SoftBreak", "LineBreak"):
            text.append(" ")
        elif t == "Quoted":
            opener, closer = QUOTES[c[0]["t"]]
            text.append(opener)
            walk(c[1], flat)
            text.append(closer)
        elif t == "Math":
            fence = "$$" if c[0]["t"] == "DisplayMath" else "$"
            text.append(fence + c[1] + fence)
        elif t == "Code":
            # The wiki shows a run of blanks in inline code as one blank, and
            # its literal text reads back so.
            code = " ".join(c[1].split())
            text.append(code) if flat else mark(("code", code))
        elif flat:
            walk(c, flat)
        elif t == "CodeBlock":
            mark(("codeblock", c[1].rstrip("\n")))
        elif t in ("Link", "Image"):
            url = c[2][0]
            mark((t, url[1:] if url.startswith("/") else url))
            walk(c[1])
            mark("/" + t)
        elif t == "Header":
            mark(("Header", c[0]))
            walk(c[2], flat=True)
            mark("/Header")
        elif t in ("Para", "Plain"):
            mark("P")
            walk(c)
            mark("/P")
        elif t == "LineBlock":
            mark("P")
            for line in c:
                walk(line)
                text.append(" ")
            mark("/P")
        elif t in ("OrderedList", "BulletList"):
            mark(t)
            for item in c[1] if t == "OrderedList" else c:
                mark("Item")
                walk(item, inside=True)
            mark("/" + t)
        elif t == "Table":
            mark(t)
            walk(c, inside=True)
            mark("/" + t)
        elif t in ("BlockQuote", "Emph", "Strong", "Note"):
            mark(t)
            walk(c, inside=inside)
            mark("/" + t)
        else:
            walk(c)

    walk(blocks)
    flush()
    # Empty paragraphs are not written; the paragraphs of an item are one.
    kept, lists = [], 0
    for m in out:
        lists += m in ("BulletList", "OrderedList")
        lists -= m in ("/BulletList", "/OrderedList")
        if m == "/P" and kept and kept[-1] == "P":
            kept.pop()
        elif m == "P" and lists and kept and kept[-1] == "/P":
            kept.pop()
        else:
            kept.append(m)
    return kept


def blocks(fmt, text):
    return json.loads(_ffi_wrapper.convert(fmt, "json", text))["blocks"]


def through_dokuwiki(doc_json, reader="dokuwiki-smart"):
    written = _ffi_wrapper.convert("json", "dokuwiki", doc_json)
    return written, blocks(reader, written)


def words(text):
    out = []
    for k, word in enumerate(text.split(" ")):
        if k:
            out.append({"t": "Space"})
        if word:
            out.append({"t": "Str", "c": word})
    return out


@pytest.mark.parametrize("path", SAMPLES, ids=lambda p: str(p.relative_to(ROOT)))
def test_markdown_samples_read_back(path):
    doc = _ffi_wrapper.convert("markdown", "json", path.read_text(encoding="utf-8"))
    _, back = through_dokuwiki(doc)
    assert signature(back) == signature(json.loads(doc)["blocks"])


@pytest.mark.parametrize("path", PAGES, ids=lambda p: p.name)
def test_dokuwiki_pages_read_back(path):
    doc = _ffi_wrapper.convert("dokuwiki-smart", "json", path.read_text(encoding="utf-8"))
    _, back = through_dokuwiki(doc)
    assert signature(back) == signature(json.loads(doc)["blocks"])


OPENERS = ["**", "//", "__", "''", "[[", "]]", "{{", "}}", "((", "))", "<del>", "<sub>", "<sup>",
           "<nowiki>", "%%", "~~NOTOC~~", "\\\\ ", "<code>", "<file>", "<html>", "----", "==",
           "> ", "  * ", "  - ", "^", "|", "http://x.org", "a@b.org", "<a@b.org>", "$x$"]


@pytest.mark.parametrize("opener", OPENERS)
def test_markup_openers_in_text_read_back_as_text(opener):
    for text in (f"a {opener} b", f"{opener}b", f"a{opener}"):
        doc = json.dumps({"rizozi-api-version": [1, 23, 1, 2], "meta": {},
                          "blocks": [{"t": "Para", "c": words(text)}]})
        written, back = through_dokuwiki(doc)
        assert signature(back) == signature(json.loads(doc)["blocks"]), written


@pytest.mark.parametrize("closer", ["</code>", "</file>", "%%", "''", "</nowiki>", "\n"])
def test_code_holding_a_closer_reads_back_whole(closer):
    for inline in (True, False):
        code = f"x {closer} y"
        node = ({"t": "Para", "c": [{"t": "Code", "c": [["", [], []], code]}]} if inline
                else {"t": "CodeBlock", "c": [["", [], []], f"x\n{closer}\ny"]})
        if inline and closer == "\n":
            continue
        doc = json.dumps({"rizozi-api-version": [1, 23, 1, 2], "meta": {}, "blocks": [node]})
        for reader in ("dokuwiki", "dokuwiki-smart"):
            written, back = through_dokuwiki(doc, reader)
            assert signature(back) == signature(json.loads(doc)["blocks"]), (reader, written)


def counts(blocks_):
    found = collections.Counter()

    def walk(node, inside=False):
        if isinstance(node, list):
            for x in node:
                walk(x, inside)
        elif isinstance(node, dict) and "t" in node:
            # A table in a list item or a table cell is written as text.
            if not (node["t"] == "Table" and inside):
                found[node["t"]] += 1
            walk(node.get("c"), inside or node["t"] in ("BulletList", "OrderedList", "Table"))

    walk(blocks_)
    return found


@pytest.mark.skipif(shutil.which("php") is None or not RENDER.exists(),
                    reason="php-cli or Debian's dokuwiki package is not installed")
@pytest.mark.parametrize("path", SAMPLES, ids=lambda p: str(p.relative_to(ROOT)))
def test_the_wiki_renders_what_the_document_holds(path):
    doc = _ffi_wrapper.convert("markdown", "json", path.read_text(encoding="utf-8"))
    written = _ffi_wrapper.convert("json", "dokuwiki", doc)
    page = subprocess.run(["php", str(RENDER)], input=written.encode(), capture_output=True,
                          check=True).stdout.decode()
    page = re.sub(r"<!--.*?-->", " ", page, flags=re.S)
    held = counts(json.loads(doc)["blocks"])
    assert page.count("<table") == held["Table"]
    assert len(re.findall(r'<pre class="(?:code|file)', page)) == held["CodeBlock"]
    assert page.count('class="fn_top"') == held["Note"]
    assert page.count("<img") == held["Image"]
    # Bare addresses in the text are linked by the wiki too.
    assert len(re.findall(r'<a href="(?!#fn)', page)) - page.count('class="media') >= held["Link"]

    inline_tags = r"</?(?:code|em|strong|a|sup|sub|del|span)\b[^>]*>"
    shown = html.unescape(re.sub(r"<[^>]+>", " ", re.sub(inline_tags, "", page)))
    # The wiki's typographic replacements, folded back: "2x2" shows as "2×2".
    shown = re.sub(r"(?<=\d)\u00d7(?=\d)", "x", shown)
    plain = _ffi_wrapper.convert("json", "plain", doc)
    # No escape of the writer shows: "%%" only where the text has it.
    assert shown.count("%%") == plain.count("%%")
    words, got = WORD.findall(plain), WORD.findall(shown)
    matcher = difflib.SequenceMatcher(None, words, got, autojunk=False)
    assert sum(b.size for b in matcher.get_matching_blocks()) == len(words)
