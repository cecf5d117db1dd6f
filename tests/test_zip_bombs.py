"""Packages whose main part inflates far beyond its compressed size: an
entry inflating to more than 100 times its compressed size, once past
1 MiB, is refused as a ZIP bomb before it is inflated, in every reader of a
package; real parts, however large, still read."""
import io
import random
import zipfile

import pytest

from _ffi_wrapper import convert

W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
ODT = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
       'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"')


def zipped(entries):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name, text in entries:
            method = zipfile.ZIP_STORED if name == "mimetype" else zipfile.ZIP_DEFLATED
            z.writestr(name, text, method)
    return buf.getvalue()


def docx(paras):
    body = "".join(f"<w:p><w:r><w:t>{p}</w:t></w:r></w:p>" for p in paras)
    return zipped([("word/document.xml", f"<w:document {W}><w:body>{body}</w:body></w:document>")])


def odt(paras):
    body = "".join(f"<text:p>{p}</text:p>" for p in paras)
    content = f"<office:document-content {ODT}><office:body><office:text>{body}</office:text></office:body></office:document-content>"
    return zipped([("mimetype", "application/vnd.oasis.opendocument.text"), ("content.xml", content)])


def epub(paras):
    body = "".join(f"<p>{p}</p>" for p in paras)
    container = ('<container xmlns="urn:oasis:names:tc:opendocument:xmlns:container" version="1.0">'
                 '<rootfiles><rootfile full-path="c.opf" media-type="application/oebps-package+xml"/>'
                 "</rootfiles></container>")
    opf = ('<package xmlns="http://www.idpf.org/2007/opf" version="3.0"><metadata/>'
           '<manifest><item id="p" href="p.xhtml" media-type="application/xhtml+xml"/></manifest>'
           '<spine><itemref idref="p"/></spine></package>')
    page = f'<html xmlns="http://www.w3.org/1999/xhtml"><head><title>t</title></head><body>{body}</body></html>'
    return zipped([("mimetype", "application/epub+zip"), ("META-INF/container.xml", container),
                   ("c.opf", opf), ("p.xhtml", page)])


PART = {"docx": "word/document.xml", "odt": "content.xml", "epub": "p.xhtml"}
MAKE = {"docx": docx, "odt": odt, "epub": epub}


@pytest.mark.parametrize("reader", ["docx", "odt", "epub"])
def test_bomb_is_refused_naming_the_bound(reader):
    # Some 20 MB of one-letter paragraphs pack into some 60 KB.
    package = MAKE[reader](["a"] * 1_000_000)
    assert len(package) < 100_000
    with pytest.raises(RuntimeError) as error:
        convert(reader, "plain", package)
    assert str(error.value) == (
        f"container error: zip entry '{PART[reader]}' inflates to more than 100 times its "
        "compressed size past 1 MiB (a ZIP bomb)")


@pytest.mark.parametrize("reader", ["docx", "odt", "epub"])
def test_parts_below_the_bounds_read(reader):
    # Under 1 MiB any ratio reads; past it, text of real words does.
    small = MAKE[reader](["a"] * 25_000 + ["end"])
    assert convert(reader, "plain", small).split()[-1] == "end"
    rng = random.Random(5)
    vocabulary = ["".join(rng.choices("abcdefghijklmnopqrstuvwxyz", k=rng.randint(2, 9)))
                  for _ in range(20_000)]
    words = rng.choices(vocabulary, k=250_000)
    large = MAKE[reader]([" ".join(words[i:i + 12]) for i in range(0, len(words), 12)])
    out = convert(reader, "plain", large).split()
    assert out[:3] == words[:3] and out[-3:] == words[-3:]
