"""The ODT writer judged by programs that read OpenDocument: xmllint on each
member, odfpy, and LibreOffice converting every package to PDF, text and
DOCX (one call per target format for all packages)."""
import base64
import html
import io
import json
import re
import shutil
import subprocess
import xml.etree.ElementTree as ET
import zipfile

import pytest

from _ffi_wrapper import convert

SOFFICE = shutil.which("soffice") or shutil.which("libreoffice")
XMLLINT = shutil.which("xmllint")

PIXEL = ("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk"
         "+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==")

PROSE = """---
title: Field *notes*
subtitle: On the coast
author: [Ann Lee, Bob Ray]
date: May 2020
lang: de-AT
keywords: [birds, coast]
abstract: |
  Short abstract.

  In two parts.
---

# Gulls & terns {#gulls}

Gulls are *loud*, **bold**, ~~quiet~~, ^up^ and ~down~, with `code  spaced`
and a [link](https://example.org "Example") and a [local one](other.odt).

## Terns

> Terns dive *fast*.
>
> They migrate far.

    def fly():
        return "far"

---

::: {#aside custom-style="Quotations"}
A division with a section.
:::

| Line one
|   line two

Quoted "words" and 'more'.
"""

NOTES = f"""Sea birds[^1] nest on cliffs.[^2]

![A single pixel]({PIXEL})

Inline ![tiny]({PIXEL}) picture and a ![missing](missing.png) one.

[^1]: Gulls, terns and *auks*.

[^2]: Second note.

    With code inside.
"""

MATH = r"""The area $\pi r^2$ grows and $\frac{a}{b}$ divides.

$$\int_0^1 x^2\,dx = \frac{1}{3}$$

Then $\sqrt{x}$ before a display

$$a^2 + b^2 = c^2$$

and after it.
"""

LISTS = """- one
- two

    - nested

5. five
6. six

a) alpha
b) beta

(iii) three
(iv) four

-

Term
:   Definition

Other
:   Loose definition.

    Second paragraph.
"""


def cell(text, rows=1, cols=1, align="AlignDefault"):
    blocks = [{"t": "Plain", "c": [{"t": "Str", "c": text}]}] if text else []
    return [["", [], []], {"t": align}, rows, cols, blocks]


def row(*cells):
    return [["", [], []], list(cells)]


# Every cell's text names the column the model places it in (c0, c1, ...).
GRID = [
    row(cell("r0c0", rows=2), cell("r0c1", cols=2), cell("r0c3")),
    row(cell("r1c1"), cell("r1c2"), cell("r1c3")),
    row(cell("r2c0", rows=2, cols=2), cell("r2c2")),
    row(cell("r3c2"), cell("r3c3")),
]


def table_json():
    specs = [[{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]] * 4
    head = [["", [], []], [row(cell("h0", align="AlignRight"), cell("h1"), cell("h2"), cell("h3"))]]
    body = [["", [], []], 1, [], GRID]
    table = {"t": "Table", "c": [["", [], []], [None, [{"t": "Plain", "c": [{"t": "Str", "c": "Caption"}]}]],
                                 specs, head, [body], [["", [], []], []]]}
    return json.dumps({"rizozi-api-version": [1, 23, 1, 2], "meta": {}, "blocks": [table]})


SAMPLES = {
    "prose": ("markdown", PROSE, {}),
    "notes": ("markdown", NOTES, {}),
    "math": ("markdown", MATH, {}),
    "toc": ("markdown", "# One\n\nText one.\n\n## Two\n\nText two.\n", {"toc": True, "toc_depth": 2}),
    "empty": ("markdown", "", {}),
    "lists": ("markdown", LISTS, {}),
    "tables": ("json", table_json(), {}),
}

# The words LibreOffice's text export shows: body text without notes,
# formulas and pictures.
TEXT_WORDS = {
    "prose": "Field notes On the coast Ann Lee Bob Ray May 2020 Short abstract In two parts "
             "Gulls terns Gulls are loud bold quiet up and down with code spaced and a link and a "
             "local one Terns Terns dive fast They migrate far def fly return far A division "
             "with a section Line one line two Quoted words and more",
    "notes": "Sea birds 1 nest on cliffs 2 A single pixel Inline picture and a missing one",
    "math": "The area grows and divides Then before a display and after it",
    "toc": "One Text one Two Text two",
    "empty": "",
    "lists": "one two nested 5 five 6 six a alpha b beta iii three iv four Term Definition "
             "Other Loose definition Second paragraph",
    "tables": "Caption h0 h1 h2 h3 r0c0 r0c1 r0c3 r1c1 r1c2 r1c3 r2c0 r2c2 r3c2 r3c3",
}

LABELS = {"lists": {"5", "6", "a", "b", "iii", "iv"}}

NOTE_WORDS = {"notes": "Gulls terns and auks Second note With code inside"}

FORMULAS = {"math": 5}


def words(text):
    return re.findall(r"[^\W\d_]+|\d+", text)


@pytest.fixture(scope="module")
def packages():
    return {name: convert(fmt, "odt", src, **opts) for name, (fmt, src, opts) in SAMPLES.items()}


def test_members_are_well_formed_and_listed(packages, tmp_path):
    if XMLLINT is None:
        pytest.skip("xmllint is not installed")
    manifest_ns = "{urn:oasis:names:tc:opendocument:xmlns:manifest:1.0}"
    paths = []
    for name, data in packages.items():
        z = zipfile.ZipFile(io.BytesIO(data))
        infos = z.infolist()
        assert infos[0].filename == "mimetype" and infos[0].compress_type == zipfile.ZIP_STORED
        assert z.read("mimetype") == b"application/vnd.oasis.opendocument.text"
        root = ET.fromstring(z.read("META-INF/manifest.xml"))
        listed = {e.get(manifest_ns + "full-path"): e.get(manifest_ns + "media-type")
                  for e in root.iter(manifest_ns + "file-entry")}
        members = {i.filename for i in infos} - {"mimetype", "META-INF/manifest.xml"}
        # Formula objects are listed as their directory, too.
        dirs = {m.split("/")[0] + "/" for m in members if m.startswith("Formula-")}
        assert set(listed) == members | dirs | {"/"}, name
        assert all(listed.values()), name
        for info in infos:
            if info.filename.endswith((".xml", ".rdf")):
                path = tmp_path / name / info.filename
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_bytes(z.read(info))
                paths.append(str(path))
    subprocess.run([XMLLINT, "--noout"] + paths, check=True, capture_output=True)


def test_odfpy_loads_every_package(packages):
    pytest.importorskip("odf")
    from odf import teletype, text
    from odf.opendocument import load

    def text_of(node, out):
        for child in node.childNodes:
            if child.nodeType == child.TEXT_NODE:
                out.append(child.data)
            else:
                out.append(" ")
                text_of(child, out)
                out.append(" ")
        return out

    for name, data in packages.items():
        doc = load(io.BytesIO(data))
        found = words("".join(text_of(doc.text, [])))
        # List labels are LibreOffice's, not the package's.
        expected = [w for w in words(TEXT_WORDS[name]) if w not in LABELS.get(name, ())]
        # odfpy also sees the note bodies, in place; the body words keep their order.
        it = iter(found)
        assert all(w in it for w in expected), (name, found)
        for w in words(NOTE_WORDS.get(name, "")):
            assert w in found, (name, w)
        heads = [teletype.extractText(h) for h in doc.getElementsByType(text.H)]
        if name == "prose":
            assert heads == ["Gulls & terns", "Terns"]


@pytest.fixture(scope="module")
def office(packages, tmp_path_factory):
    if SOFFICE is None:
        pytest.skip("LibreOffice is not installed")
    out = tmp_path_factory.mktemp("odt")
    sources = []
    for name, data in packages.items():
        path = out / f"{name}.odt"
        path.write_bytes(data)
        sources.append(str(path))
    # The round trip to ODT goes to a directory of its own: same names.
    for target, outdir in (("pdf", out), ("txt:Text", out), ("docx:MS Word 2007 XML", out), ("html", out),
                           ("odt", out / "again")):
        subprocess.run(
            [SOFFICE, "--headless", f"-env:UserInstallation=file://{out / 'profile'}",
             "--convert-to", target, "--outdir", str(outdir)] + sources,
            check=True, capture_output=True, timeout=300,
        )
    return out


def test_libreoffice_reads_the_words(office):
    for name in SAMPLES:
        assert (office / f"{name}.pdf").read_bytes().startswith(b"%PDF"), name
        shown = (office / f"{name}.txt").read_text(encoding="utf-8-sig")
        assert words(shown) == words(TEXT_WORDS[name]), name


def strs(x):
    """The text of the Str nodes below a JSON node."""
    if isinstance(x, dict):
        return x["c"] if x.get("t") == "Str" else " ".join(strs(v) for v in x.values())
    if isinstance(x, list):
        return " ".join(strs(v) for v in x)
    return ""


def headings(blocks, out):
    """The (level, words) of every heading of a JSON model, in order."""
    for b in blocks:
        if b["t"] == "Header":
            out.append((b["c"][0], words(strs(b["c"][2]))))
        elif b["t"] == "Div":
            headings(b["c"][1], out)
        elif b["t"] == "BlockQuote":
            headings(b["c"], out)
    return out


def test_libreoffice_shows_the_headings_as_headings(office):
    # Its own export makes a heading of a paragraph of a heading style it
    # knows by name, and an ordinary paragraph of a style it does not.
    checked = 0
    for name, (fmt, src, opts) in SAMPLES.items():
        page = (office / f"{name}.html").read_text(encoding="utf-8")
        shown = [(int(level), words(html.unescape(re.sub(r"<[^>]+>", " ", inner))))
                 for level, inner in re.findall(r"<h([1-6])\b[^>]*>(.*?)</h\1>", page, re.S)]
        expected = headings(json.loads(convert(fmt, "json", src, **opts))["blocks"], [])
        assert [h for h in shown if h in expected] == expected, (name, shown)
        checked += len(expected)
    assert checked >= 4


def test_libreoffice_turns_formula_objects_into_equations(office):
    for name in SAMPLES:
        with zipfile.ZipFile(office / f"{name}.docx") as z:
            document = z.read("word/document.xml").decode()
        assert document.count("<m:oMath>") + document.count("<m:oMath ") == FORMULAS.get(name, 0), name


def grid(package):
    """(row, column) of each cell's text in every table, as odfpy reads the
    package: cells and covered cells each take one position."""
    pytest.importorskip("odf")
    from odf import table, teletype
    from odf.opendocument import load

    doc = load(io.BytesIO(package))
    placed = {}
    for r, tr in enumerate(doc.getElementsByType(table.TableRow)):
        col = 0
        for child in tr.childNodes:
            if child.qname[1] not in ("table-cell", "covered-table-cell"):
                continue
            text = teletype.extractText(child).strip()
            if text:
                placed[text] = (r, col)
            col += int(child.getAttribute("numbercolumnsrepeated") or 1)
    return placed


def test_table_cells_stand_where_the_model_puts_them(packages):
    placed = grid(packages["tables"])
    expected = {f"h{c}": (0, c) for c in range(4)}
    for r, _ in enumerate(GRID):
        for c in range(4):
            expected[f"r{r}c{c}"] = (r + 1, c)
    assert placed == {k: v for k, v in expected.items() if k in placed}
    assert len(placed) == 4 + 10


def test_libreoffice_list_labels_and_covered_cells(office, packages):
    lines = [line.strip() for line in (office / "lists.txt").read_text(encoding="utf-8-sig").splitlines()]
    for label in ("5. five", "6. six", "a) alpha", "b) beta", "(iii) three", "(iv) four"):
        assert label in lines, lines
    assert grid((office / "again" / "tables.odt").read_bytes()) == grid(packages["tables"])


def _images():
    PIL = pytest.importorskip("PIL.Image")
    out = {}

    def save(name, image, fmt, **kw):
        buf = io.BytesIO()
        image.save(buf, fmt, **kw)
        out[name] = buf.getvalue()

    save("png", PIL.new("RGB", (64, 32)), "PNG")
    save("gif", PIL.new("P", (20, 10)), "GIF")
    save("jpeg-inch", PIL.new("RGB", (600, 300)), "JPEG", dpi=(300, 150))
    save("jpeg-cm", PIL.new("RGB", (40, 30)), "JPEG", dpi=(118, 59))
    jfif = bytearray(out["jpeg-cm"])
    assert jfif[6:11] == b"JFIF\0"
    jfif[13] = 2  # densities in dots per centimetre
    out["jpeg-cm"] = bytes(jfif)
    save("webp-lossy", PIL.new("RGB", (30, 20)), "WEBP")
    save("webp-lossless", PIL.new("RGB", (300, 200)), "WEBP", lossless=True)
    save("webp-extended", PIL.new("RGBA", (17, 9)), "WEBP", exif=b"Exif\0\0II*\0\x08\0\0\0\0\0")
    return out


def test_picture_sizes_agree_with_pillow():
    from PIL import Image as PIL

    images = _images()
    md = "\n\n".join(
        f"![{name}](data:image/x;base64,{base64.b64encode(data).decode()})" for name, data in images.items())
    md += "\n\n![sized](data:image/png;base64,%s){width=2in}" % base64.b64encode(images["png"]).decode()
    content = zipfile.ZipFile(io.BytesIO(convert("markdown", "odt", md))).read("content.xml").decode()
    frames = re.findall(r'<draw:frame draw:name="img\d+"([^>]*)>', content)
    assert len(frames) == len(images) + 1
    for (name, data), attrs in zip(images.items(), frames):
        im = PIL.open(io.BytesIO(data))
        dpi = im.info.get("dpi", (96, 96) if name.startswith("webp") else (72, 72))
        width, height = (float(v) for v in re.findall(r'svg:(?:width|height)="([\d.e-]+)pt"', attrs))
        assert width == pytest.approx(72 * im.size[0] / dpi[0]), name
        assert height == pytest.approx(72 * im.size[1] / dpi[1]), name
    assert frames[-1] == ' svg:width="2in" svg:height="1.0in"'


def test_padding_past_the_budget_fails_in_bounded_memory():
    # One row of 2,000 cells over 20,000 empty rows asks for 4 x 10^7
    # padding cells (about 3 GB of XML).
    wide = row(*[cell("")] * 2000)
    rows = [wide] + [row()] * 20000
    table = {"t": "Table", "c": [["", [], []], [None, []], [], [["", [], []], []],
                                 [[["", [], []], 0, [], rows]], [["", [], []], []]]}
    doc = json.dumps({"rizozi-api-version": [1, 23, 1, 2], "meta": {}, "blocks": [table]})
    with pytest.raises(RuntimeError, match="far larger than the document"):
        convert("json", "odt", doc)


def test_every_style_named_is_defined(packages):
    for name, data in packages.items():
        z = zipfile.ZipFile(io.BytesIO(data))
        content, styles = z.read("content.xml").decode(), z.read("styles.xml").decode()
        defined = set(re.findall(r'style:name="([^"]*)"', content + styles))
        used = set(re.findall(r'(?:text:style-name|draw:style-name|table:style-name|style:parent-style-name)="([^"]*)"',
                              content + styles))
        assert used <= defined, (name, used - defined)


MATHML3_DTD = "/usr/share/xml/w3c-sgml-lib/schema/dtd/REC-MathML3-20101021/mathml3.dtd"

# (TeX, the sized delimiter the formula holds)
SIZED_DELIMITERS = [
    (r"\big|", '<mo minsize="120%" maxsize="120%" stretchy="true" form="postfix">|</mo>'),
    (r"\bigl| x \bigr|", '<mo minsize="120%" maxsize="120%" stretchy="true" form="postfix">|</mo><mi>x</mi>'),
    (r"\big\Vert", '<mo minsize="120%" maxsize="120%" stretchy="true">\u2016</mo>'),
    (r"\Big/", '<mo minsize="180%" maxsize="180%" stretchy="true">/</mo>'),
    (r"\biggm\|", '<mo minsize="240%" maxsize="240%" stretchy="true">\u2225</mo>'),
    (r"a \Biggl. b", "<mi>a</mi><mrow></mrow><mi>b</mi>"),
]


@pytest.mark.skipif(shutil.which("xmllint") is None, reason="xmllint is missing")
def test_sized_delimiters_are_valid_mathml(tmp_path):
    # A sized delimiter is an operator, whatever its glyph: the size
    # attributes on an identifier are refused by the MathML 3 DTD.
    paths = []
    for i, (tex, expected) in enumerate(SIZED_DELIMITERS):
        package = zipfile.ZipFile(io.BytesIO(convert("markdown", "odt", f"${tex}$")))
        formula = package.read("Formula-0/content.xml").decode()
        assert expected in formula, (tex, formula)
        paths.append(tmp_path / f"f{i}.xml")
        paths[-1].write_text(formula)
    run = subprocess.run(["xmllint", "--noout", "--dtdvalid", MATHML3_DTD, *map(str, paths)],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
