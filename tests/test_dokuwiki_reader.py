"""The DokuWiki reader from Python, and Debian's own DokuWiki pages read
against the renderer that ships with them."""

import difflib
import html
import json
import pathlib
import re
import shutil
import subprocess

import pytest

import _ffi_wrapper

PAGES = pathlib.Path("/var/lib/dokuwiki/data/pages/wiki")
RENDER = pathlib.Path("/usr/share/dokuwiki/bin/render.php")
WORD = re.compile(r"\w{2,}")


def text_of(inlines):
    """The words and spaces of some inlines, as the model holds them."""
    out = []
    for node in inlines:
        kind, content = node["t"], node.get("c")
        if kind == "Str":
            out.append(content)
        elif kind in ("Space", "SoftBreak", "LineBreak"):
            out.append(" ")
        elif kind in ("Code", "Math"):
            out.append(content[-1])
        elif isinstance(content, list):
            nested = [c for c in content if isinstance(c, list) and c and isinstance(c[0], dict)]
            for part in nested:
                out.append(text_of(part))
    return "".join(out)


def test_page_reads_headings_lists_and_tables():
    page = "====== Title ======\n  * one **two**\n  - three\n^ h1 ^ h2 ^\n| a | b |\n"
    md = _ffi_wrapper.convert("dokuwiki", "markdown", page)
    assert md.startswith("# Title\n\n- one **two**\n")
    assert "1.  three" in md and md.endswith("  h1   h2\n  --   --\n  a    b")


def test_padding_past_the_bound_fails_naming_it():
    page = "|" + " h |" * 2000 + "\n" + "| x |\n" * 2000
    with pytest.raises(RuntimeError, match="1,048,576 cells plus 16 per input byte"):
        _ffi_wrapper.convert("dokuwiki", "json", page)


def render(text):
    out = subprocess.run(["php", str(RENDER)], input=text.encode(), capture_output=True,
                         check=True).stdout.decode()
    return re.sub(r"<script.*?</script>", " ", out, flags=re.S)


@pytest.mark.skipif(shutil.which("php") is None or not RENDER.exists(),
                    reason="php-cli or Debian's dokuwiki package is not installed")
@pytest.mark.parametrize("name", ["syntax", "dokuwiki", "welcome"])
def test_debian_pages_read_like_the_renderer_shows_them(name):
    text = (PAGES / f"{name}.txt").read_text(encoding="utf-8")
    rendered = render(text)
    doc = json.loads(_ffi_wrapper.convert("dokuwiki", "json", text))
    expected = [(int(level), html.unescape(re.sub(r"<[^>]+>", "", body)).strip())
                for level, body in re.findall(r"<h(\d)[^>]*>(.*?)</h\1>", rendered, re.S)]
    ours = [(b["c"][0], text_of(b["c"][2]).strip()) for b in doc["blocks"] if b["t"] == "Header"]
    assert ours == expected

    words = WORD.findall(html.unescape(re.sub(r"<[^>]+>", " ", rendered)))
    plain = WORD.findall(_ffi_wrapper.convert("dokuwiki", "plain", text))
    matcher = difflib.SequenceMatcher(None, words, plain, autojunk=False)
    missed = len(words) - sum(block.size for block in matcher.get_matching_blocks())
    # What the reader leaves to plugins and macros stays a small share.
    assert missed / len(words) < 0.05, f"{missed} of {len(words)} words missed"
