#!/usr/bin/env python3
"""ODT to HTML: the library against odfpy's ODF-to-XHTML converter (PyPI) on
one generated package with about 20 MB of content.xml, in one run; then
hostile packages (spaces, padding, deep nesting, a parent-style cycle) at
1x, 10x and 100x.

Usage: bench/odt/bench.py [PYTHON] [RUNS]   (default: this interpreter, 3
runs).  PYTHON must import the built `_ffi_wrapper` and `odf`.  Each side
runs in a fresh interpreter that times only the conversion, so process start
is excluded, and reports its peak resident memory."""
import io
import json
import os
import subprocess
import sys
import tempfile
import zipfile

NS = " ".join(f'xmlns:{p}="{u}"' for p, u in {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
    "xlink": "http://www.w3.org/1999/xlink",
}.items())
STYLES = ('<style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold"/>'
          '</style:style><style:style style:name="Q" style:family="paragraph"><style:paragraph-properties '
          'fo:margin-left="1cm"/></style:style><text:list-style style:name="L"><text:list-level-style-bullet '
          'text:level="1"/></text:list-style>')


def content(body, styles=STYLES):
    return (f'<?xml version="1.0" encoding="UTF-8"?><office:document-content {NS} office:version="1.2">'
            f"<office:automatic-styles>{styles}</office:automatic-styles><office:body><office:text>{body}"
            "</office:text></office:body></office:document-content>")


def package(body, styles=STYLES):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.text")
        z.writestr("content.xml", content(body, styles))
        z.writestr("META-INF/manifest.xml",
                   '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">'
                   '<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.'
                   'opendocument.text"/><manifest:file-entry manifest:full-path="content.xml" '
                   'manifest:media-type="text/xml"/></manifest:manifest>')
    return buf.getvalue()


def section(n):
    return (f'<text:h text:outline-level="1">Section {n}</text:h>'
            '<text:p>Install the <text:span text:style-name="B">library</text:span> with one command, then '
            '<text:a xlink:href="https://example.org/">read the guide</text:a> for details.<text:note>'
            '<text:note-body><text:p>A note.</text:p></text:note-body></text:note></text:p>'
            '<text:list text:style-name="L"><text:list-item><text:p>build</text:p></text:list-item>'
            '<text:list-item><text:p>test</text:p></text:list-item></text:list>'
            '<text:p text:style-name="Q">A quoted remark about the release.</text:p>'
            '<table:table><table:table-row><table:table-cell><text:p>a</text:p></table:table-cell>'
            '<table:table-cell><text:p>b</text:p></table:table-cell></table:table-row></table:table>')


def big():
    parts, size, n = [], 0, 0
    while size < 20_000_000:
        s = section(n)
        parts.append(s)
        size += len(s)
        n += 1
    return package("".join(parts)), size


def hostile(name, n):
    if name == "spaces (text:s c=40)":
        return package("<text:p>" + '<text:s text:c="40"/>x' * n + "</text:p>")
    if name == "short rows under a wide one":
        wide = "<table:table-row>" + '<table:table-cell table:number-columns-spanned="100"/>' + "</table:table-row>"
        return package("<table:table>" + wide + "<table:table-row><table:table-cell/></table:table-row>" * n
                       + "</table:table>")
    if name == "row spans 1000 x 1000":
        cell = '<table:table-cell table:number-rows-spanned="1000" table:number-columns-spanned="1000"/>'
        return package("<table:table>" + ("<table:table-row>" + cell * 10 + "</table:table-row>") * (n // 100)
                       + "<table:table-row><table:table-cell/></table:table-row>" * n + "</table:table>")
    if name == "spans nested 3000 deep":
        return package(("<text:p>" + "<text:span>" * 3000 + "x" + "</text:span>" * 3000 + "</text:p>") * (n // 1000))
    if name == "parent-style cycle":
        styles = STYLES + "".join(f'<style:style style:name="S{i}" style:family="paragraph" '
                                  f'style:parent-style-name="S{(i + 1) % 64}"/>' for i in range(64))
        return package('<text:p text:style-name="S0">x</text:p>' * n, styles)
    if name == "text boxes nested 20 deep":
        box = "<text:p>t<draw:frame><draw:text-box>{}</draw:text-box></draw:frame></text:p>"
        inner = "<text:p>x</text:p>"
        for _ in range(20):
            inner = box.format(inner)
        return package(inner * (n // 100))
    raise KeyError(name)


HOSTILE = [("spaces (text:s c=40)", 10_000), ("short rows under a wide one", 10_000),
           ("row spans 1000 x 1000", 1_000), ("spans nested 3000 deep", 1_000), ("parent-style cycle", 10_000),
           ("text boxes nested 20 deep", 10_000)]

CHILD = r'''
import resource, sys, time
data = open(sys.argv[2], "rb").read()
runs = int(sys.argv[3])
best = None
for _ in range(runs):
    if sys.argv[1] == "velto":
        import _ffi_wrapper
        t0 = time.perf_counter()
        try:
            out = _ffi_wrapper.convert("odt", "html", data)
        except Exception as e:
            out = str(e)
        t = time.perf_counter() - t0
    else:
        import io
        from odf.odf2xhtml import ODF2XHTML
        t0 = time.perf_counter()
        out = ODF2XHTML(generate_css=False, embedable=True).odf2xhtml(io.BytesIO(data))
        t = time.perf_counter() - t0
    best = t if best is None else min(best, t)
print(best, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024, len(out))
'''


def measure(python, side, data, runs):
    with tempfile.NamedTemporaryFile(suffix=".odt", delete=False) as f:
        f.write(data)
        path = f.name
    try:
        out = subprocess.run([python, "-c", CHILD, side, path, str(runs)], capture_output=True, text=True,
                             check=True, timeout=3600).stdout.split()
    finally:
        os.unlink(path)
    return float(out[0]), float(out[1])


def main():
    python = sys.argv[1] if len(sys.argv) > 1 else sys.executable
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    data, size = big()
    print(f"package: {len(data) / 1e6:.1f} MB, content.xml {size / 1e6:.1f} MB")
    results = {side: measure(python, side, data, runs) for side in ("velto", "odfpy")}
    for side, (t, rss) in results.items():
        print(f"{side:8} {size / t / 1e6:8.2f} MB/s  peak {rss:8.1f} MiB  ratio {results['odfpy'][0] / t:6.1f}")
    print(f"\n{'input (unit)':32} {'1x ms / MiB':>18} {'10x ms / MiB':>18} {'100x ms / MiB':>18}")
    for name, unit in HOSTILE:
        row = f"{name + ' (' + str(unit) + ')':32}"
        for scale in (1, 10, 100):
            t, rss = measure(python, "velto", hostile(name, unit * scale), 1)
            row += f" {t * 1000:10.1f} / {rss:6.1f}"
        print(row)


if __name__ == "__main__":
    main()
