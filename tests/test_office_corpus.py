"""Real DOCX, ODT and RTF files of other projects (tests/corpus/): the
standalone plain text keeps the words of the text LibreOffice shows for
each, and the document model keeps every table, text box and link target
the file holds."""
import io
import json
import re
import xml.etree.ElementTree as ET
import zipfile

import pytest

import corpus_words
from _ffi_wrapper import convert

KINDS = ("docx", "odt", "rtf")
ROWS = [row for kind in KINDS for row in corpus_words.rows(kind)]

# Every file keeps this share of its reference's words; most keep all.
MUST_KEEP = 0.98
# Files that keep less, with the reason.
EXCEPTIONS = {
    # The reference shows the endnote marks as Roman numerals ("i", "ii");
    # the plain text numbers notes in brackets.
    "python-mammoth/tests/test-data/endnotes.docx": "note marks",
    "docx-converted-by-libreoffice/python-mammoth/tests/test-data/endnotes.docx.odt": "note marks",
    "docx2python/tests/resources/example.docx": "note marks",
    "docx-converted-by-libreoffice/docx2python/tests/resources/example.docx.odt": "note marks",
    # The reference numbers the second sub-list on from the first (D. to
    # F.), the lists of the model start again at A.
    "docx2python/tests/resources/created-in-pages-bulleted-lists.docx": "list labels",
    # The reference shows the table of contents, which the reader leaves
    # out as generated text.
    "docx-converted-by-libreoffice/docx2python/tests/resources/zen_of_python.docx.odt": "table of contents",
}
# Generated indexes, which the ODT reader leaves out.
ODT_INDEXES = ("table-of-content", "alphabetical-index", "illustration-index", "table-index", "object-index",
               "user-index", "bibliography")

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
MC = "{http://schemas.openxmlformats.org/markup-compatibility/2006}"
REL = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
TABLE = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"
DRAW = "{urn:oasis:names:tc:opendocument:xmlns:drawing:1.0}"
TEXT = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}"
XLINK = "{http://www.w3.org/1999/xlink}"


def model_counts(doc):
    """Tables, Divs and link targets anywhere in a JSON document."""
    counts = {"Table": 0, "Div": 0, "targets": []}
    stack = [doc["blocks"]]
    while stack:
        x = stack.pop()
        if isinstance(x, dict):
            t = x.get("t")
            if t in ("Table", "Div"):
                counts[t] += 1
            if t == "Link":
                counts["targets"].append(x["c"][2][0])
            stack.extend(x.values())
        elif isinstance(x, list):
            stack.extend(x)
    return counts


def has_text(element):
    return any(t.strip() for t in element.itertext())


def without_repeated_choices(root):
    """The tree with each markup-compatibility choice that a fallback
    repeats taken out, so that nothing is counted twice."""
    for alternate in root.iter(MC + "AlternateContent"):
        if alternate.find(MC + "Fallback") is not None:
            for choice in alternate.findall(MC + "Choice"):
                alternate.remove(choice)
    return root


def docx_expected(data):
    z = zipfile.ZipFile(io.BytesIO(data))
    root = without_repeated_choices(ET.fromstring(z.read("word/document.xml")))
    rels = ET.fromstring(z.read("word/_rels/document.xml.rels")) if "word/_rels/document.xml.rels" in z.namelist() \
        else ET.Element("r")
    external = {r.get("Id"): r.get("Target") for r in rels if r.get("TargetMode") == "External"}
    targets = {external[h.get(REL + "id")] for h in root.iter(W + "hyperlink")
               if h.get(REL + "id") in external and has_text(h)}
    boxes = sum(1 for b in root.iter(W + "txbxContent") if has_text(b))
    return sum(1 for _ in root.iter(W + "tbl")), boxes, targets


def odt_expected(data):
    root = ET.fromstring(zipfile.ZipFile(io.BytesIO(data)).read("content.xml"))
    body = root.find("{urn:oasis:names:tc:opendocument:xmlns:office:1.0}body")
    for parent in list(body.iter()):
        for child in list(parent):
            if child.tag in {TEXT + name for name in ODT_INDEXES}:
                parent.remove(child)
    targets = {a.get(XLINK + "href") for a in body.iter(TEXT + "a") if has_text(a)}
    boxes = sum(1 for b in body.iter(DRAW + "text-box") if has_text(b))
    return sum(1 for _ in body.iter(TABLE + "table")), boxes, targets


def rtf_expected(data):
    found = re.findall(rb'HYPERLINK\s+"([^"\\]+)"', data)
    return 0, 0, {t.decode("latin-1") for t in found}


EXPECTED = {"docx": docx_expected, "odt": odt_expected, "rtf": rtf_expected}


@pytest.mark.parametrize("row", ROWS, ids=[f"{r.kind}/{r.id}" for r in ROWS])
def test_words_are_kept(row):
    reference = row.reference()
    out = convert(row.reader, "plain", row.read(), standalone=True)
    kept = corpus_words.kept(reference, out)
    if row.file in EXCEPTIONS:
        assert kept < MUST_KEEP, f"{row.file} is listed as an exception but keeps {kept:.3f}"
        return
    missing = corpus_words.missing_words(reference, out)
    assert kept >= MUST_KEEP, (kept, missing.most_common(20))


@pytest.mark.parametrize("row", ROWS, ids=[f"{r.kind}/{r.id}" for r in ROWS])
def test_tables_text_boxes_and_link_targets_are_kept(row):
    data = row.read()
    tables, boxes, targets = EXPECTED[row.kind](data)
    got = model_counts(json.loads(convert(row.reader, "json", data)))
    assert got["Table"] >= tables
    assert got["Div"] >= boxes
    lost = {t for t in targets if not any(g == t or g.startswith(t + "#") for g in got["targets"])}
    assert not lost


def test_the_corpus_keeps_its_words_overall():
    """Together the files keep at least 99% of their references' words."""
    total = missing = 0
    for row in ROWS:
        reference = row.reference()
        out = convert(row.reader, "plain", row.read(), standalone=True)
        total += len(corpus_words.words(reference))
        missing += sum(corpus_words.missing_words(reference, out).values())
    assert 1 - missing / total >= 0.99
