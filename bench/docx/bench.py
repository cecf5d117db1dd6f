#!/usr/bin/env python3
"""DOCX to HTML: the library against mammoth (PyPI) on one generated package
with more than 20 MB of document.xml (paragraphs, lists, notes, tables,
pictures, fields and equations), in one run; then the hostile inputs
(alternating list levels, long run sequences, note chains, deep nesting,
wide grids and rows, vertical merges, nested fields and equations) at 1x,
10x and 100x.

Usage: bench/docx/bench.py [PYTHON] [RUNS]   (default: this interpreter, 3
runs).  PYTHON must import the built `_ffi_wrapper` and `mammoth`.  Each
side runs in a fresh interpreter that times only the conversion, so process
start is excluded, and reports its peak resident memory."""
import io
import json
import os
import subprocess
import sys
import tempfile
import zipfile

W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
R = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
M = 'xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math"'
# A 1x1 PNG.
DOT = bytes.fromhex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489"
                    "0000000d49444154789c63f8cfc0f01f0005000201a5f7f6e40000000049454e44ae426082")

STYLES = (
    f'<w:styles {W}><w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/></w:style>'
    '<w:style w:type="paragraph" w:styleId="Quote"><w:name w:val="Quote"/></w:style>'
    '<w:style w:type="paragraph" w:styleId="ListParagraph"><w:name w:val="List Paragraph"/></w:style>'
    "</w:styles>"
)
NUMBERING = (
    f'<w:numbering {W}><w:abstractNum w:abstractNumId="0">'
    '<w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl>'
    '<w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="bullet"/><w:lvlText w:val="-"/></w:lvl>'
    '</w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>'
)
CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
    "</Types>"
)
ROOT_RELS = (
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>'
    "</Relationships>"
)
DOC_RELS = (
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>'
    '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/>'
    '<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes" Target="footnotes.xml"/>'
    '<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="https://example.org/" TargetMode="External"/>'
    '<Relationship Id="rId10" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/dot.png"/>'
    "</Relationships>"
)


def run(text, rpr=""):
    return f'<w:r><w:rPr>{rpr}</w:rPr><w:t xml:space="preserve">{text}</w:t></w:r>'


def para(content, style=None, ppr=""):
    s = f'<w:pStyle w:val="{style}"/>' if style else ""
    return f"<w:p><w:pPr>{s}{ppr}</w:pPr>{content}</w:p>"


def section(n):
    item = lambda t, lvl: para(run(t), "ListParagraph",  # noqa: E731
                               f'<w:numPr><w:ilvl w:val="{lvl}"/><w:numId w:val="1"/></w:numPr>')
    return (
        para(run(f"Section {n}"), "Heading1")
        + para(run("Install the ") + run("library", "<w:i/>") + run(" with one command, then read ")
               + f'<w:hyperlink r:id="rId9">{run("the guide")}</w:hyperlink>'
               + run(" for details. Options are ") + run("documented", "<w:b/>")
               + run(" in the manual.") + f'<w:r><w:footnoteReference w:id="{1 + n % 4}"/></w:r>')
        + item("build with cmake", 0) + item("run the tests", 1) + item("install", 0)
        + para(run("A quoted remark about the release."), "Quote")
        + table(n) + para(DRAWING) + para(field("PAGEREF _Toc1 \\h", "3") + run(" and ") + FORMULA)
    )


def cell(content, tcpr=""):
    return f"<w:tc><w:tcPr>{tcpr}</w:tcPr>{para(run(content))}</w:tc>"


def table(n):
    head = "<w:tr><w:trPr><w:tblHeader/></w:trPr>" + cell("Name") + cell("Value") + cell("Note") + "</w:tr>"
    rows = "".join("<w:tr>" + cell(f"row {i}", '<w:vMerge w:val="restart"/>' if i == 0 else "<w:vMerge/>")
                   + cell(str(n * i)) + cell("text", '<w:gridSpan w:val="1"/>') + "</w:tr>" for i in range(4))
    grid = "<w:tblGrid>" + '<w:gridCol w:w="3000"/>' * 3 + "</w:tblGrid>"
    return f"<w:tbl><w:tblPr/>{grid}{head}{rows}</w:tbl>"


def field(instruction, result):
    ch = lambda t: f'<w:r><w:fldChar w:fldCharType="{t}"/></w:r>'  # noqa: E731
    return (ch("begin") + f'<w:r><w:instrText xml:space="preserve">{instruction}</w:instrText></w:r>'
            + ch("separate") + run(result) + ch("end"))


DRAWING = (
    '<w:r><w:drawing><wp:inline xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing">'
    '<wp:extent cx="914400" cy="457200"/><wp:docPr id="1" name="dot" descr="a dot"/>'
    '<a:graphic xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">'
    '<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture">'
    '<pic:pic xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:nvPicPr>'
    '<pic:cNvPr id="1" name="dot"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed="rId10"/>'
    '</pic:blipFill><pic:spPr/></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>'
)
FORMULA = (
    f'<m:oMath {M}><m:f><m:num><m:r><m:t>1</m:t></m:r></m:num><m:den><m:r><m:t>x</m:t></m:r></m:den></m:f>'
    '<m:sSup><m:e><m:r><m:t>y</m:t></m:r></m:e><m:sup><m:r><m:t>2</m:t></m:r></m:sup></m:sSup></m:oMath>'
)


def package(body, footnotes=None):
    document = f"<w:document {W} {R} {M}><w:body>{body}</w:body></w:document>"
    notes = footnotes or (f"<w:footnotes {W}>" + "".join(
        f'<w:footnote w:id="{i}">{para(run(f"Note {i}."))}</w:footnote>' for i in range(1, 5))
        + "</w:footnotes>")
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in [("[Content_Types].xml", CONTENT_TYPES), ("_rels/.rels", ROOT_RELS),
                           ("word/_rels/document.xml.rels", DOC_RELS), ("word/document.xml", document),
                           ("word/styles.xml", STYLES), ("word/numbering.xml", NUMBERING),
                           ("word/footnotes.xml", notes), ("word/media/dot.png", DOT)]:
            z.writestr(name, text)
    return buf.getvalue(), len(document.encode())


def big_document(min_bytes):
    parts, size, n = [], 0, 0
    while size < min_bytes:
        s = section(n)
        parts.append(s)
        size += len(s)
        n += 1
    return package("".join(parts))


TIMER = """
import resource, sys, time
data = open(sys.argv[1], "rb").read()
runs = int(sys.argv[2])
side = sys.argv[3]
if side == "velto":
    from _ffi_wrapper import convert
    f = lambda: convert("docx", "html", data)
else:
    import io, mammoth
    f = lambda: mammoth.convert_to_html(io.BytesIO(data)).value
best = None
for _ in range(runs):
    t0 = time.perf_counter()
    out = f()
    t = time.perf_counter() - t0
    best = t if best is None else min(best, t)
print(best, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024, len(out))
"""


def timed(python, path, runs, side):
    out = subprocess.run([python, "-c", TIMER, path, str(runs), side], check=True,
                         capture_output=True, text=True).stdout.split()
    return float(out[0]), float(out[1])


def hostile(kind, scale):
    if kind == "alternating list levels":
        body = "".join(para(run("a"), None, f'<w:numPr><w:ilvl w:val="{i % 2}"/><w:numId w:val="1"/></w:numPr>')
                       for i in range(1000 * scale))
        return package(body)
    if kind == "long run sequence":
        return package(para("".join(run("w", "<w:b/>" if i % 2 else "<w:i/>") for i in range(10_000 * scale))))
    if kind == "note chains":
        ref = '<w:r><w:footnoteReference w:id="{}"/></w:r>'
        notes = f"<w:footnotes {W}>" + "".join(
            f'<w:footnote w:id="{i}">{para(run("n") + ref.format(i + 1) * 10)}</w:footnote>'
            for i in range(1, 9)) + "</w:footnotes>"
        body = para('<w:r><w:footnoteReference w:id="1"/></w:r>') * (10 * scale)
        return package(body, notes)
    if kind == "wide grid":
        return package("<w:tbl><w:tblGrid>" + '<w:gridCol w:w="1"/>' * (10_000 * scale) + "</w:tblGrid><w:tr>"
                       + cell("x") + "</w:tr></w:tbl>")
    if kind == "wide row":
        return package("<w:tbl><w:tr>" + cell("x") * (1000 * scale) + "</w:tr></w:tbl>")
    if kind == "vertical merges":
        grid = "<w:tblGrid>" + '<w:gridCol w:w="1"/>' * 4 + "</w:tblGrid>"
        first = "<w:tr>" + cell("x", '<w:vMerge w:val="restart"/>') * 4 + "</w:tr>"
        return package(f"<w:tbl>{grid}{first}" + ("<w:tr>" + cell("", "<w:vMerge/>") * 4 + "</w:tr>")
                       * (1000 * scale) + "</w:tbl>")
    if kind == "nested fields":
        depth = 100 * scale
        begin = ('<w:r><w:fldChar w:fldCharType="begin"/><w:instrText>HYPERLINK u</w:instrText>'
                 '<w:fldChar w:fldCharType="separate"/><w:t>a</w:t></w:r>')
        return package(para(begin * depth + '<w:r><w:fldChar w:fldCharType="end"/></w:r>' * depth))
    if kind == "nested equation":
        # Function names nested near the XML limit around a growing run.
        depth = 1400
        return package(f'<w:p><m:oMath {M}>' + "<m:func><m:fName><m:r><m:t> </m:t></m:r>" * depth
                       + "<m:r><m:t>" + "x" * (20_000 * scale) + "</m:t></m:r>" + "</m:fName></m:func>" * depth
                       + "</m:oMath></w:p>")
    if kind == "nested text boxes":
        # Text boxes in text boxes past the depth read, each also the
        # fallback of a choice.
        box = ('<w:r><mc:AlternateContent xmlns:mc="mc"><mc:Choice><w:drawing><wps:txbx xmlns:wps="wps">'
               "<w:txbxContent>{}</w:txbxContent></wps:txbx></w:drawing></mc:Choice><mc:Fallback><w:pict>"
               "<v:textbox xmlns:v='v'><w:txbxContent>{}</w:txbxContent></v:textbox></w:pict></mc:Fallback>"
               "</mc:AlternateContent></w:r>")
        inner = para(run("x"))
        for _ in range(20):
            inner = para(run("t") + box.format(para(run("c")), inner))
        return package(inner * scale)
    # deep nesting: content controls and insertions past the limits
    depth = 1000 * scale
    body = "<w:sdt><w:sdtContent>" * depth + para("<w:ins>" * depth + run("x") + "</w:ins>" * depth) \
        + "</w:sdtContent></w:sdt>" * depth
    return package(body)


def main():
    python = sys.argv[1] if len(sys.argv) > 1 else sys.executable
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with tempfile.TemporaryDirectory() as tmp:
        data, xml_bytes = big_document(20_000_000)
        path = os.path.join(tmp, "big.docx")
        with open(path, "wb") as f:
            f.write(data)
        mb = xml_bytes / 1e6
        print(f"document.xml: {mb:.1f} MB, package {len(data) / 1e6:.1f} MB, best of {runs}")
        results = {}
        for side in ("velto", "mammoth"):
            t, peak = timed(python, path, runs, side)
            results[side] = t
            print(f"{side:8} {t:7.2f} s  {mb / t:6.1f} MB/s  peak {peak:7.0f} MB")
        print(f"ratio (mammoth time / library time): {results['mammoth'] / results['velto']:.1f}")
        print("\nscaling of hostile inputs (library, best of runs):")
        for kind in ("alternating list levels", "long run sequence", "note chains", "deep nesting", "wide grid",
                     "wide row", "vertical merges", "nested fields", "nested equation", "nested text boxes"):
            row = []
            for scale in (1, 10, 100):
                data, _ = hostile(kind, scale)
                p = os.path.join(tmp, "h.docx")
                with open(p, "wb") as f:
                    f.write(data)
                row.append(timed(python, p, runs, "velto")[0])
            print(f"{kind:24} " + "  ".join(f"{s}x {t * 1000:9.1f} ms" for s, t in zip((1, 10, 100), row)))


if __name__ == "__main__":
    main()
