#!/usr/bin/env python3
"""EPUB to JSON: the library against ebooklib (PyPI) on one generated book of
200 chapters with notes, links and images, in one run; then the scaling
shapes (many chapters and manifest items, one chapter repeated in the spine)
at growing sizes.

Usage: bench/epub/bench.py [PYTHON] [RUNS]   (default: this interpreter, 3
runs).  PYTHON must import the built `_ffi_wrapper`, `ebooklib` and `lxml`.
The book is built once; each side then runs in a forked child that times
only its call (process start excluded) and reports its peak resident memory
above the size at the fork."""
import io
import os
import resource
import subprocess
import sys
import tempfile
import time
import zipfile

CONTAINER = ('<?xml version="1.0"?><container version="1.0" '
             'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>'
             '<rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>'
             '</rootfiles></container>')
PNG = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                    "1f15c4890000000d49444154789c63fccf30000003010100c9fe92ef0000000049454e44ae426082")


def page(title, body):
    return ('<?xml version="1.0" encoding="UTF-8"?><!DOCTYPE html>'
            '<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops">'
            f'<head><title>{title}</title></head><body>{body}</body></html>')


def chapter(n, paragraphs):
    body = [f'<section epub:type="chapter" id="c{n}"><h1 id="h{n}">Chapter {n}</h1>']
    for p in range(paragraphs):
        body.append(f'<p id="p{p}">Paragraph {p} of chapter {n} with <em>some</em> <strong>marked</strong> words, '
                    f'a <a href="ch{(n + 1) % 200}.xhtml#h{(n + 1) % 200}">link onward</a> and a note'
                    f'<a epub:type="noteref" href="#n{p}">{p}</a>. ' + "Plain running text. " * 8 + '</p>')
        if p % 10 == 0:
            body.append(f'<p><img src="images/i{n % 20}.png" alt="figure"/></p>')
    for p in range(paragraphs):
        body.append(f'<aside epub:type="footnote" id="n{p}"><p>Note {p} of chapter {n}.</p></aside>')
    body.append('</section>')
    return page(f"Chapter {n}", "".join(body))


def book(chapters, paragraphs, repeat=1, extra_items=0):
    manifest = ['<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>']
    spine = []
    files = [("OEBPS/nav.xhtml", page("Contents", '<nav epub:type="toc"><ol>' + "".join(
        f'<li><a href="ch{n}.xhtml">{n}</a></li>' for n in range(min(chapters, 200))) + '</ol></nav>'))]
    for n in range(chapters):
        manifest.append(f'<item id="ch{n}" href="ch{n}.xhtml" media-type="application/xhtml+xml"/>')
        spine.append(f'<itemref idref="ch{n}"/>' * repeat)
        files.append((f"OEBPS/ch{n}.xhtml", chapter(n, paragraphs)))
    for i in range(20):
        manifest.append(f'<item id="i{i}" href="images/i{i}.png" media-type="image/png"/>')
        files.append((f"OEBPS/images/i{i}.png", PNG))
    for i in range(extra_items):
        manifest.append(f'<item id="x{i}" href="misc/x{i}.css" media-type="text/css"/>')
    opf = ('<?xml version="1.0" encoding="UTF-8"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0" '
           'unique-identifier="uid"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/">'
           '<dc:identifier id="uid">urn:uuid:0</dc:identifier><dc:title>Bench</dc:title><dc:language>en</dc:language>'
           '<meta property="dcterms:modified">2020-01-01T00:00:00Z</meta></metadata>'
           f'<manifest>{"".join(manifest)}</manifest><spine>{"".join(spine)}</spine></package>')
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("mimetype", "application/epub+zip", zipfile.ZIP_STORED)
        z.writestr("META-INF/container.xml", CONTAINER)
        z.writestr("OEBPS/content.opf", opf)
        for name, data in files:
            z.writestr(name, data)
    return buf.getvalue()


def in_child(work):
    """Runs `work` in a forked child: (seconds, peak MB above the fork's size)."""
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read_end)
        base = int(open("/proc/self/statm").read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 1024
        start = time.perf_counter()
        try:
            work()
            status = "ok"
        except RuntimeError as e:
            status = "error: " + str(e)[:60]
        seconds = time.perf_counter() - start
        peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        os.write(write_end, f"{seconds}\t{(peak - base) / 1024}\t{status}".encode())
        os._exit(0)
    os.close(write_end)
    data = os.read(read_end, 4096).decode()
    os.waitpid(pid, 0)
    seconds, peak, status = data.split("\t")
    return float(seconds), float(peak), status


def main():
    # The interpreter named runs the bench; "-" names the running one.
    if len(sys.argv) > 1 and sys.argv[1] not in ("-", sys.executable):
        sys.exit(subprocess.call([sys.argv[1], __file__, "-"] + sys.argv[2:]))
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    from _ffi_wrapper import convert
    import ebooklib
    from ebooklib import epub
    import lxml.html

    data = book(200, 60)
    inflated = sum(i.file_size for i in zipfile.ZipFile(io.BytesIO(data)).infolist())
    path = os.path.join(tempfile.mkdtemp(), "bench.epub")
    with open(path, "wb") as f:
        f.write(data)

    def ours():
        convert("epub", "json", data)

    def theirs():
        opened = epub.read_epub(path, {"ignore_ncx": True})
        for item in opened.get_items_of_type(ebooklib.ITEM_DOCUMENT):
            lxml.html.fromstring(item.get_content()).text_content()

    print(f"book: 200 chapters, {len(data) / 1e6:.2f} MB ({inflated / 1e6:.2f} MB inflated)")
    best = {}
    for name, work in (("velto", ours), ("ebooklib", theirs)):
        results = [in_child(work) for _ in range(runs)]
        seconds = min(r[0] for r in results)
        peak = max(r[1] for r in results)
        best[name] = seconds
        print(f"{name:9s} {seconds * 1000:8.1f} ms  {len(data) / 1e6 / seconds:7.2f} MB/s  "
              f"peak +{peak:6.1f} MB  {results[0][2]}")
    print(f"ratio ebooklib / velto: {best['ebooklib'] / best['velto']:.2f}")

    print("\nscaling: chapters and manifest items (one paragraph per chapter)")
    for n in (1_000, 3_000, 10_000):
        shape = book(n, 1, extra_items=n)
        seconds, peak, status = in_child(lambda: convert("epub", "json", shape))
        print(f"  {n:6d} chapters, {2 * n + 21:6d} items: {seconds * 1000:8.1f} ms  "
              f"{seconds / n * 1e6:6.1f} us/chapter  peak +{peak:6.1f} MB  {status}")
    print("scaling: one 400 kB chapter repeated in the spine")
    for times in (1_000, 10_000, 100_000):
        shape = book(1, 2_000, repeat=times)
        seconds, peak, status = in_child(lambda: convert("epub", "json", shape))
        print(f"  {times:6d} itemrefs, {len(shape) / 1e3:7.1f} kB book: {seconds * 1000:8.1f} ms  "
              f"peak +{peak:6.1f} MB  {status}")


if __name__ == "__main__":
    main()
