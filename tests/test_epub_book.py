"""EPUB books from Markdown that uses much of the language: epubcheck finds
nothing but the input's own links to files the book does not hold, every
internal link resolves, and the markup the writers change for that."""
import io
import json
import os
import re
import shutil
import subprocess
import urllib.parse
import xml.etree.ElementTree as ET
import zipfile

import pytest

from _ffi_wrapper import convert
from epub_corpus import corpus

EPUBCHECK = "/usr/share/java/epubcheck.jar"
XHTML = "{http://www.w3.org/1999/xhtml}"
READER = "gfm+footnotes+definition_lists"


def epubcheck_errors(book, tmp_path):
    if shutil.which("java") is None or not os.path.exists(EPUBCHECK):
        pytest.skip("epubcheck is not installed")
    path = tmp_path / "book.epub"
    path.write_bytes(book)
    report = tmp_path / "report.json"
    subprocess.run(["java", "-jar", EPUBCHECK, str(path), "-q", "-j", str(report)],
                   capture_output=True, check=False)
    messages = json.loads(report.read_text(encoding="utf-8"))["messages"]
    return [m for m in messages if m["severity"] in ("ERROR", "FATAL")]


def chapters(book):
    archive = zipfile.ZipFile(io.BytesIO(book))
    return {name[len("EPUB/"):]: ET.fromstring(archive.read(name))
            for name in archive.namelist() if name.endswith(".xhtml")}


@pytest.mark.parametrize("flavour", ["epub3", "epub2"])
def test_corpus_book_passes_epubcheck(flavour, tmp_path):
    book = convert(READER, flavour, corpus())
    errors = epubcheck_errors(book, tmp_path)
    # Relative links and images to files the book does not hold (the
    # corpus has many) are their text in the book.
    assert [(m["ID"], m["message"]) for m in errors] == []


@pytest.mark.parametrize("flavour", ["epub3", "epub2"])
def test_corpus_book_internal_links_resolve(flavour):
    pages = chapters(convert(READER, flavour, corpus()))
    ids = {name: {el.get("id") for el in tree.iter() if el.get("id")}
           for name, tree in pages.items()}
    checked = 0
    for name, tree in pages.items():
        folder = name.rsplit("/", 1)[0] + "/" if "/" in name else ""
        for a in tree.iter(XHTML + "a"):
            href = a.get("href")
            if href is None or ":" in href.split("#")[0] or "#" not in href or href == "#":
                continue
            file, fragment = href.split("#", 1)
            target = folder + file if file else name
            if target not in pages:
                continue  # a relative link of the input, to a file the book lacks
            assert urllib.parse.unquote(fragment) in ids[target], (name, href)
            checked += 1
    assert checked > 20


def chapter_markup(markdown, to):
    out = convert(READER, to, markdown)
    if to == "html5":
        return out
    archive = zipfile.ZipFile(io.BytesIO(out))
    return "\n".join(archive.read(n).decode() for n in sorted(archive.namelist())
                     if re.fullmatch(r"EPUB/text/ch\d+\.xhtml", n))


MARKUP = [
    # Task items: a box character in EPUB 2, the form element elsewhere.
    ("- [ ] open\n- [x] done\n", "epub2", ["<li>\u2610 open</li>", "<li>\u2612 done</li>"], ["<input"]),
    ("- [ ] open\n- [x] done\n", "epub3", ['<input type="checkbox" />'], []),
    # Identifiers that are no XML names, and the links to them.
    ("# -foo\n\n[to](#-foo)\n", "epub2", ['<div id="x-foo"', 'href="ch001.xhtml#x-foo"'], ['id="-foo"']),
    ("# -foo\n\n[to](#-foo)\n", "epub3", ['<section id="x-foo"', 'href="ch001.xhtml#x-foo"'], []),
    ("#\n\n#\n", "epub2", ['id="x-1"'], ['id="-1"']),
    ("# x-foo\n\n# -foo\n", "epub3", ['id="x-foo"', 'id="x-foo-1"'], []),
    # Empty quotes hold an empty div in EPUB 2.
    (">\n", "epub2", ["<blockquote>\n<div></div>\n</blockquote>"], []),
    (">\n", "epub3", ["<blockquote>"], ["<div></div>"]),
    # Targets: percent-encoded where a URI cannot hold a character.
    ("[a](http://h/foo\\bar) [b](<http://h/url \"title\">) [c](<http://h/ü x>)\n", "epub2",
     ['href="http://h/foo%5Cbar"', 'href="http://h/url%20%22title%22"', 'href="http://h/%C3%BC%20x"'], []),
    # Files the book does not hold: a link or image to one is its text; an
    # image from the network a link to it.
    ("[a](http://h/foo\\bar) ![i](<s p.png>)\n", "epub3", ['href="http://h/foo%5Cbar"', '<span>i</span>'], ["s%20p.png"]),
    ("[c](CHANGELOG.md) [d](docs/a.md#x) ![CI](https://h/b.svg) [![r](//h/r.png)](https://h/)\n", "epub3",
     ['<span>c</span>', '<span>d</span>', '<a href="https://h/b.svg">CI</a>', '<a href="https://h/"><span>r</span></a>'],
     ['CHANGELOG', 'a.md', '<img']),
    # ... and no link when the target still is no URI.
    ("[keep](foo\\)\\:) [port](http://h:p/)\n", "epub3", ["<span>keep</span>", "<span>port</span>"],
     ["href=\"foo):\""]),
    # Fragments no chapter holds lose the link, not the text.
    ("# A\n\n[gone](#nowhere) [top](#) [here](#a)\n", "epub2",
     ["<span>gone</span>", '<a href="#">top</a>', 'href="ch001.xhtml#a"'], []),
    # The HTML5 writer keeps its targets as they are.
    ("[a](foo\\bar) [gone](#nowhere)\n", "html5", ['href="foo\\bar"', 'href="#nowhere"'], []),
]


@pytest.mark.parametrize("markdown,to,present,absent", MARKUP)
def test_markup(markdown, to, present, absent):
    text = chapter_markup(markdown, to)
    for part in present:
        assert part in text, (part, text)
    for part in absent:
        assert part not in text, (part, text)


# XHTML 1.1, the markup of EPUB 2, has no u element: the book's stylesheet
# underlines a class instead.  The other flavours keep the element.
@pytest.mark.parametrize("markdown, to, present, absent", [
    ("[u]{.underline} [v]{.underline .kbd #i} [w]{.underline .x}\n", "epub2",
     ['<span class="underline">u</span>', '<kbd id="i"><span class="underline">v</span></kbd>',
      '<span class="x"><span class="underline">w</span></span>'], ["<u>"]),
    ("[u]{.underline}\n", "epub3", ["<u>u</u>"], ['class="underline"']),
    ("[u]{.underline}\n", "html5", ["<u>u</u>"], ['class="underline"']),
])
def test_underline(markdown, to, present, absent):
    out = convert("markdown", to, markdown)
    if to != "html5":
        archive = zipfile.ZipFile(io.BytesIO(out))
        out = archive.read("EPUB/text/ch001.xhtml").decode()
    for part in present:
        assert part in out, (part, out)
    for part in absent:
        assert part not in out, (part, out)


def test_markdown_book_of_underlines_and_attributes_passes_epubcheck(tmp_path):
    # What the Markdown reader makes beyond the corpus's dialect: underlined
    # spans, links whose attributes repeat the title, images with their own
    # attributes and control characters in both.
    text = ("# Marks\n\n[u]{.underline} [v]{.underline .kbd} [w]{.underline #w .x}\n\n"
            "[a](u \"T\"){title=\"X\" href=\"v\"} ![i](p.png \"T\"){title=\"X\" alt=\"Y\"}\n\n"
            "[c]{data-x=\"a\x01b\"} \x02 [d](<x\x03y>){#i\x04d}\n")
    errors = epubcheck_errors(convert("markdown", "epub2", text), tmp_path)
    assert [(m["ID"], m["message"]) for m in errors if m["ID"] != "RSC-007"] == []
