"""DOCX and ODT made by LibreOffice itself, from its own templates and from
HTML pages (our fixtures, the demo, generated documents), read by our
readers: every word of LibreOffice's own text export of the file is in
what we read."""
import pathlib
import re
import shutil
import subprocess

import pytest

import docgen
from _ffi_wrapper import convert

SOFFICE = shutil.which("soffice") or shutil.which("libreoffice")
ROOT = pathlib.Path(__file__).resolve().parent.parent
TEMPLATES = pathlib.Path("/usr/lib/libreoffice/share/template/common")
CHOSEN = ("officorr/Modern_business_letter_serif.ott", "wizard/agenda/1simple.ott",
          "wizard/report/cnt-02.ott", "wizard/report/stl-02.ott")
# Bullets and labels the text export draws before list items.
MARKERS = set("\u2022\u25e6\u25aa\u25a0\u2013-")
LABEL = re.compile(r"\(?([0-9]{1,4}|[a-zA-Z]|[ivxlcdmIVXLCDM]{1,6})[.)]")
SUPERSCRIPTS = str.maketrans("\u2070\u00b9\u00b2\u00b3\u2074\u2075\u2076\u2077\u2078\u2079", "0123456789")


def sources(tmp):
    made = {"page-blocks.html": (ROOT / "tests/fixtures/docx/blocks.html").read_bytes(),
            "page-demo.html": convert("markdown", "html", (ROOT / "examples/demo.md").read_text(),
                                      standalone=True).encode()}
    for i, doc in enumerate(docgen.sample(docgen.documents(docgen.Profile(raw_formats=())), 4)):
        made[f"page-generated-{i}.html"] = convert("json", "html", doc, standalone=True).encode()
    for name in CHOSEN:
        if (TEMPLATES / name).exists():
            made["template-" + name.rsplit("/", 1)[1]] = (TEMPLATES / name).read_bytes()
    for name, data in made.items():
        (tmp / name).write_bytes(data)
    return sorted(made)


def soffice(tmp, target, out, files):
    subprocess.run([SOFFICE, "--headless", f"-env:UserInstallation=file://{tmp / 'profile'}",
                    "--convert-to", target, "--outdir", str(out)] + [str(f) for f in files],
                   check=True, capture_output=True, timeout=600)


@pytest.mark.skipif(SOFFICE is None, reason="LibreOffice is not installed")
def test_libreoffice_made_files_lose_no_words(tmp_path):
    names = sources(tmp_path)
    made = tmp_path / "made"
    soffice(tmp_path, "docx:MS Word 2007 XML", made / "docx", [tmp_path / n for n in names])
    soffice(tmp_path, "odt", made / "odt", [tmp_path / n for n in names])
    # One text export of both kinds, each under a name of its own.
    files = []
    for fmt in ("docx", "odt"):
        for f in sorted((made / fmt).iterdir()):
            files.append(made / f"{f.stem}-{fmt}.{fmt}")
            shutil.copy(f, files[-1])
    assert len(files) == 2 * len(names), sorted(p.name for p in made.rglob("*"))
    soffice(tmp_path, "txt:Text (encoded):UTF8", tmp_path / "text", files)
    for f in files:
        fmt = f.suffix[1:]
        ours = convert(fmt, "plain", f.read_bytes())
        # Our plain text writes note references in brackets and raised
        # figures as superscript digits, the export both as plain digits.
        flat = re.sub(r"\[(\d+)\]", r"\1", "".join(ours.split())).translate(SUPERSCRIPTS)
        theirs = (tmp_path / "text" / (f.stem + ".txt")).read_text(encoding="utf-8-sig")
        words = []
        for line in theirs.splitlines():
            tokens = line.split()
            # A list item's label (a bullet, "4.", "(b)") is drawn, not text.
            if tokens and (set(tokens[0]) <= MARKERS or LABEL.fullmatch(tokens[0])):
                tokens = tokens[1:]
            words += tokens
        missing = [w for w in words if w not in flat]
        assert not missing, (f.name, missing, ours)
