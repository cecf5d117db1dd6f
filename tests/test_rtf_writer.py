"""The RTF writer judged by LibreOffice: it opens the standalone output of
the Markdown samples and small documents, converts them to PDF and text,
and its text holds every word of the document in order; through its ODT
export tables, notes, links and pictures are found."""
import base64
import glob
import json
import pathlib
import re
import shutil
import subprocess
import xml.etree.ElementTree as ET
import zipfile

import pytest

import docgen
from _ffi_wrapper import convert

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOFFICE = shutil.which("soffice") or shutil.which("libreoffice")

PIXEL = ("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk"
         "+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==")

SMALL = {
    "wide": "Wide \U0001F600 letters \uac00\ud55c and \u00e9t\u00e9 \u2014 \u201cquoted\u201d.\n",
    "parts": f"""# Title words

A [link](http://example.org/a b) and a note[^1] and ![pic]({PIXEL}).

| head one | head two |
|----------|----------|
| cell a   | cell b   |

: Caption text

1. first item
2. second item
    - nested bullet

```
code line
```

[^1]: Note body words.
""",
    # A note inside a superscript: the superscript's words before it stay.
    "super-note": "Before ^one\\ two[^1]^ after.\n\n[^1]: Note words.\n",
    "cells": """+-----+-----+
| a   | c   |
|     |     |
| b   |     |
+-----+-----+
| d   | e   |
+-----+-----+
""",
}


def samples():
    paths = [ROOT / "README.md", ROOT / "docs" / "ARCHITECTURE.md", ROOT / "bench" / "README.md",
             ROOT / "velto-highlight" / "tests" / "samples" / "markdown.md"]
    paths += sorted(pathlib.Path(p) for p in glob.glob(str(ROOT / "bench" / "*" / "README.md")))
    out = {f"sample{i}": p.read_text(encoding="utf-8") for i, p in enumerate(paths) if p.exists()}
    out.update(SMALL)
    return out


def expected_words(markdown):
    """The word tokens of the document's text in order, as the writer
    writes it: image descriptions, notes, math and raw content aside."""
    return document_words(json.loads(convert("markdown", "json", markdown))["blocks"])


def in_order(words, text):
    flat = "".join(re.findall(r"\w+", text))
    at = 0
    for w in words:
        found = flat.find(w, at)
        if found < 0:
            return w
        at = found + len(w)
    return None


@pytest.fixture(scope="module")
def office(tmp_path_factory):
    if SOFFICE is None:
        pytest.skip("LibreOffice is not installed")
    out = tmp_path_factory.mktemp("rtf")
    sources = []
    for name, text in samples().items():
        path = out / f"{name}.rtf"
        path.write_text(convert("markdown", "rtf", text, standalone=True), encoding="ascii")
        sources.append(str(path))
    for target in ("pdf", "txt:Text", "odt"):
        subprocess.run(
            [SOFFICE, "--headless", f"-env:UserInstallation=file://{out / 'profile'}",
             "--convert-to", target, "--outdir", str(out)] + sources,
            check=True, capture_output=True, timeout=600,
        )
    return out


def test_libreoffice_reads_every_word_in_order(office):
    for name, text in samples().items():
        assert (office / f"{name}.pdf").read_bytes().startswith(b"%PDF"), name
        shown = (office / f"{name}.txt").read_text(encoding="utf-8-sig")
        assert in_order(expected_words(text), shown) is None, name
    wide = (office / "wide.txt").read_text(encoding="utf-8-sig")
    assert "\U0001F600" in wide and "\uac00\ud55c" in wide and "\u201cquoted\u201d" in wide


def test_tables_notes_links_and_pictures_survive(office):
    with zipfile.ZipFile(office / "parts.odt") as z:
        content = z.read("content.xml").decode()
        names = z.namelist()
    assert content.count("<table:table-cell") >= 4
    assert "<text:note " in content and "Note body words." in content
    assert 'xlink:href="http://example.org/a%20b"' in content
    assert "<draw:image" in content and any(n.startswith("Pictures/") for n in names)
    assert "Caption text" in content


def test_cells_hold_their_paragraphs_and_no_more(office):
    ns = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"
    with zipfile.ZipFile(office / "cells.odt") as z:
        root = ET.fromstring(z.read("content.xml"))
    paragraphs = [["".join(p.itertext()) for p in cell] for cell in root.iter(ns + "table-cell")]
    assert paragraphs == [["a", "b"], ["c"], ["d"], ["e"]]


ROUND_TRIP = f"""# Heading one

## Heading two

Text with *emphasis*, **strong**, a [link](http://example.org/x) and a note[^n].

```
code line one
code line two
```

| a | b |
|---|---|
| 1 | 2 |

- item one
- item two

![pic]({PIXEL})

[^n]: The note text.
"""


def test_round_trip_keeps_the_document():
    rtf = convert("markdown", "rtf", ROUND_TRIP, standalone=True)
    doc = json.loads(convert("rtf", "json", rtf.encode("ascii")))
    kinds = [b["t"] for b in doc["blocks"]]
    assert kinds[:4] == ["Header", "Header", "Para", "CodeBlock"]
    assert [b["c"][0] for b in doc["blocks"][:2]] == [1, 2]
    assert doc["blocks"][3]["c"][1] == "code line one\ncode line two"
    para = json.dumps(doc["blocks"][2])
    for needle in ('"Emph"', '"Strong"', '"http://example.org/x"', '"Note"', '"text."'):
        assert needle in para, needle
    assert "Table" in kinds
    table = doc["blocks"][kinds.index("Table")]
    assert len(table["c"][4][0][3]) == 2
    # Lists come back as paragraphs that carry their markers.
    texts = [json.dumps(b) for b in doc["blocks"] if b["t"] == "Para"]
    assert any("\\u2022" in t and "one" in t for t in texts)
    assert any('"Image"' in t for t in texts)
    # The picture is in the media store: written again, it is embedded.
    assert "\\pngblip" in convert("rtf", "rtf", rtf.encode("ascii"))


def test_standalone_fills_the_template():
    head = ("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 \\fswiss Helvetica;}{\\f1 \\fmodern Courier;}}\n"
            "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\n\\widowctrl\\hyphauto\n\n")
    assert convert("markdown", "rtf", "", standalone=True) == head + "\n\n\n\n\n\n}\n"
    centred = "{\\pard \\qc \\f0 \\sa180 \\li0 \\fi0 "
    assert convert("markdown", "rtf", "---\ntitle: A *b*\nauthor: [Ann, Bob]\ndate: D\n---\nt",
                   standalone=True) == (
        head + centred + "\\b \\fs36 A {\\i b}\\par}\n" + centred + " Ann\\par}" + centred + " Bob\\par}\n"
        + centred + " D\\par}\n{\\pard \\ql \\f0 \\sa180 \\li0 \\fi0 \\par}\n\n"
        "{\\pard \\ql \\f0 \\sa180 \\li0 \\fi0 t\\par}\n}\n")


# Generated documents: LibreOffice opens each one (one call for the batch)
# and its text holds every word, in order.  Pictures, notes and math are not
# compared (the text export leaves them out or draws them).
GENERATED = docgen.Profile(raw_formats=())


def document_words(blocks):
    """The word tokens of the blocks' text in the order the writer writes
    them: image descriptions, notes, math and raw content aside."""
    found = []

    def walk(node):
        if isinstance(node, list):
            for n in node:
                walk(n)
        elif isinstance(node, dict) and "t" in node:
            t, c = node["t"], node.get("c")
            if t == "Str":
                found.extend(re.findall(r"\w+", c))
            elif t in ("Code", "CodeBlock"):
                found.extend(re.findall(r"\w+", c[1]))
            elif t in ("Image", "Note", "Math", "RawInline", "RawBlock"):
                return
            elif t == "Table":  # the caption comes last
                walk(c[3:] + [c[1]])
            elif t == "Figure":
                walk([c[2], c[1]])
            else:
                walk(c)

    walk(blocks)
    return found


@pytest.mark.skipif(SOFFICE is None, reason="LibreOffice is not installed")
def test_generated_documents_open_with_every_word(tmp_path):
    docs = docgen.sample(docgen.documents(GENERATED), 30)
    sources = []
    for i, d in enumerate(docs):
        path = tmp_path / f"doc{i}.rtf"
        path.write_text(convert("json", "rtf", d, standalone=True), encoding="ascii")
        sources.append(str(path))
    # In batches: one LibreOffice call given some hundreds of files stops
    # converting part way (a long run, DOCGEN_EXAMPLES).
    for start in range(0, len(sources), 80):
        subprocess.run([SOFFICE, "--headless", f"-env:UserInstallation=file://{tmp_path / 'profile'}",
                        "--convert-to", "txt:Text (encoded):UTF8", "--outdir", str(tmp_path / "txt")]
                       + sources[start:start + 80], check=True, capture_output=True, timeout=600)
    for i, d in enumerate(docs):
        shown = (tmp_path / "txt" / f"doc{i}.txt").read_text(encoding="utf-8-sig")
        missing = in_order(document_words(json.loads(d)["blocks"]), shown)
        assert missing is None, (missing, d, shown)
