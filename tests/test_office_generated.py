"""Generated documents written as DOCX and ODT: read back by our readers they
are the document written, after the normalisation of office_normalise
(what each format cannot hold); and LibreOffice opens every one of them."""
import json
import shutil
import subprocess

import pytest
import docgen
import office_normalise
from _ffi_wrapper import convert

SOFFICE = shutil.which("soffice") or shutil.which("libreoffice")
PROFILE = docgen.Profile()


def assert_round_trip(doc, fmt):
    prepared = docgen.doc_json(office_normalise.prepare(json.loads(doc)["blocks"], fmt))
    back = json.loads(convert(fmt, "json", convert("json", fmt, prepared)))["blocks"]
    expected = office_normalise.compare_form(json.loads(prepared)["blocks"], fmt)
    got = office_normalise.compare_form(back, fmt)
    assert got == expected, (
        f"written:\n{convert('json', 'native', prepared)}\n"
        f"read back:\n{convert('json', 'native', docgen.doc_json(back))}")


@pytest.mark.parametrize("fmt", ["docx", "odt"])
def test_generated_office_round_trip(fmt):
    # Drawn once with the fixed seed (DOCGEN_EXAMPLES of them) and checked
    # one by one, so that a failure names its document without a search.
    for doc in docgen.sample(docgen.documents(PROFILE), 30):
        assert_round_trip(doc, fmt)


def body_words(blocks):
    """The words of the text outside notes, pictures, formulas and code,
    which a text export shows as they are."""
    out = []

    def visit(x):
        if isinstance(x, list):
            for v in x:
                visit(v)
        elif isinstance(x, dict):
            t = x.get("t")
            if t == "Str":
                out.extend(x["c"].split())
            elif t not in ("Note", "Image", "Math", "Code", "RawInline", "RawBlock", "Quoted"):
                visit(x.get("c"))
    visit(blocks)
    return out


# Files per LibreOffice call: a long run (DOCGEN_EXAMPLES) opens them in
# batches, so that no call runs into its time limit.
BATCH = 80


@pytest.mark.skipif(SOFFICE is None, reason="LibreOffice is not installed")
def test_generated_office_documents_open_in_libreoffice(tmp_path):
    docs = docgen.sample(docgen.documents(PROFILE), 8)
    names = []
    for i, doc in enumerate(docs):
        for fmt in ("docx", "odt"):
            name = f"g{i}-{fmt}.{fmt}"
            (tmp_path / name).write_bytes(convert("json", fmt, doc))
            names.append(name)
    for start in range(0, len(names), BATCH):
        subprocess.run([SOFFICE, "--headless", f"-env:UserInstallation=file://{tmp_path / 'profile'}",
                        "--convert-to", "txt:Text (encoded):UTF8", "--outdir", str(tmp_path / "out")]
                       + [str(tmp_path / n) for n in names[start:start + BATCH]],
                       check=True, capture_output=True, timeout=600)
    for name in names:
        text = (tmp_path / "out" / (name.rsplit(".", 1)[0] + ".txt")).read_text(encoding="utf-8-sig")
        flat = "".join(text.split())
        doc = docs[int(name[1:].split("-")[0])]
        for word in body_words(json.loads(doc)["blocks"]):
            assert word in flat, (name, word, text)
