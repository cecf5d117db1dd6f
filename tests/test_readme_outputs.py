"""Real READMEs (tests/corpus/markdown, read as GitHub Markdown) written as
Typst and as Org: the Typst compiler compiles every one, and Emacs exports
every Org file with no error and no markup shown as text."""
import re
import shutil
import subprocess

import pytest

from _ffi_wrapper import convert
from corpus_words import rows
from test_typst_compiler import JPEG_PIXEL, PIXEL, compile_untagged, typst

READMES = [r for r in rows("markdown") if "readmes/" in r.file]

# Stand-ins for the pictures a README shows from its own repository, which
# the corpus does not hold: one of each format the compiler decodes.
GIF_PIXEL = bytes.fromhex("47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b")
SVG_PIXEL = b'<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>'
STAND_INS = {".png": PIXEL, ".jpg": JPEG_PIXEL, ".jpeg": JPEG_PIXEL, ".gif": GIF_PIXEL, ".svg": SVG_PIXEL}


def test_every_readme_compiles_as_typst(tmp_path):
    # The document lies a few folders down, so that pictures named relative
    # to it ("../assets/a.gif") stay inside the compiler's root.
    root = tmp_path / "root"
    folder = root / "a" / "b" / "c"
    folder.mkdir(parents=True)
    compiler = typst.Compiler(root=str(root))
    errors = {}
    for row in READMES:
        source = convert("gfm", "typst", row.read())
        assert "image(\"http" not in source and "image(\"//" not in source
        for path in re.findall(r'image\("([^"]+)"', source):
            picture = (folder / path).resolve()
            if root in picture.parents:
                picture.parent.mkdir(parents=True, exist_ok=True)
                suffix = picture.suffix.lower()
                picture.write_bytes(STAND_INS.get(suffix, PIXEL))
        document = folder / "doc.typ"
        document.write_text(source, encoding="utf-8")
        try:
            compile_untagged(compiler, document, str(folder / "doc.pdf"))
        except Exception as e:  # the binding raises its own error types
            errors[row.file] = str(e)[:300]
    assert errors == {}


# HTML tags, export snippets and block lines, as text of an export.
MARKUP = re.compile(r"</?[a-zA-Z][a-zA-Z0-9-]*(?:[\s/][^<>\n]*)?>|@@html:|#\+begin_\w+|#\+end_\w+")


@pytest.mark.skipif(shutil.which("emacs") is None, reason="emacs-nox is not installed")
def test_every_readme_exports_from_org(tmp_path):
    paths = []
    for i, row in enumerate(READMES):
        path = tmp_path / f"doc{i}.org"
        path.write_text(convert("gfm", "org", row.read()), encoding="utf-8")
        paths.append(str(path))
    # One Emacs exports them all; a file that fails is named with its error.
    elisp = ("(progn (require 'ox-ascii) (setq org-ascii-charset 'utf-8)"
             " (dolist (f command-line-args-left)"
             "  (condition-case err (with-current-buffer (find-file-noselect f) (org-ascii-export-to-ascii))"
             "   (error (princ (format \"FAILED %s %S\\n\" f err)))))"
             " (setq command-line-args-left nil))")
    run = subprocess.run(["emacs", "--batch", "-Q", "--eval", elisp, *paths],
                         capture_output=True, text=True, timeout=900)
    assert run.returncode == 0, run.stderr[-2000:]
    assert [line for line in run.stdout.splitlines() if line.startswith("FAILED")] == []
    shown = {}
    for i, row in enumerate(READMES):
        text = (tmp_path / f"doc{i}.txt").read_text(encoding="utf-8")
        # Org's escape character, and the joiner the writer sets between a
        # marker and a blank inside it, both invisible.
        text = text.replace("\u200b", "").replace("\u2060", "")
        source = (tmp_path / f"doc{i}.org").read_text(encoding="utf-8")
        # What the README itself shows as text (code, escaped tags) may stay,
        # and so may the export's own "<target>" after a link.
        reference = row.reference() or ""
        found = [m for m in MARKUP.findall(text)
                 if m not in reference and "\n" not in m and "[[" + m[1:-1] not in source]
        if found:
            shown[row.file] = found[:5]
    assert shown == {}
