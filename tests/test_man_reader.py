"""The man reader from Python: a small page, the bounds on expansion, and
Debian's own man pages read against groff's rendering of them."""

import difflib
import gzip
import json
import pathlib
import re
import shutil
import subprocess

import pytest

import _ffi_wrapper

PAGE = r""".\" A page with the usual furniture
.TH DEMO 1 "2024-01-02" "demo 1.0" "User Commands"
.de Ex \" example block
.nf
\\$1
.fi
..
.ds Pr \fBdemo\fR
.SH NAME
demo \- show a page
.SH OPTIONS
.TP
.B \-v
Say more; see \*(Pr.
.Ex "demo -v"
"""


def test_page_reads_with_metadata_macros_and_strings():
    doc = json.loads(_ffi_wrapper.convert("man", "json", PAGE))
    assert doc["meta"]["title"]["c"] == [{"t": "Str", "c": "DEMO"}]
    md = _ffi_wrapper.convert("man", "markdown", PAGE)
    assert md.startswith("# NAME\n\ndemo - show a page\n\n# OPTIONS\n")
    assert "**-v**" in md and "see **demo**." in md and "demo -v" in md


@pytest.mark.parametrize(
    "page, limit",
    [
        (".ds s0 x\n"
         + "".join(f".ds s{k} " + f"\\*[s{k - 1}]" * 100 + "\n" for k in range(1, 9))
         + "\\*[s8]\n", "64 bytes per input byte plus 16 MiB"),
        (".de a0\nline\n..\n"
         + "".join(f".de a{k}\n.a{k - 1}\n.a{k - 1}\n..\n" for k in range(1, 41))
         + ".a40\n", "100,000 lines plus 64 per input line"),
    ],
    ids=["string bomb", "macro bomb"],
)
def test_expansion_past_its_bound_fails_naming_it(page, limit):
    with pytest.raises(RuntimeError, match=re.escape(limit)):
        _ffi_wrapper.convert("man", "json", page)


def debian_pages(step):
    """Every `step`-th page of the man-macro pages installed, decompressed;
    pages that only include another (`.so`) and mdoc pages are left out."""
    pages = []
    for section in ("man2", "man3", "man4", "man5", "man7"):
        pages += sorted((pathlib.Path("/usr/share/man") / section).glob("*.gz"))
    for path in pages[::step]:
        text = gzip.decompress(path.read_bytes()).decode("utf-8", "replace")
        body = [line for line in text.splitlines() if line.strip() and not line.startswith('.\\"')]
        if not body or (len(body) <= 2 and body[0].startswith(".so ")):
            continue
        if any(line.startswith((".Dd", ".Sh ")) for line in body):
            continue
        yield path.name, text


WORD = re.compile(r"[A-Za-z0-9]{2,}")
SECTION = re.compile(r"\.(?:ie\s+n\s+\.)?SH(\s|$)")


def groff_words(text):
    out = subprocess.run(
        ["groff", "-man", "-t", "-Tutf8", "-P-cbou", "-rLL=1000n", "-rHY=0", "-rcR=1"],
        input=text.encode(), capture_output=True, check=True,
    ).stdout.decode("utf-8", "replace")
    lines = out.strip("\n").splitlines()
    # The first and last lines are the page's header and footer.
    return WORD.findall("\n".join(lines[1:-1]))


@pytest.mark.skipif(shutil.which("groff") is None or not pathlib.Path("/usr/share/man/man3").is_dir(),
                    reason="groff or the manpages packages are not installed")
def test_debian_pages_read_like_groff_renders_them():
    words = missed = pages = 0
    for name, text in debian_pages(14):
        pages += 1
        doc = json.loads(_ffi_wrapper.convert("man", "json", text))
        # `.SH` lines, and those under a true `.ie n` (its `.el` is not taken).
        sections = sum(1 for line in text.splitlines() if SECTION.match(line))
        headers = sum(1 for b in doc["blocks"] if b["t"] == "Header" and b["c"][0] == 1)
        assert headers == sections, name
        expected = groff_words(text)
        ours = WORD.findall(_ffi_wrapper.convert("man", "plain", text))
        matcher = difflib.SequenceMatcher(None, expected, ours, autojunk=False)
        words += len(expected)
        missed += len(expected) - sum(block.size for block in matcher.get_matching_blocks())
    assert pages > 150
    # What the reader drops by design (registers, drawing escapes, some
    # requests) stays a small share of what groff prints.
    print(f"{pages} pages, {missed} of {words} words missed")
    assert missed / words < 0.01, f"{missed} of {words} words missed"
