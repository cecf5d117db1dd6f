"""The DOCX reader on packages nobody on the project wrote: hand-written
ODT and HTML sources converted by LibreOffice, and python-docx documents
built from its default template."""
import base64
import io
import json
import re
import shutil
import subprocess
import zipfile
import xml.etree.ElementTree as ET
from html.parser import HTMLParser
from pathlib import Path

import pytest

from _ffi_wrapper import convert

FIXTURES = Path(__file__).parent / "fixtures" / "docx"
SOFFICE = shutil.which("soffice") or shutil.which("libreoffice")


def read(data):
    return json.loads(convert("docx", "json", data))


def walk(node, visit):
    """Every JSON node in document order (a note's content at its place)."""
    if isinstance(node, dict):
        visit(node)
        if "c" in node:
            walk(node["c"], visit)
    elif isinstance(node, list):
        for n in node:
            walk(n, visit)


def words(text):
    return re.findall(r"\w+", text)


def result_words(doc):
    strs = []
    walk(doc["blocks"], lambda n: n["t"] == "Str" and strs.append(n["c"]))
    return words(" ".join(strs))


def kinds(doc, name):
    found = []
    walk(doc["blocks"], lambda n: n["t"] == name and found.append(n))
    return found


def fodt_words(path):
    text_ns = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"
    root = ET.parse(path).getroot()
    for citation in root.iter(f"{{{text_ns}}}note-citation"):
        citation.text = ""
    body = root.find("{urn:oasis:names:tc:opendocument:xmlns:office:1.0}body")
    return words(" ".join(body.itertext()))


class _Text(HTMLParser):
    def __init__(self):
        super().__init__()
        self.parts, self.in_body = [], False

    def handle_starttag(self, tag, attrs):
        self.in_body = self.in_body or tag == "body"

    def handle_data(self, data):
        if self.in_body:
            self.parts.append(data)


def html_words(path):
    parser = _Text()
    parser.feed(path.read_text(encoding="utf-8"))
    return words(" ".join(parser.parts))


@pytest.fixture(scope="module")
def office_packages(tmp_path_factory):
    if SOFFICE is None:
        pytest.skip("LibreOffice is not installed")
    out = tmp_path_factory.mktemp("docx")
    sources = sorted(FIXTURES.glob("*.fodt")) + sorted(FIXTURES.glob("*.html"))
    subprocess.run(
        [SOFFICE, "--headless", f"-env:UserInstallation=file://{out / 'profile'}",
         "--convert-to", "docx:MS Word 2007 XML", "--outdir", str(out)] + [str(s) for s in sources],
        check=True, capture_output=True, timeout=300,
    )
    return {s.name: (out / (s.stem + ".docx")).read_bytes() for s in sources}


@pytest.fixture(scope="module")
def office_docs(office_packages):
    return {name: read(data) for name, data in office_packages.items()}


def test_office_notes_document(office_docs):
    doc = office_docs["notes.fodt"]
    assert result_words(doc) == fodt_words(FIXTURES / "notes.fodt")
    assert [h["c"][0] for h in kinds(doc, "Header")] == [1, 2, 2]
    assert len(kinds(doc, "Note")) == 2
    outer = kinds(doc, "OrderedList")[0]
    assert outer["c"][0][0] == 1 and len(outer["c"][1]) == 2
    assert outer["c"][1][0][1]["t"] == "OrderedList"
    assert kinds(doc, "Strong") and kinds(doc, "Emph")
    assert kinds(doc, "Link")[0]["c"][2][0] == "https://example.org/timetable"


def test_office_html_document(office_docs):
    doc = office_docs["blocks.html"]
    assert result_words(doc) == html_words(FIXTURES / "blocks.html")
    assert [h["c"][0] for h in kinds(doc, "Header")] == [1, 2, 3]
    bullets = kinds(doc, "BulletList")
    assert len(bullets) == 2 and bullets[0]["c"][0][1]["t"] == "BulletList"
    assert kinds(doc, "BlockQuote")
    assert kinds(doc, "Link")[0]["c"][2][0] == "https://example.org/frost"


def fodt_pictures(path):
    draw = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
    office = "urn:oasis:names:tc:opendocument:xmlns:office:1.0"
    root = ET.parse(path).getroot()
    return [base64.b64decode(image.find(f"{{{office}}}binary-data").text)
            for image in root.iter(f"{{{draw}}}image")]


def media_bytes(data):
    """The pictures' bytes in the media store, by way of an EPUB."""
    z = zipfile.ZipFile(io.BytesIO(convert("docx", "epub", data)))
    return [z.read(n) for n in sorted(z.namelist()) if n.startswith("EPUB/media/")]


def test_office_objects_document(office_docs, office_packages, tmp_path):
    doc = office_docs["objects.fodt"]
    source = FIXTURES / "objects.fodt"
    # Formula text is TeX; everything else reads without loss.
    text_ns = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"
    root = ET.parse(source).getroot()
    expected = []
    for p in root.iter():
        if p.tag in (f"{{{text_ns}}}p", f"{{{text_ns}}}h"):
            for frame in list(p):
                if frame.tag.endswith("}frame"):
                    # Alternative text stays, picture data and formulas go.
                    desc = [d.text for d in frame.iter() if d.tag.endswith("}desc")]
                    tail = frame.tail
                    frame.clear()
                    frame.text = " ".join(desc)
                    frame.tail = tail
            expected += words(" ".join(p.itertext()))
    # Captions move into their table or figure; the Symbol-font letters
    # come back as Greek.
    got = result_words(doc)
    assert sorted(got) == sorted(w if w != "abg" else "\u03b1\u03b2\u03b3" for w in expected)

    [table] = kinds(doc, "Table")
    _attr, caption, colspecs, head, bodies, _foot = table["c"]
    assert len(colspecs) == 3
    assert [len(r[1]) for r in head[1]] == [3]
    rows = bodies[0][3]
    assert [[(c[2], c[3]) for c in r[1]] for r in rows] == [[(2, 1), (1, 1), (1, 1)], [(1, 2)], [(1, 1)] * 3]
    assert result_words({"blocks": caption[1]}) == words("Table 1: Birds by harbour")

    figures = kinds(doc, "Figure")
    assert [result_words({"blocks": f["c"][1][1]}) for f in figures] == [
        words("Figure 1: The red flag"), words("Figure 2: The green field")]
    images = kinds(doc, "Image")
    assert [result_words({"blocks": [{"t": "Para", "c": i["c"][1]}]}) for i in images] == [
        ["red", "square"], ["green", "field"]]
    assert sorted(media_bytes(office_packages["objects.fodt"])) == sorted(fodt_pictures(source))

    maths = kinds(doc, "Math")
    assert [m["c"][0]["t"] for m in maths] == ["InlineMath", "DisplayMath"]
    if shutil.which("pdflatex"):
        body = "".join(f"\\({m['c'][1]}\\)\n\n\\[{m['c'][1]}\\]\n\n" for m in maths)
        (tmp_path / "m.tex").write_text("\\documentclass{article}\\usepackage{amsmath}\\begin{document}\n"
                                        + body + "\\end{document}\n", encoding="utf-8")
        done = subprocess.run(["pdflatex", "-halt-on-error", "-interaction=nonstopmode", "m.tex"],
                              cwd=tmp_path, capture_output=True, text=True, timeout=120)
        assert done.returncode == 0, done.stdout[-2000:]

    # The page reference links to its bookmark; the page number stays text.
    [link] = kinds(doc, "Link")
    assert link["c"][2][0] == "#counts"


def test_python_docx_document():
    docx = pytest.importorskip("docx")
    d = docx.Document()
    d.add_paragraph("Field Guide", style="Title")
    d.add_heading("Birds of the coast", level=1)
    para = d.add_paragraph("Gulls are ")
    para.add_run("loud").bold = True
    para.add_run(" and ")
    para.add_run("curious").italic = True
    d.add_paragraph("Herring gull", style="List Bullet")
    d.add_paragraph("Black-headed gull", style="List Bullet 2")
    d.add_paragraph("Count them", style="List Number")
    d.add_paragraph("Record them", style="List Number")
    d.add_paragraph("Look before you leap.", style="Quote")
    d.add_heading("Birds of the coast", level=2)
    buf = io.BytesIO()
    d.save(buf)
    doc = read(buf.getvalue())
    assert "".join(s["c"] for s in kinds({"blocks": [doc["meta"]["title"]]}, "Str")) == "FieldGuide"
    headers = kinds(doc, "Header")
    assert [(h["c"][0], h["c"][1][0]) for h in headers] == [
        (1, "birds-of-the-coast"), (2, "birds-of-the-coast-1")]
    assert kinds(doc, "Strong") and kinds(doc, "Emph")
    # python-docx's list styles carry their numbering in the style.
    assert kinds(doc, "BulletList") and kinds(doc, "OrderedList")
    assert kinds(doc, "BlockQuote")
    assert result_words(doc) == words(
        "Birds of the coast Gulls are loud and curious Herring gull Black headed gull "
        "Count them Record them Look before you leap Birds of the coast")
