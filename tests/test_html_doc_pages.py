"""The HTML reader on the pages a Debian machine ships under /usr/share/doc:
every word that html5lib finds in a page's body (script, style and the head
left out) is in the reader's output.

html5lib takes seconds per large page (all 400-odd pages take it over two
minutes), so the default run reads a fixed sample: the pages named below,
and the smallest few of every package.  HTML_DOC_PAGES=all reads every
page."""
import collections
import gzip
import json
import os
import pathlib

import pytest

from _ffi_wrapper import convert

html5lib = pytest.importorskip("html5lib")

ROOT = pathlib.Path("/usr/share/doc")
# Pages that once lost text, read in every run when the machine has them.
NAMED = (
    "texlive-base/readme-html.dir/readme.en.html",
    "texlive-base/readme-html.dir/readme.de.html",
    "nodejs/api/synopsis.html",
    "nodejs/api/string_decoder.html",
    "nodejs/template.html",
    "libjson-c5/README.html",
)
PER_PACKAGE = 3
SAMPLE_BYTES = 100_000
SKIPPED = {"script", "style", "head", "template"}


def all_pages():
    if not ROOT.is_dir():
        return []
    found = [p for p in ROOT.rglob("*") if p.is_file() and not p.is_symlink()
             and (p.name.lower().endswith((".html", ".htm", ".xhtml"))
                  or p.name.lower().endswith((".html.gz", ".htm.gz")))]
    return sorted(str(p.relative_to(ROOT)) for p in found)


def sample(pages):
    """The named pages, and per package its smallest pages under the size
    bound, in name order."""
    chosen = [p for p in NAMED if p in pages]
    by_package = collections.defaultdict(list)
    for p in pages:
        size = (ROOT / p).stat().st_size
        if size <= SAMPLE_BYTES and not p.endswith(".gz"):
            by_package[p.split("/", 1)[0]].append((size, p))
    for package in sorted(by_package):
        for _, p in sorted(by_package[package])[:PER_PACKAGE]:
            if p not in chosen:
                chosen.append(p)
    return chosen


def text_of(path):
    data = (ROOT / path).read_bytes()
    if path.endswith(".gz"):
        data = gzip.decompress(data)
    # Both parsers get the same text; old pages are often Latin-1.  A byte
    # order mark opening the file is its encoding's mark, not text, as
    # browsers decode it.
    try:
        return data.decode("utf-8-sig")
    except UnicodeDecodeError:
        return data.decode("cp1252", errors="replace")


def html5lib_words(text):
    """The words of the text nodes of the body as html5lib builds it, each
    text node split on white space by itself."""
    doc = html5lib.parse(text, treebuilder="etree", namespaceHTMLElements=False)
    body = doc.find("body")
    words = collections.Counter()

    def add(s):
        if s:
            words.update(s.split())

    def walk(el):
        # Of a comment or a skipped element only what follows it counts.
        if isinstance(el.tag, str) and el.tag not in SKIPPED:
            add(el.text)
            for child in el:
                walk(child)
                add(child.tail)

    if body is not None:
        walk(body)
    return words


def reader_text(doc):
    """The document's text as one string: words, code and math as they
    stand, spaces between words, a line feed between blocks."""
    out = []

    def walk(x):
        if isinstance(x, list):
            for v in x:
                walk(v)
        elif isinstance(x, dict):
            t = x.get("t")
            c = x.get("c")
            if t == "Str":
                out.append(c)
            elif t in ("Space", "SoftBreak", "LineBreak"):
                out.append(" ")
            elif t in ("Code", "CodeBlock", "Math", "RawInline", "RawBlock"):
                out.append(c[1])
                out.append("\n" if t in ("CodeBlock", "RawBlock") else "")
            else:
                walk(c)
                if t in ("Para", "Plain", "Header"):
                    out.append("\n")
    walk(doc["blocks"])
    return "".join(out)


def lost_words(text, counted=None):
    expected = html5lib_words(text)
    if counted is not None:
        counted.append(sum(expected.values()))
    got = reader_text(json.loads(convert("html", "json", text)))
    tokens = collections.Counter(got.split())
    lost = {}
    for word, n in expected.items():
        # Elements the reader joins (a word in one element running into the
        # next one) keep each part as a piece of a longer word.
        if tokens[word] < n and got.count(word) < n:
            lost[word] = n - got.count(word)
    return lost


def test_doc_pages_keep_every_word():
    pages = all_pages()
    if not pages:
        pytest.skip("no HTML pages under /usr/share/doc")
    if os.environ.get("HTML_DOC_PAGES") != "all":
        pages = sample(pages)
    losing = {}
    counted = []
    for page in pages:
        lost = lost_words(text_of(page), counted)
        if lost:
            losing[page] = sorted(lost.items(), key=lambda kv: -kv[1])[:10]
    assert losing == {}, "\n".join(f"{p}: {w}" for p, w in losing.items())
    # The pages were read, not passed over.
    assert sum(counted) > 100 * len(pages)
