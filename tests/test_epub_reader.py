"""The EPUB reader on books zipped at test time and on books the EPUB
writers make: its errors, what it tolerates, valid books read whole, and
round trips through the writers."""
import base64
import io
import json
import os
import shutil
import subprocess
import time
import zipfile

import pytest

from _ffi_wrapper import convert

EPUBCHECK = "/usr/share/java/epubcheck.jar"
PNG = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==")
CONTAINER = ('<?xml version="1.0"?><container version="1.0" '
             'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>'
             '<rootfile full-path="{}" media-type="application/oebps-package+xml"/>'
             '</rootfiles></container>')


def zipped(entries, method=zipfile.ZIP_STORED):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name, data in entries:
            # The mimetype entry is stored, as the container format demands.
            z.writestr(name, data, zipfile.ZIP_STORED if name == "mimetype" else method)
    return buf.getvalue()


def package(metadata="", manifest="", spine="", version="3.0"):
    return ('<?xml version="1.0" encoding="UTF-8"?>'
            f'<package xmlns="http://www.idpf.org/2007/opf" version="{version}" unique-identifier="uid">'
            f'<metadata xmlns:dc="http://purl.org/dc/elements/1.1/">{metadata}</metadata>'
            f'<manifest>{manifest}</manifest><spine>{spine}</spine></package>')


def page(body, title="t"):
    return ('<?xml version="1.0" encoding="UTF-8"?><!DOCTYPE html>'
            '<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops">'
            f'<head><title>{title}</title></head><body>{body}</body></html>')


def book(opf, files=(), opf_path="OEBPS/content.opf", method=zipfile.ZIP_STORED):
    return zipped([("mimetype", "application/epub+zip"),
                   ("META-INF/container.xml", CONTAINER.format(opf_path)),
                   (opf_path, opf), *files], method)


def read(data, reader="epub"):
    return json.loads(convert(reader, "json", data))


def short(x):
    """The JSON model in brief: Str as its text, Space as "_"."""
    if isinstance(x, list):
        return [short(i) for i in x]
    if isinstance(x, dict) and "t" in x:
        if x["t"] == "Str":
            return x["c"]
        if x["t"] in ("Space", "SoftBreak"):
            return "_"
        return {x["t"]: short(x["c"])} if "c" in x else x["t"]
    return x


def words(doc):
    out = []

    def walk(x):
        if isinstance(x, dict):
            if x.get("t") == "Str":
                out.append(x["c"])
            for v in x.values():
                walk(v)
        elif isinstance(x, list):
            for v in x:
                walk(v)
    walk(doc["blocks"])
    return out


ERRORS = [
    ([("mimetype", "application/epub+zip")], "META-INF/container.xml not found"),
    ([("META-INF/container.xml", "")], "META-INF/container.xml is not well-formed XML"),
    ([("META-INF/container.xml", "<container><rootfiles/></container>")],
     "META-INF/container.xml names no package document"),
    ([("META-INF/container.xml", CONTAINER.format("OEBPS/content.opf"))],
     "package document OEBPS/content.opf not found"),
    ([("META-INF/container.xml", CONTAINER.format("p.opf")), ("p.opf", "just text")],
     "package document is not well-formed XML"),
]


@pytest.mark.parametrize("entries,message", ERRORS)
def test_errors(entries, message):
    with pytest.raises(RuntimeError) as err:
        read(zipped(entries))
    assert str(err.value) == "container error: " + message


def test_zip_error_passed_on():
    with pytest.raises(RuntimeError) as epub_err:
        read(b"PK\x03\x04 not really")
    with pytest.raises(RuntimeError) as docx_err:
        read(b"PK\x03\x04 not really", "docx")
    assert str(epub_err.value) == str(docx_err.value)
    assert str(epub_err.value).startswith("container error: corrupt zip archive")


CH = page("<p>kept</p>")
TOLERATED = [
    ("no metadata, manifest or spine", book("<package/>"), []),
    ("items without id or href", book(package(manifest='<item href="a.xhtml"/><item id="a"/>',
                                              spine='<itemref idref="a"/>'), [("OEBPS/a.xhtml", CH)]), []),
    ("non-linear, unknown and repeated itemrefs",
     book(package(manifest='<item id="a" href="a.xhtml"/>',
                  spine='<itemref idref="a" linear="no"/><itemref idref="zz"/><itemref/>'
                        '<itemref idref="a"/><itemref idref="a"/>'), [("OEBPS/a.xhtml", CH)]),
     ["kept", "kept"]),
    ("chapter missing from the container",
     book(package(manifest='<item id="a" href="a.xhtml"/><item id="b" href="b.xhtml"/>',
                  spine='<itemref idref="a"/><itemref idref="b"/>'), [("OEBPS/b.xhtml", CH)]), ["kept"]),
    ("missing cover file", book(package(manifest='<item id="c" href="c.png" properties="cover-image"/>')), []),
    ("invalid UTF-8", book(package(manifest='<item id="a" href="a.xhtml"/>', spine='<itemref idref="a"/>'),
                           [("OEBPS/a.xhtml", b"<p>caf\xe9 \xff\xfe</p>")]), ["caf\ufffd", "\ufffd\ufffd"]),
    ("bad percent escapes", book(package(manifest='<item id="a" href="a%zz%4.xhtml"/>', spine='<itemref idref="a"/>'),
                                 [("OEBPS/a%zz%4.xhtml", CH)]), ["kept"]),
    ("a package the tolerant XML reader barely accepts",
     book('<package><manifest><item id="a" href="a.xhtml"/></manifest><spine><itemref idref="a">'
          '<itemref idref="a"</spine><metadata><dc:title>T & x', [("OEBPS/a.xhtml", CH)]), ["kept"]),
]


@pytest.mark.parametrize("what,data,expected", TOLERATED, ids=[t[0] for t in TOLERATED])
def test_tolerated(what, data, expected):
    doc = read(data)
    assert words(doc) == expected


def test_repeated_chapter_bound():
    # A few hundred kilobytes naming one well-compressed chapter 10,000 times.
    chapter = page("<p>" + "word " * 100_000 + "</p>")
    spine = '<itemref idref="a"/>' * 10_000
    bomb = book(package(manifest='<item id="a" href="a.xhtml"/>', spine=spine), [("OEBPS/a.xhtml", chapter)],
                method=zipfile.ZIP_DEFLATED)
    assert len(bomb) < 400_000
    start = time.monotonic()
    with pytest.raises(RuntimeError) as err:
        read(bomb)
    assert time.monotonic() - start < 5
    assert "spine documents total more than 4 times" in str(err.value)
    # A book repeating a chapter a few times still reads whole.
    few = book(package(manifest='<item id="a" href="a.xhtml"/>', spine='<itemref idref="a"/>' * 3),
               [("OEBPS/a.xhtml", chapter)], method=zipfile.ZIP_DEFLATED)
    assert words(read(few)).count("word") == 3 * 100_000


def epubcheck(books, tmp_path):
    """epubcheck's errors for each named book, the validators run side by side."""
    if shutil.which("java") is None or not os.path.exists(EPUBCHECK):
        pytest.skip("epubcheck is not installed")
    runs = {}
    for name, data in books.items():
        path = tmp_path / f"{name}.epub"
        path.write_bytes(data)
        report = tmp_path / f"{name}.json"
        # The quick compiler and the serial collector halve the validator's start-up.
        command = ["java", "-XX:TieredStopAtLevel=1", "-XX:+UseSerialGC", "-jar", EPUBCHECK,
                   str(path), "-q", "-j", str(report)]
        runs[name] = (report, subprocess.Popen(command,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    errors = {}
    for name, (report, process) in runs.items():
        process.wait()
        messages = json.loads(report.read_text(encoding="utf-8"))["messages"]
        errors[name] = [(m["ID"], m["message"]) for m in messages if m["severity"] in ("ERROR", "FATAL")]
    return errors


META3 = ('<dc:identifier id="uid">urn:uuid:12345678-1234-1234-1234-123456789abc</dc:identifier>'
         '<dc:title>Hand Book</dc:title><dc:language>en</dc:language>'
         '<dc:creator>Ann</dc:creator><dc:creator>Bob</dc:creator>'
         '<meta property="dcterms:modified">2020-01-01T00:00:00Z</meta>'
         '<meta name="cover" content="img"/>')
NAV = page('<nav epub:type="toc" id="toc"><h1>Contents</h1><ol><li><a href="ch1.xhtml">One</a></li>'
           '<li><a href="text/ch2.xhtml#sec">Two</a></li></ol></nav><p>After the contents.</p>', "Nav")
CH1 = page('<section epub:type="titlepage"><h1>Title page</h1></section>'
           '<section epub:type="chapter" id="one"><h1 id="h1">One</h1>'
           '<p>See<a epub:type="noteref" href="#n1">1</a> and <a href="text/ch2.xhtml#sec">two</a>.</p>'
           '<p><img src="images/dot.png" alt="dot"/></p>'
           '<aside epub:type="footnote" id="n1"><p>The note.</p></aside></section>', "One")
CH2 = page('<section id="sec"><h2>Two</h2><p>Back to <a href="../ch1.xhtml#h1">one</a>.'
           '<img src="../images/dot.png" alt="again"/></p></section>', "Two")
HAND = book(package(META3,
                    '<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>'
                    '<item id="ch1" href="ch1.xhtml" media-type="application/xhtml+xml"/>'
                    '<item id="ch2" href="text/ch2.xhtml" media-type="application/xhtml+xml"/>'
                    '<item id="img" href="images/dot.png" media-type="image/png"/>',
                    '<itemref idref="nav"/><itemref idref="ch1"/><itemref idref="ch2"/>'),
            [("OEBPS/nav.xhtml", NAV), ("OEBPS/ch1.xhtml", CH1), ("OEBPS/text/ch2.xhtml", CH2),
             ("OEBPS/images/dot.png", PNG)])


def test_hand_made_book():
    doc = read(HAND)
    assert short(doc["meta"]["author"]) == {"MetaList": [{"MetaInlines": ["Ann"]}, {"MetaInlines": ["Bob"]}]}
    assert short(doc["meta"]["title"]) == {"MetaInlines": ["Hand Book"]}
    blocks = short(doc["blocks"])
    # The cover (declared by meta), then each chapter behind its anchor; the
    # contents nav and the title page are gone, the chapter section unwrapped.
    assert blocks[0] == {"Para": [{"Image": [["", [], []], [], ["images/dot.png", ""]]}]}
    assert blocks[1] == {"Para": [{"Span": [["nav.xhtml", [], []], []]}]}
    assert blocks[2] == {"Para": ["After", "_", "the", "_", "contents."]}
    assert blocks[3] == {"Para": [{"Span": [["ch1.xhtml", [], []], []]}]}
    assert blocks[4] == {"Header": [1, ["ch1.xhtml_h1", [], []], ["One"]]}
    see = blocks[5]["Para"]
    assert see[:2] == ["See", {"Note": [{"Para": ["The", "_", "note."]}]}]
    assert {"Link": [["", [], []], ["two"], ["#ch2.xhtml_sec", ""]]} in see
    assert "Title" not in words(doc)
    back = blocks[-1]["Div"][1][-1]["Para"]
    assert {"Link": [["", [], []], ["one"], ["#ch1.xhtml_h1", ""]]} in back
    # Both references to the image, from two directories, name it alike.
    assert '"images/dot.png"' in json.dumps(blocks[6]) and '"images/dot.png"' in json.dumps(blocks[-1])


def epub2_book():
    opf = package('<dc:identifier id="uid">id-1</dc:identifier><dc:title>Two</dc:title>'
                  '<dc:language>en</dc:language><meta name="cover" content="img"/>',
                  '<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>'
                  '<item id="ch" href="ch.xhtml" media-type="application/xhtml+xml"/>'
                  '<item id="img" href="dot.png" media-type="image/png"/>',
                  '<itemref idref="ch"/>', version="2.0").replace("<spine>", '<spine toc="ncx">')
    ncx = ('<?xml version="1.0" encoding="UTF-8"?><ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1">'
           '<head><meta name="dtb:uid" content="id-1"/></head><docTitle><text>Two</text></docTitle>'
           '<navMap><navPoint id="p1" playOrder="1"><navLabel><text>Ch</text></navLabel>'
           '<content src="ch.xhtml"/></navPoint></navMap></ncx>')
    ch = ('<?xml version="1.0" encoding="UTF-8"?><!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.1//EN" '
          '"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd"><html xmlns="http://www.w3.org/1999/xhtml">'
          '<head><title>Ch</title></head><body><h1 id="top">Chapter</h1>'
          '<p><a href="#top">up</a> <img src="dot.png" alt="d"/></p></body></html>')
    return book(opf, [("OEBPS/toc.ncx", ncx), ("OEBPS/ch.xhtml", ch), ("OEBPS/dot.png", PNG)])


HAND2 = epub2_book()


def test_hand_made_epub2_book():
    blocks = short(read(HAND2)["blocks"])
    assert blocks[0] == {"Para": [{"Image": [["", [], []], [], ["dot.png", ""]]}]}
    assert blocks[2] == {"Header": [1, ["ch.xhtml_top", [], []], ["Chapter"]]}
    assert {"Link": [["", [], []], ["up"], ["#ch.xhtml_top", ""]]} in blocks[3]["Para"]


MARKDOWN = ("---\ntitle: Round\nauthor: Ann\n---\n\n# First\n\nText with [a link](#second) and more.\n\n"
            "## Inner\n\nDeeper text.\n\n# Second\n\nBack to [the first](#first).\n")


@pytest.mark.parametrize("flavour", ["epub3", "epub2"])
def test_markdown_round_trip(flavour):
    data = convert("markdown", flavour, MARKDOWN, epub_cover_image=PNG)
    doc = read(data)
    text = words(doc)
    for w in ["First", "Text", "link", "Inner", "Deeper", "Second", "Back"]:
        assert w in text
    headings, ids, links = [], set(), []

    def walk(x):
        if isinstance(x, dict):
            if x.get("t") == "Header":
                headings.append("".join(i["c"] for i in x["c"][2] if i["t"] == "Str"))
            if x.get("t") in ("Header", "Div", "Span"):
                ids.add(x["c"][1][0] if x["t"] == "Header" else x["c"][0][0])
            if x.get("t") == "Link":
                links.append(x["c"][2][0])
            for v in x.values():
                walk(v)
        elif isinstance(x, list):
            for v in x:
                walk(v)
    walk(doc["blocks"])
    # EPUB 2 has no "epub:type", so its title page stays, with its heading.
    assert headings[-3:] == ["First", "Inner", "Second"]
    # Both internal links point at identifiers the merged document holds.
    internal = [u for u in links if u.startswith("#")]
    assert len(internal) == 2
    for url in internal:
        assert url[1:] in ids, url
    # The cover image comes first, and its bytes are the ones given.
    cover = doc["blocks"][0]["c"][0]
    assert cover["t"] == "Image"
    archive = zipfile.ZipFile(io.BytesIO(data))
    name = cover["c"][2][0]
    again = convert("epub", flavour, data)
    assert PNG in [zipfile.ZipFile(io.BytesIO(again)).read(n) for n in zipfile.ZipFile(io.BytesIO(again)).namelist()]
    assert any(n.endswith(name) and archive.read(n) == PNG for n in archive.namelist())


def test_fixture_books_pass_epubcheck(tmp_path):
    """Every book read above is valid, so the reader is tested on real books."""
    books = {"hand": HAND, "hand2": HAND2}
    for flavour in ("epub3", "epub2"):
        books[flavour] = convert("markdown", flavour, MARKDOWN, epub_cover_image=PNG)
    assert epubcheck(books, tmp_path) == {name: [] for name in books}


NOTE_MARKDOWN = "Text[^1].\n\n[^1]: The note text.\n"
SECTION = ["ch001.xhtml_section", ["section", "level1", "unnumbered"], []]
NOTE_PARA = {"Para": ["Text", {"Note": [{"Para": ["The", "_", "note", "_", "text."]}]}, "."]}
ESCAPED = book(package('<dc:creator>A</dc:creator><dc:title>T</dc:title><dc:creator>B</dc:creator>',
                       '<item id="c" href="text/ch1.xhtml" media-type="application/xhtml+xml"/>'
                       '<item id="i" href="images/a%20b%5B1%5D.png" media-type="image/png"/>',
                       '<itemref idref="c"/>'),
               [("OEBPS/text/ch1.xhtml", page('<p><img src="../images/a%20b%5B1%5D.png" alt="a"/></p>')),
                ("OEBPS/images/a b[1].png", PNG)])

# Books that once read back short: the note of a book the EPUB writers made
# (a reference the HTML step turned into an empty note before the book's
# note rule saw it; EPUB 2 marks its notes by class only), a picture whose
# file name needs escapes in a URL, and the order of the authors.
BOOK_CASES = [
    ("note of an EPUB 3 book", convert("markdown", "epub3", NOTE_MARKDOWN),
     [{"Para": [{"Span": [["ch001.xhtml", [], []], []]}]},
      {"Div": [SECTION, [{"Header": [1, ["", ["unnumbered"], []], []]}, NOTE_PARA]]},
      {"Div": [["ch001.xhtml_footnotes", ["section", "footnotes", "footnotes-end-of-document", "footnotes"], []],
               ["HorizontalRule"]]}], None),
    ("note of an EPUB 2 book", convert("markdown", "epub2", NOTE_MARKDOWN),
     [{"Para": [{"Span": [["ch001.xhtml", [], []], []]}]},
      {"Div": [SECTION, [{"Header": [1, ["", ["unnumbered"], []], []]}, NOTE_PARA]]},
      {"Div": [["", ["footnotes", "footnotes-end-of-document"], []], ["HorizontalRule"]]}], None),
    ("picture named with escapes, authors in order", ESCAPED,
     [{"Para": [{"Span": [["ch1.xhtml", [], []], []]}]},
      {"Para": [{"Image": [["", [], []], ["a"], ["images/a%20b%5B1%5D.png", ""]]}]}],
     {"author": {"MetaList": [{"MetaInlines": ["A"]}, {"MetaInlines": ["B"]}]}, "title": {"MetaInlines": ["T"]}}),
]


@pytest.mark.parametrize("data,expected,meta", [c[1:] for c in BOOK_CASES], ids=[c[0] for c in BOOK_CASES])
def test_books_read_whole(data, expected, meta):
    doc = read(data)
    assert short(doc["blocks"]) == expected
    if meta is not None:
        assert {k: short(v) for k, v in doc["meta"].items()} == meta


@pytest.mark.parametrize("writer", ["epub3", "epub2", "docx", "odt"])
def test_picture_named_with_escapes_reaches_every_writer(writer):
    out = convert("epub", writer, ESCAPED)
    archive = zipfile.ZipFile(io.BytesIO(out))
    assert PNG in [archive.read(n) for n in archive.namelist()]
