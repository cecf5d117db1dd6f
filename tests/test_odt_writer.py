"""The ODT writer judged by programs that read OpenDocument: xmllint on each
member, odfpy, and LibreOffice converting every package to PDF, text and
DOCX (one call per target format for all packages)."""
import io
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

SAMPLES = {
    "prose": (PROSE, {}),
    "notes": (NOTES, {}),
    "math": (MATH, {}),
    "toc": ("# One\n\nText one.\n\n## Two\n\nText two.\n", {"toc": True, "toc_depth": 2}),
    "empty": ("", {}),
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
}

NOTE_WORDS = {"notes": "Gulls terns and auks Second note With code inside"}

FORMULAS = {"math": 5}


def words(text):
    return re.findall(r"[^\W\d_]+|\d+", text)


@pytest.fixture(scope="module")
def packages():
    return {name: convert("markdown", "odt", src, **opts) for name, (src, opts) in SAMPLES.items()}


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

    for name, data in packages.items():
        doc = load(io.BytesIO(data))
        found = words(" ".join(teletype.extractText(p) for p in doc.text.childNodes))
        expected = words(TEXT_WORDS[name])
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
    for target in ("pdf", "txt:Text", "docx:MS Word 2007 XML"):
        subprocess.run(
            [SOFFICE, "--headless", f"-env:UserInstallation=file://{out / 'profile'}",
             "--convert-to", target, "--outdir", str(out)] + sources,
            check=True, capture_output=True, timeout=300,
        )
    return out


def test_libreoffice_reads_the_words(office):
    for name in SAMPLES:
        assert (office / f"{name}.pdf").read_bytes().startswith(b"%PDF"), name
        shown = (office / f"{name}.txt").read_text(encoding="utf-8-sig")
        assert words(shown) == words(TEXT_WORDS[name]), name


def test_libreoffice_turns_formula_objects_into_equations(office):
    for name in SAMPLES:
        with zipfile.ZipFile(office / f"{name}.docx") as z:
            document = z.read("word/document.xml").decode()
        assert document.count("<m:oMath>") + document.count("<m:oMath ") == FORMULAS.get(name, 0), name
