"""Books from documents written for browsers: raw HTML, images on the
network and links to files beside the document.  Every chapter is
well-formed XHTML, and every README of the corpus and every real book of
it makes a book that epubcheck accepts without an error."""

import concurrent.futures
import io
import json
import os
import re
import shutil
import subprocess
import xml.etree.ElementTree as ET
import zipfile

import pytest

from _ffi_wrapper import convert
from corpus_words import rows

EPUBCHECK = "/usr/share/java/epubcheck.jar"


def chapter_texts(book):
    archive = zipfile.ZipFile(io.BytesIO(book))
    return [archive.read(n).decode("utf-8") for n in sorted(archive.namelist())
            if re.fullmatch(r"EPUB/text/ch\d+\.xhtml", n)]


CASES = [
    # An element opened before a chapter's split and closed after it.
    ("<article>\n\n# A\n\ntext\n\n</article>\n\n# B\n\nmore\n", ["A", "text", "B", "more"], ["<article", "<div>"]),
    ("<section>\n<div>\n\n# A\n\nx\n\n</div>\n</section>\n\n# B\n", ["A", "x", "B"], []),
    ("# A\n\n<details>\n<summary>More</summary>\n\n# B\n\nhidden\n\n</details>\n",
     ["More", "hidden"], ["<details"]),
    # Void elements, presentational attributes and local images.
    ("a<br>b\n", ["a<br />"], ["<br>"]),
    # Markdown keeps an inline element as one raw inline per tag: each pair
    # is the element, the Markdown between them its content.
    ('x <kbd>Ctrl</kbd> <b>bold *e*</b> <sup>1</sup> <a href="https://h/">l</a> <code>a b</code>\n',
     ["<kbd>Ctrl</kbd>", "<strong>bold <em>e</em></strong>", "<sup>1</sup>", '<a href="https://h/">l</a>',
      "<code>a b</code>"], []),
    ("a <script>alert(1)</script> <b>open <i>x</i> b\n", ["open <em>x</em> b"], ["alert", "<strong>"]),
    ('<p align="center">\n<img src="logo.png" alt="x" width="50%">\n</p>\n', [">x<"], ["align=", "logo.png"]),
    ('<table border=1 width=100%><tr><td align=center>c<br>d</td></tr></table>\n', ["c<br />", "d</td>"],
     ["width=", "border="]),
    ('x <kbd>Ctrl</kbd> &nbsp; y\n', ["Ctrl", "\u00a0"], ["&nbsp;"]),
    ('<picture><source srcset="a.png" media="x"><img src="https://h/a.png" alt="pic"></picture>\n',
     ['<a href="https://h/a.png">pic</a>'], ["<source", "<picture", "<img"]),
    ("<!-- a comment -->\n\ntext\n\n<script>\nalert(1)\n</script>\n", ["text"], ["comment", "alert"]),
    # Remote images and links to files the book lacks.
    ("![CI](https://img.shields.io/badge/ci-passing-green.svg)\n",
     ['<a href="https://img.shields.io/badge/ci-passing-green.svg">CI</a>'], ["<img"]),
    ("[![CI](https://h/b.svg)](https://h/ci) see [the log](CHANGELOG.md)\n",
     ['<a href="https://h/ci"><span>CI</span></a>', "<span>the log</span>"], ["<img", "CHANGELOG"]),
]


@pytest.mark.parametrize("flavour", ["epub3", "epub2"])
@pytest.mark.parametrize("markdown,present,absent", CASES)
def test_chapters_are_well_formed(markdown, present, absent, flavour):
    pages = chapter_texts(convert("gfm", flavour, markdown))
    for page in pages:
        ET.fromstring(page.encode("utf-8"))
    bodies = "\n".join(p[p.index("<body"):] for p in pages)
    for text in present:
        assert text in bodies
    for text in absent:
        assert text not in bodies


def epubcheck_errors(books, tmp_path):
    """epubcheck's errors for each named book; the validators run a few at a
    time, each in a JVM of its own."""
    if shutil.which("java") is None or not os.path.exists(EPUBCHECK):
        pytest.skip("epubcheck is not installed")

    def check(item):
        name, data = item
        path = tmp_path / f"{name}.epub"
        path.write_bytes(data)
        report = tmp_path / f"{name}.json"
        # The quick compiler and the serial collector halve the validator's start-up.
        subprocess.run(["java", "-XX:TieredStopAtLevel=1", "-XX:+UseSerialGC", "-jar", EPUBCHECK,
                        str(path), "-q", "-j", str(report)], capture_output=True, check=False)
        messages = json.loads(report.read_text(encoding="utf-8"))["messages"]
        return name, [(m["ID"], m["message"][:200]) for m in messages if m["severity"] in ("ERROR", "FATAL")]

    workers = max(1, min(4, (os.cpu_count() or 2)))
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        return dict(pool.map(check, books.items()))


READMES = [r for r in rows("markdown") if "readmes/" in r.file]


def test_corpus_readmes_make_valid_books(tmp_path):
    assert READMES
    books = {}
    for i, row in enumerate(READMES):
        text = row.read()
        for flavour in ("epub3", "epub2"):
            books[f"{i:02d}-{flavour}"] = convert(row.reader, flavour, text)
    errors = epubcheck_errors(books, tmp_path)
    assert {name: e for name, e in errors.items() if e} == {}


def test_corpus_books_written_back_are_valid(tmp_path):
    books = {f"{i}": convert("epub", "epub3", row.read()) for i, row in enumerate(rows("epub"))}
    assert books
    errors = epubcheck_errors(books, tmp_path)
    assert {name: e for name, e in errors.items() if e} == {}


# The smallest PNG: one transparent pixel.
PNG = bytes.fromhex(
    "89504e470d0a1a0a0000000d4948445200000001000000010806000000"
    "1f15c4890000000d49444154789c6360000002000154a24f5d0000000049454e44ae426082")


@pytest.mark.parametrize("markdown,embedded,described", [
    ("![logo](logo.png)\n", 1, []),
    ('<p align="center"><img src="logo.png" alt="logo"></p>\n', 1, []),
    ("![a](logo.png) ![b](pics/logo.png) ![c](logo.png)\n", 2, []),
    # Missing, outside the working directory, absolute, not an image, a link.
    ("![gone](missing.png) ![out](../outside.png) ![abs](/etc/x.png) ![txt](notes.txt) ![l](linked.png)\n",
     0, ["gone", "out", "abs", "txt", "l"]),
])
def test_local_images_are_embedded(markdown, embedded, described, tmp_path, monkeypatch):
    work = tmp_path / "work"
    (work / "pics").mkdir(parents=True)
    (work / "logo.png").write_bytes(PNG)
    (work / "pics" / "logo.png").write_bytes(PNG)
    (work / "notes.txt").write_bytes(PNG)
    (tmp_path / "outside.png").write_bytes(PNG)
    (work / "linked.png").symlink_to(tmp_path / "outside.png")
    monkeypatch.chdir(work)
    book = convert("gfm", "epub3", markdown)
    archive = zipfile.ZipFile(io.BytesIO(book))
    media = [n for n in archive.namelist() if n.startswith("EPUB/media/")]
    assert len(media) == embedded
    assert all(archive.read(n) == PNG for n in media)
    pages = "\n".join(chapter_texts(book))
    assert pages.count('src="../media/') == markdown.count("logo.png")
    for text in described:
        assert f"<span>{text}</span>" in pages
