"""The DOCX writer judged by programs that did not write it: xmllint on every
part, python-docx, LibreOffice, a package check, and the DOCX reader."""
import io
import json
import re
import shutil
import subprocess
import zipfile
import xml.etree.ElementTree as ET

import pytest

from _ffi_wrapper import convert

SOFFICE = shutil.which("soffice") or shutil.which("libreoffice")
XMLLINT = shutil.which("xmllint")

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
RELS = "{http://schemas.openxmlformats.org/package/2006/relationships}"
CT = "{http://schemas.openxmlformats.org/package/2006/content-types}"

BUSY = """---
title: Field *Notes*
subtitle: Of the coast
author: [Ann Smith, Bob Jones]
date: 2024-05-01
abstract: |
  Short summary.

  Second part.
keywords: [birds, coast]
lang: en
---

# Gulls {#gulls}

Gulls are *loud*, **bold**, ~~quiet~~, ^up^ and ~down~ with `inline code`
and [a link](https://example.org/?a=1&b=2) and [back](#gulls).[^n1]

Second paragraph with $e^{i\\pi}$ and a display equation
$$x^2 + y^2$$
after it, 漢字 and "quoted" text.

## Terns

> A quoted paragraph.
>
> > Nested quote.

Term
:   Its definition.

| line one
| line two

```python
def fly(bird):
    return bird
```

::: {custom-style="Block Text"}
Custom styled.
:::

::: {#refs}
Reference entry.
:::

* * *

Last words.[^n2]

[^n1]: A note with *style*.

[^n2]: Code in a note:

    ```
    plain code
    ```
"""

LISTS = """5. five
6. six

   a) alpha
   b) beta

      (ii) two
      (iii) three

- bullet
  - nested

Between.

- [ ] todo
- [x] done

Between.

1. again one
"""

TABLES = """<table><caption>Birds</caption>
<thead><tr><th>Name</th><th style="text-align: right">Count</th><th>Where</th></tr></thead>
<tbody><tr><td rowspan="2">Gull</td><td colspan="2">many</td></tr>
<tr><td>3</td><td>coast</td></tr></tbody></table>
<p>After the table.</p>
<ul><li><p>item</p><table><tr><td>in a list</td></tr></table></li></ul>"""

def picture(fmt, size, **kwargs):
    from PIL import Image
    buf = io.BytesIO()
    Image.new("RGB", size, (200, 40, 40)).save(buf, fmt, **kwargs)
    return buf.getvalue()


def jfif_per_cm(data, density):
    """The JPEG with its JFIF density given in dots per centimetre (unit 2)."""
    at = data.index(b"JFIF\0") + 7
    return data[:at] + bytes([2]) + density.to_bytes(2, "big") * 2 + data[at + 5:]


def data_uri(mime, data):
    import base64
    return f"data:{mime};base64,{base64.b64encode(data).decode()}"


def pictures_source():
    try:
        png = picture("PNG", (200, 100), dpi=(96, 96))
        jpeg = picture("JPEG", (300, 150), dpi=(150, 150))
    except ImportError:
        return ""
    uri_png, uri_jpeg = data_uri("image/png", png), data_uri("image/jpeg", jpeg)
    uri_cm = data_uri("image/jpeg", jfif_per_cm(jpeg, 59))
    return (f"![A figure]({uri_png})\n\n"
            f"Inline ![j]({uri_jpeg}) and ![c]({uri_cm}) and ![w]({uri_png}){{width=50%}} "
            f"and ![e]({uri_png}){{width=10em}} and ![s]({uri_png}){{width=1in height=0.5in}}.[^p]\n\n"
            f"[^p]: In a note ![n]({uri_png}).\n")


COMMENTS = """[Remark [with a link](https://example.org/c)]{.comment-start id=1 author=Ann date=2024-01-02}
Commented text[]{.comment-end id=1} and [again]{.comment-start}[]{.comment-end} and
[new words]{.insertion author=Bob} [old words]{.deletion}.[^c]

[^c]: A note [remark]{.comment-start id=1}[]{.comment-end id=1}.
"""

SOURCES = {
    "empty": ("markdown", "", {}),
    "plain": ("markdown", "Just one paragraph of plain words.\n", {}),
    "busy": ("markdown", BUSY, {}),
    "highlighted": ("markdown", BUSY, {"highlight_style": "pygments"}),
    "lists": ("markdown+task_lists+fancy_lists", LISTS, {}),
    "tables": ("html", TABLES, {}),
    "pictures": ("markdown", pictures_source(), {}),
    "comments": ("markdown", COMMENTS, {}),
}


def package_parts(data):
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        return {info.filename: z.read(info.filename) for info in z.infolist()}


@pytest.fixture(scope="module")
def packages():
    out = {}
    for name, (fmt, text, kwargs) in SOURCES.items():
        out[name] = convert(fmt, "docx", text, **kwargs)
    return out


@pytest.mark.skipif(XMLLINT is None, reason="xmllint is not installed")
def test_every_part_is_well_formed(packages, tmp_path):
    for name, data in packages.items():
        for part, content in package_parts(data).items():
            if not (part.endswith(".xml") or part.endswith(".rels")):
                continue
            path = tmp_path / "part.xml"
            path.write_bytes(content)
            result = subprocess.run([XMLLINT, "--noout", str(path)], capture_output=True, text=True)
            assert result.returncode == 0, (name, part, result.stderr)


def test_package_is_consistent(packages):
    for name, data in packages.items():
        parts = package_parts(data)
        types = ET.fromstring(parts["[Content_Types].xml"])
        defaults = {d.get("Extension") for d in types.iter(f"{CT}Default")}
        overrides = {o.get("PartName") for o in types.iter(f"{CT}Override")}
        for part in parts:
            assert "/" + part in overrides or part.rsplit(".", 1)[-1] in defaults, (name, part)
        for override in overrides:
            assert override[1:] in parts, (name, override)
        # Every relationship id a part uses is defined in its own relationships.
        for part in ("word/document.xml", "word/footnotes.xml", "word/comments.xml"):
            rels_name = "word/_rels/" + part.split("/")[-1] + ".rels"
            defined = set()
            if rels_name in parts:
                defined = {r.get("Id") for r in ET.fromstring(parts[rels_name]).iter(f"{RELS}Relationship")}
            used = set(re.findall(rb'r:(?:id|embed)="([^"]*)"', parts[part]))
            assert {u.decode() for u in used} <= defined, (name, part)
        for rels_name in [p for p in parts if p.startswith("word/_rels/")]:
            for rel in ET.fromstring(parts[rels_name]).iter(f"{RELS}Relationship"):
                if rel.get("TargetMode") != "External":
                    assert "word/" + rel.get("Target") in parts, (name, rels_name, rel.get("Target"))
        # Entry names stay inside the package.
        for part in parts:
            assert re.fullmatch(r"[A-Za-z0-9_\[\]][A-Za-z0-9_.\[\]/-]*", part) and ".." not in part, part
        # Comment ids are unique integers, and every reference has its entry.
        entries = [c.get(f"{W}id") for c in ET.fromstring(parts["word/comments.xml"]).iter(f"{W}comment")]
        assert len(entries) == len(set(entries)) and all(e.isdigit() for e in entries), (name, entries)
        for part in ("word/document.xml", "word/footnotes.xml"):
            refs = [r.get(f"{W}id") for r in ET.fromstring(parts[part]).iter(f"{W}commentReference")]
            assert set(refs) <= set(entries), (name, part, refs)


def test_every_named_style_is_defined(packages):
    for name, data in packages.items():
        parts = package_parts(data)
        styles = ET.fromstring(parts["word/styles.xml"])
        defined = {s.get(f"{W}styleId") for s in styles.iter(f"{W}style")}
        for part in ("word/document.xml", "word/footnotes.xml"):
            root = ET.fromstring(parts[part])
            for tag in ("pStyle", "rStyle", "tblStyle"):
                for el in root.iter(f"{W}{tag}"):
                    assert el.get(f"{W}val") in defined, (name, part, el.get(f"{W}val"))


def test_python_docx_reads_styles_runs_and_properties(packages):
    docx = pytest.importorskip("docx")
    d = docx.Document(io.BytesIO(packages["busy"]))
    styles = [p.style.name for p in d.paragraphs]
    assert styles[:8] == ["Title", "Subtitle", "Author", "Author", "Date", "Abstract Title",
                          "Abstract", "Abstract"]
    assert "Heading 1" in styles and "Heading 2" in styles and "First Paragraph" in styles
    assert "Body Text" in styles and "Block Text" in styles and "Source Code" in styles
    gulls = next(p for p in d.paragraphs if p.text.startswith("Gulls are"))
    runs = {r.text: r for r in gulls.runs}
    assert runs["loud"].italic and not runs["loud"].bold
    assert runs["bold"].bold
    assert runs["quiet"].font.strike
    assert runs["up"].font.superscript and runs["down"].font.subscript
    assert runs["inline code"].style.name == "Verbatim Char"
    core = d.core_properties
    assert core.title == "Field Notes"
    assert core.author == "Ann Smith; Bob Jones"
    assert core.keywords == "birds; coast"
    assert core.language == "en"
    assert core.created.isoformat() == "1970-01-01T00:00:01+00:00"
    empty = docx.Document(io.BytesIO(packages["empty"]))
    assert empty.paragraphs == [] and empty.core_properties.title == ""
    assert docx.Document(io.BytesIO(packages["plain"])).paragraphs[0].style.name == "First Paragraph"


def words(text):
    return re.findall(r"\w+", text)


@pytest.mark.skipif(SOFFICE is None, reason="LibreOffice is not installed")
def test_libreoffice_converts_every_package(packages, tmp_path):
    paths = []
    for name, data in packages.items():
        path = tmp_path / f"{name}.docx"
        path.write_bytes(data)
        paths.append(path)
    profile = f"-env:UserInstallation=file://{tmp_path / 'profile'}"
    for target in ("pdf", "txt:Text (encoded):UTF8", "html"):
        subprocess.run(
            [SOFFICE, "--headless", profile, "--convert-to", target, "--outdir", str(tmp_path)]
            + [str(p) for p in paths],
            check=True, capture_output=True, timeout=300,
        )
    for name in packages:
        assert (tmp_path / f"{name}.pdf").stat().st_size > 0, name
    assert words((tmp_path / "plain.txt").read_text(encoding="utf-8-sig")) == words(
        SOURCES["plain"][1])
    busy = words((tmp_path / "busy.txt").read_text(encoding="utf-8-sig"))
    expected = words(
        "Field Notes Of the coast Ann Smith Bob Jones 2024 05 01 Abstract Short summary Second part "
        "Gulls Gulls are loud bold quiet up and down with inline code and a link and back 1 "
        "Second paragraph with")
    assert busy[: len(expected)] == expected
    # List labels show their styles, delimiters and starts.
    lists = [line.strip() for line in (tmp_path / "lists.txt").read_text(encoding="utf-8-sig").splitlines()]
    for label in ("5. five", "6. six", "a) alpha", "b) beta", "(ii) two", "(iii) three", "1. again one"):
        assert label in lists, (label, lists)
    # Each cell in its row and column, with its spans.
    html = (tmp_path / "tables.html").read_text(encoding="utf-8", errors="replace")
    rows = [re.findall(r"<td([^>]*)>(.*?)</td>", r, re.S) for r in re.findall(r"<tr[^>]*>(.*?)</tr>", html, re.S)]
    cells = [[(re.findall(r'(?:row|col)span="\d+"', attrs), " ".join(words(re.sub("<[^>]+>", " ", text))))
              for attrs, text in r] for r in rows]
    assert cells[:3] == [[([], "Name"), ([], "Count"), ([], "Where")],
                         [(['rowspan="2"'], "Gull"), (['colspan="2"'], "many")],
                         [([], "3"), ([], "coast")]], cells
    rest = " ".join(busy[len(expected):])
    for phrase in ("Terns", "A quoted paragraph", "Nested quote", "Term", "Its definition",
                   "line one", "line two", "def fly", "Custom styled", "Reference entry",
                   "Last words"):
        assert " ".join(words(phrase)) in rest, phrase


def read_back(data):
    return json.loads(convert("docx", "json", data))


def kinds(node, name, found=None):
    found = [] if found is None else found
    if isinstance(node, dict):
        if node.get("t") == name:
            found.append(node)
        kinds(node.get("c"), name, found)
    elif isinstance(node, list):
        for n in node:
            kinds(n, name, found)
    return found


def plain_text(node):
    return "".join(s["c"] for s in kinds(node, "Str"))


def test_round_trip_through_the_reader(packages):
    doc = read_back(packages["busy"])
    assert plain_text(doc["meta"].get("title")) == "FieldNotes"
    headers = kinds(doc["blocks"], "Header")
    assert [(h["c"][0], plain_text(h)) for h in headers] == [(1, "Gulls"), (2, "Terns")]
    assert headers[0]["c"][1][0] == "gulls"
    paras = [plain_text(p) for p in kinds(doc["blocks"], "Para")]
    assert any(p.startswith("Gullsare") for p in paras)
    assert any(p.startswith("Lastwords.") for p in paras)
    assert plain_text(kinds(doc["blocks"], "BlockQuote")) .startswith("Aquotedparagraph.")
    code = [c["c"][1] for c in kinds(doc["blocks"], "CodeBlock")]
    assert "def fly(bird):\n    return bird" in code
    assert plain_text(kinds(doc["blocks"], "Emph")).startswith("loud")
    assert plain_text(kinds(doc["blocks"], "Strong")) == "bold"
    assert plain_text(kinds(doc["blocks"], "Strikeout")) == "quiet"
    assert [c["c"][1] for c in kinds(doc["blocks"], "Code")] == ["inline code"]
    links = kinds(doc["blocks"], "Link")
    assert [(plain_text(l["c"][1]), l["c"][2][0]) for l in links][:2] == [
        ("alink", "https://example.org/?a=1&b=2"), ("back", "#gulls")]
    notes = kinds(doc["blocks"], "Note")
    assert len(notes) == 2 and plain_text(notes[0]) == "Anotewithstyle."
    assert "plain code" in [c["c"][1] for c in kinds(notes[1], "CodeBlock")]


def test_python_docx_reads_tables(packages):
    docx = pytest.importorskip("docx")
    d = docx.Document(io.BytesIO(packages["tables"]))
    assert [[c.text for c in r.cells] for r in d.tables[0].rows] == [
        ["Name", "Count", "Where"], ["Gull", "many", "many"], ["Gull", "3", "coast"]]
    assert d.tables[0].rows[0].cells[1].paragraphs[0].alignment == docx.enum.text.WD_ALIGN_PARAGRAPH.RIGHT
    assert [p.style.name for p in d.paragraphs][:2] == ["Table Caption", "First Paragraph"]
    assert d.tables[1].cell(0, 0).text == "in a list"


def test_python_docx_reads_picture_extents(packages):
    docx = pytest.importorskip("docx")
    pytest.importorskip("PIL")
    d = docx.Document(io.BytesIO(packages["pictures"]))
    # 96, 150 and 59 per centimetre (150 per inch) dots per inch; a percentage
    # capped at the natural width; an unknown unit; inches.
    assert [(s.width, s.height) for s in d.inline_shapes] == [
        (1905000, 952500), (1828800, 914400), (1828800, 914400), (1905000, 952500),
        (1905000, 952500), (914400, 457200)]
    assert d.paragraphs[0].style.name == "Captioned Figure"
    parts = package_parts(packages["pictures"])
    media = sorted(p for p in parts if p.startswith("word/media/"))
    # Three numbers per picture; the note takes one (27) before its picture.
    assert media == ["word/media/rId12.jpg", "word/media/rId15.jpg", "word/media/rId18.png",
                     "word/media/rId21.png", "word/media/rId24.png", "word/media/rId28.png",
                     "word/media/rId9.png"]
    assert parts["word/media/rId9.png"] == picture("PNG", (200, 100), dpi=(96, 96))
    assert b'r:embed="rId28"' in parts["word/footnotes.xml"]


def test_comments_and_changes(packages):
    parts = package_parts(packages["comments"])
    comments = ET.fromstring(parts["word/comments.xml"])
    entries = [(c.get(f"{W}id"), c.get(f"{W}author"), "".join(c.itertext())) for c in comments.iter(f"{W}comment")]
    assert entries == [("1", "Ann", "Remark with a link"), ("0", None, "again")]
    assert b"remark" in parts["word/footnotes.xml"] and b"comment" not in parts["word/footnotes.xml"]
    assert "word/_rels/comments.xml.rels" in parts
    body = ET.fromstring(parts["word/document.xml"])
    assert [i.get(f"{W}author") for i in body.iter(f"{W}ins")] == ["Bob"]
    assert ["".join(t.text for t in d.iter(f"{W}delText")) for d in body.iter(f"{W}del")] == ["old words"]


def test_lists_round_trip(packages):
    doc = read_back(packages["lists"])
    ordered = [(o["c"][0][0], o["c"][0][1]["t"], o["c"][0][2]["t"], [plain_text(i) for i in o["c"][1]])
               for o in kinds(doc["blocks"], "OrderedList")]
    assert ordered[0] == (5, "Decimal", "Period", ["five", "six" + "alphabeta" + "twothree"])
    assert ordered[1][:3] == (1, "LowerAlpha", "OneParen")
    assert ordered[2][:3] == (2, "LowerRoman", "TwoParens")
    assert ordered[3] == (1, "Decimal", "Period", ["againone"])
    bullets = kinds(doc["blocks"], "BulletList")
    assert [plain_text(i) for i in bullets[0]["c"]] == ["bulletnested"]
    # The boxes of a task list are its markers, not its text; read back, the
    # items are one task list again.
    document = package_parts(packages["lists"])["word/document.xml"].decode()
    assert "todo" in document and "\u2610" not in document and "\u2612" not in document
    assert [plain_text(i) for i in bullets[2]["c"]] == ["\u2610todo", "\u2612done"]


def test_reference_documents(packages):
    parts = package_parts(packages["plain"])
    mine = parts["word/styles.xml"].replace(b'w:val="First Paragraph"', b'w:val="Opening"')
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        z.writestr("word/styles.xml", mine)
        z.writestr("word/document.xml", b"not used")
    out = package_parts(convert("markdown", "docx", BUSY, highlight_style="pygments",
                                docx_reference_doc=buf.getvalue()))
    assert out["word/styles.xml"] == mine
    assert b"<w:body>" in out["word/document.xml"]
    # Without a reference the theme's token styles are added.
    assert b"KeywordTok" in package_parts(packages["highlighted"])["word/styles.xml"]
    assert b"KeywordTok" not in mine
    with pytest.raises(RuntimeError, match="missing end-of-central-directory record"):
        convert("markdown", "docx", "x", docx_reference_doc=b"not a zip")
