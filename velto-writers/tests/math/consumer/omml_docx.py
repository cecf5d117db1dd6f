"""Checks OMML fragments with a real consumer: wraps them in a minimal DOCX,
converts it to ODT with LibreOffice and checks that every formula arrives as
a formula object holding the formula's identifiers, numbers and operators.

    python3 omml_docx.py FRAGMENTS WORKDIR

FRAGMENTS holds one formula a line: the TeX, a tab, "1" when LibreOffice is
known to lose part of it (it still must become one formula object) or "0",
a tab, then its OMML.  Prints one line per formula that did not survive and
exits 1 when there is one.
"""

import collections
import os
import re
import subprocess
import sys
import zipfile
import xml.etree.ElementTree as ET

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
M = "http://schemas.openxmlformats.org/officeDocument/2006/math"
TEXT = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"
DRAW = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
XLINK = "http://www.w3.org/1999/xlink"

CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>
</Types>"""

RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>
</Relationships>"""

# Characters a formula may hold that carry no identifier, number or
# operator: spaces of every width and the zero-width space of empty slots.
IGNORED = set(" \t\u00a0\u2001\u2004\u2005\u2006\u2009\u200a\u200b\u205f")


# What LibreOffice writes for a character of the OMML.
EQUIVALENT = {"*": "\u2217"}


def read_fragments(path):
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line:
                tex, lossy, omml = line.split("\t", 2)
                out.append((tex, lossy == "1", omml))
    return out


def document_xml(fragments):
    # Each formula follows a number of its own, so that a formula lost on
    # the way cannot shift the ones after it.
    body = "".join("<w:p><w:r><w:t>[%d]</w:t></w:r>%s</w:p>" % (i, omml)
                   for i, (_, _, omml) in enumerate(fragments))
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<w:document xmlns:w="%s" xmlns:m="%s"><w:body>%s</w:body></w:document>' % (W, M, body))


def expected_chars(omml):
    """The characters of the formula's runs that must survive."""
    root = ET.fromstring('<w:p xmlns:w="%s" xmlns:m="%s">%s</w:p>' % (W, M, omml))
    text = "".join(t.text or "" for t in root.iter("{%s}t" % M))
    return [c for c in text if c not in IGNORED and not 0x300 <= ord(c) <= 0x36f]


def mathml_text(xml_bytes):
    root = ET.fromstring(xml_bytes)
    parts = []
    for el in root.iter():
        tag = el.tag.split("}")[-1]
        if tag in ("mi", "mn", "mo", "mtext", "ms") and el.text:
            parts.append(el.text)
    return "".join(parts)


def formula_objects(content):
    """The formula objects of each numbered paragraph of the ODT."""
    root = ET.fromstring(content)
    out = {}
    for p in root.iter("{%s}p" % TEXT):
        m = re.match(r"\[(\d+)\]", "".join(p.itertext()))
        if not m:
            continue
        names = out.setdefault(int(m.group(1)), [])
        for obj in p.iter("{%s}object" % DRAW):
            names.append(obj.get("{%s}href" % XLINK).lstrip("./"))
    return out


def main():
    fragments = read_fragments(sys.argv[1])
    work = sys.argv[2]
    os.makedirs(work, exist_ok=True)
    doc_path = os.path.join(work, "document.xml")
    with open(doc_path, "w", encoding="utf-8") as f:
        f.write(document_xml(fragments))
    lint = subprocess.run(["xmllint", "--noout", doc_path], capture_output=True, text=True)
    if lint.returncode != 0:
        print("xmllint rejects document.xml:", lint.stderr[:2000])
        return 1
    docx = os.path.join(work, "formulas.docx")
    with zipfile.ZipFile(docx, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", CONTENT_TYPES)
        z.writestr("_rels/.rels", RELS)
        z.write(doc_path, "word/document.xml")
    # A profile of its own, so that other LibreOffice processes on the
    # machine neither block nor share this one.
    profile = "file://" + os.path.abspath(os.path.join(work, "profile"))
    subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "odt",
                    "--outdir", work, docx], capture_output=True, timeout=600, check=False)
    odt = os.path.join(work, "formulas.odt")
    if not os.path.exists(odt):
        print("LibreOffice wrote no ODT")
        return 1
    failures = []
    with zipfile.ZipFile(odt) as z:
        objects = formula_objects(z.read("content.xml"))
        for i, (tex, lossy, omml) in enumerate(fragments):
            names = objects.get(i, [])
            if len(names) != 1:
                failures.append("%s: %d formula objects" % (tex, len(names)))
                continue
            if lossy:
                continue
            got = mathml_text(z.read(names[0] + "/content.xml"))
            for ours, theirs in EQUIVALENT.items():
                got = got.replace(theirs, ours)
            # Each character as often as the formula holds it.
            missing = collections.Counter(expected_chars(omml)) - collections.Counter(got)
            if missing:
                failures.append("%s: missing %s in %r" % (tex, "".join(sorted(missing.elements())), got))
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
