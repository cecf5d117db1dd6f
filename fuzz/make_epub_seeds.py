"""Writes the EPUB seeds of fuzz/corpus/epub/: small books whose entries are
stored uncompressed, so that mutations reach the XML and HTML inside."""
import io
import pathlib
import zipfile

out = pathlib.Path(__file__).parent / "corpus" / "epub"
out.mkdir(parents=True, exist_ok=True)

CONTAINER = ('<?xml version="1.0"?><container version="1.0" '
             'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>'
             '<rootfile full-path="{}" media-type="application/oebps-package+xml"/></rootfiles></container>')
PNG = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                    "1f15c4890000000d49444154789c63fccf30000003010100c9fe92ef0000000049454e44ae426082")


def package(metadata, manifest, spine):
    return ('<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0">'
            f'<metadata xmlns:dc="http://purl.org/dc/elements/1.1/">{metadata}</metadata>'
            f'<manifest>{manifest}</manifest><spine>{spine}</spine></package>')


def page(body):
    return ('<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops">'
            f'<head><title>t</title></head><body>{body}</body></html>')


def book(name, opf_path, opf, files):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_STORED) as z:
        entries = [("mimetype", "application/epub+zip"), ("META-INF/container.xml", CONTAINER.format(opf_path)),
                   (opf_path, opf), *files]
        for entry, data in entries:
            z.writestr(zipfile.ZipInfo(entry, (1980, 1, 1, 0, 0, 0)), data)
    (out / name).write_bytes(buf.getvalue())


book("chapters.epub", "OEBPS/content.opf",
     package('<dc:title>T</dc:title><dc:creator>A</dc:creator><dc:creator>B</dc:creator>'
             '<meta name="cover" content="img"/>',
             '<item id="nav" href="nav.xhtml" properties="nav"/><item id="a" href="text/ch%201.xhtml"/>'
             '<item id="b" href="text/ch2.xhtml"/><item id="img" href="images/i.png" media-type="image/png"/>',
             '<itemref idref="nav"/><itemref idref="a"/><itemref idref="b" linear="no"/><itemref idref="a"/>'),
     [("OEBPS/nav.xhtml", page('<nav epub:type="toc"><ol><li><a href="text/ch2.xhtml#x">2</a></li></ol></nav>')),
      ("OEBPS/text/ch 1.xhtml",
       page('<section epub:type="chapter" id="c"><h1 id="h">One</h1><p>See<a epub:type="noteref" href="#n">1</a>'
            ' <a href="ch2.xhtml#x">two</a> <img src="../images/i.png" alt="i"/></p>'
            '<aside epub:type="footnote" id="n"><p>Note <a epub:type="noteref" href="#n">again</a></p></aside>'
            '</section><section epub:type="titlepage"><p>tp</p></section>')),
      ("OEBPS/text/ch2.xhtml",
       page('<div epub:type="toc"><p>x</p></div><blockquote><nav epub:type="toc"><p>y</p></nav></blockquote>'
            '<table><tr><td><div epub:type="rearnote" id="r"><p>R</p></div></td></tr></table>'
            '<p id="x"><a epub:type="noteref" href="#r">r</a><span epub:type="a b">s</span></p>')),
      ("OEBPS/images/i.png", PNG)])

book("root.epub", "content.opf",
     package('<dc:title>Root</dc:title>', '<item id="c" href="OEBPS/c.xhtml"/>'
             '<item id="p" href="p.png" properties="cover-image"/>', '<itemref idref="c"/>'),
     [("OEBPS/c.xhtml", page('<p><img src="../p.png"/><a href="#">self</a></p>')), ("p.png", PNG)])

book("empty.epub", "p.opf", "<package/>", [])
